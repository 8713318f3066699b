#!/usr/bin/env bash
# The program under valgrind's memcheck in the current DISPLAY for SECONDS,
# ended with q (status 113), then judged from memcheck's XML. No report is
# suppressed here: the verdict itself passes over errors that lie wholly
# inside the libraries, judging each by the innermost frame outside the C
# runtimes and the loader on each of its stacks. --track-origins=yes gives a
# use of an uninitialised value the stack where the value came from.
#   memcheck.sh SECONDS PROGRAM VERDICT SOURCE_DIR
set -u
seconds=$1 program=$2 verdict=$3 sources=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/drive.sh" after "$seconds" \
  valgrind --tool=memcheck --xml=yes --xml-file="$work/memcheck.xml" \
  --smc-check=all-non-file --num-callers=40 --track-origins=yes "$program"
driven=$?
"$verdict" "$work/memcheck.xml" "$program" "$sources"
judged=$?
[ "$driven" -eq 0 ] && [ "$judged" -eq 0 ]
