#!/bin/sh
# needs.sh FILE... -- COMMAND...: runs COMMAND where every FILE is there.
# Where one is missing (make win has not been run in this tree), one line says
# so and the status is ctest's skip, 77, in place of a failure under Wine.
missing=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  [ -e "$1" ] || missing="$missing $1"
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: $0 FILE... -- COMMAND..." >&2
  exit 2
fi
shift
if [ -n "$missing" ]; then
  echo "skipped, no$missing: make win builds the Windows program"
  exit 77
fi
exec "$@"
