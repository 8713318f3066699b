#!/usr/bin/env bash
# The Windows clock under Wine against the Unix clock: the program's reading
# (seconds since 1970 and milliseconds) lies between the Unix clock's
# readings just before and just after the run, and the program's own check of
# its steps passes (tests/win/clock_check.cpp).
#   clock_test.sh CLOCK_CHECK.exe
set -u
before=$(date +%s%3N)
out=$(VARNET_WINE_PRIVATE=1 "$(dirname "$0")/wine.sh" "$1")
status=$?
after=$(date +%s%3N)
[ "$status" -eq 0 ] || { echo "FAIL: the clock check ended with $status: $out" >&2; exit 1; }
reading=$(echo "$out" | tr -d '\r' | head -n 1)
sec=${reading%.*} ms=${reading#*.}
[[ $sec =~ ^[0-9]+$ && $ms =~ ^[0-9]{3}$ ]] || { echo "FAIL: the reading is '$reading'" >&2; exit 1; }
# Seconds modulo 2^32, as the program keeps them.
lo=$(( before % (4294967296 * 1000) )) hi=$(( after % (4294967296 * 1000) ))
value=$(( sec * 1000 + 10#$ms ))
if [ "$value" -lt "$lo" ] || [ "$value" -gt "$hi" ]; then
  echo "FAIL: the Windows clock read $reading, outside the Unix clock's $lo..$hi ms" >&2
  exit 1
fi
echo "the Windows clock read $reading, within the Unix clock's $lo..$hi ms, moving by single milliseconds"
