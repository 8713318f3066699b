#!/usr/bin/env bash
# The source tarball builds and passes every test on its own: it is unpacked
# in a new folder with no .git in it or anywhere above it, and make test runs
# there, with its builds inside the unpacked tree. The folder is removed
# after a pass and kept after a failure, for its logs.
#   scripts/distcheck.sh TARBALL
set -uo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 TARBALL" >&2
  exit 2
fi
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$tarball" ] || { echo "distcheck: no tarball $1 (make dist makes it)" >&2; exit 1; }
name=$(basename "$tarball" .tar.gz)
# Builds are large: /var/tmp, not a /tmp that may be memory.
work=$(mktemp -d "${VARNET_DISTCHECK_TMP:-/var/tmp}/varnet-distcheck.XXXXXX")
d=$work
while [ "$d" != / ]; do
  if [ -e "$d/.git" ]; then
    echo "distcheck: $d/.git is above $work: the tree would not be alone" >&2
    exit 1
  fi
  d=$(dirname "$d")
done
tar -C "$work" -xzf "$tarball" || { echo "distcheck: $tarball does not unpack" >&2; exit 1; }
tree=$work/$name
[ -d "$tree" ] || { echo "distcheck: $tarball holds no $name/" >&2; exit 1; }
echo "distcheck: make test in $tree"
start=$(date +%s)
make -C "$tree" test ${JOBS:+JOBS=$JOBS}
status=$?
seconds=$(($(date +%s) - start))
if [ "$status" -ne 0 ]; then
  echo "distcheck: FAIL: make test failed in the unpacked $name ($seconds s); the tree is kept in $tree" >&2
  exit 1
fi
rm -rf "$work"
echo "distcheck: $name passes make test from the tarball alone ($seconds s)"
