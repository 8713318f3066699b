#!/usr/bin/env bash
# The installed program, started from its installed place under the X server
# that with-xvfb.sh provides, opens its window, keeps running for a few
# seconds, and ends with status 113 when q is pressed in its window.
#   run_installed.sh BUILD BINDIR [LAUNCHER...]      (DISPLAY must be set)
# LAUNCHER: what runs a program of this build (an emulator), if anything.
set -u
. "$(dirname "$0")/common.sh"
build=$1 bindir=$2
shift 2
launcher=("$@")
RUN_S=3        # how long it must keep running on its own
LIMIT_S=10     # how long the window and the exit may take

[ -n "${DISPLAY:-}" ] || { fail "no DISPLAY: run this under with-xvfb.sh"; finish; }
install_into "$build" "$scratch/prefix" || finish
prog="$scratch/prefix/$bindir/varnet"

# The folder the program starts in holds nothing of the build.
(cd "$scratch" && exec "${launcher[@]}" "$prog") >"$scratch/out" 2>"$scratch/err" &
pid=$!
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

window=$(timeout "$LIMIT_S" xdotool search --sync --onlyvisible --name '^varnet$' 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
  stop
  fail "no visible window titled varnet within $LIMIT_S s; stderr: $(cat "$scratch/err")"
  finish
fi

sleep "$RUN_S"
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  fail "the program ended on its own within $RUN_S s, status $?; stderr: $(cat "$scratch/err")"
  finish
fi

timeout "$LIMIT_S" xdotool mousemove --window "$window" --sync 50 50 || fail "moving the pointer into window $window"
timeout "$LIMIT_S" xdotool windowfocus --sync "$window" || fail "focusing window $window"
timeout "$LIMIT_S" xdotool key q || fail "pressing q"

# Wait for the exit, at most LIMIT_S seconds.
for _ in $(seq $((LIMIT_S * 10))); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  stop
  fail "the program did not end within $LIMIT_S s of q"
  finish
fi
wait "$pid"
status=$?
[ "$status" -eq 113 ] || fail "q ended the program with status $status, not 113; stderr: $(cat "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "the program wrote to stdout: $(cat "$scratch/out")"

finish
