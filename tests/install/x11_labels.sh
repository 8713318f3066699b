#!/usr/bin/env bash
# Every test that runs under its own X server carries the label x11, so that
# the package's build, which runs `ctest -LE 'x11|package'` with no display,
# leaves it out.
#   x11_labels.sh BUILD
set -u
. "$(dirname "$0")/common.sh"
build=$1

listing=$(ctest --test-dir "$build" -N -V -LE x11 2>&1)
echo "$listing" | grep -q 'Total Tests: [1-9]' || fail "ctest lists no test without the label x11: $listing"
# Verbose listing: "N: Test command: ..." comes before "  Test #N: name".
unlabelled=$(echo "$listing" | awk '
  /: Test command: / { command = $0; next }
  /^ *Test +#[0-9]+: / { if (command ~ /with-xvfb\.sh/) { sub(/^ *Test +#[0-9]+: /, ""); print } command = "" }')
[ -z "$unlabelled" ] || fail "tests run under Xvfb without the label x11: $(echo $unlabelled)"

finish
