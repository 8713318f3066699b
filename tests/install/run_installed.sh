#!/usr/bin/env bash
# The installed program, started from its installed place under the X server
# that with-xvfb.sh provides, opens its window, keeps running for a few
# seconds, and ends with status 113 when q is pressed in its window. The
# installed screen saver, started through the link in each daemon's program
# folder with the daemon's environment and the root window handed over, keeps
# running, and ends with 0 on SIGTERM.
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

root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
[ -n "$root" ] || { fail "xwininfo gave no root window id"; finish; }
for folder in $saver_folders; do
  saver="$scratch/prefix/$folder/varnet-saver"
  (cd "$scratch" && exec env -i DISPLAY="$DISPLAY" HOME="$scratch" PATH=/usr/bin:/bin XAUTHORITY="$scratch/.Xauthority" \
     LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/bus" XSCREENSAVER_WINDOW="$root" \
     "${launcher[@]}" "$saver") >"$scratch/out" 2>"$scratch/err" </dev/null &
  pid=$!
  sleep 1
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    fail "$folder/varnet-saver ended on its own within 1 s, status $?; stderr: $(cat "$scratch/err")"
    continue
  fi
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "SIGTERM ended $folder/varnet-saver with status $status, not 0; stderr: $(cat "$scratch/err")"
  [ ! -s "$scratch/err" ] || fail "$folder/varnet-saver wrote to stderr: $(cat "$scratch/err")"
done

finish
