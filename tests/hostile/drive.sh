#!/usr/bin/env bash
# Runs a program that opens the varnet window under the current DISPLAY, then
# ends it with the q key and expects exit status 113.
#   drive.sh ready LIMIT PROGRAM [ARGS]   q once PROGRAM has printed "ready"
#                                         (within LIMIT seconds)
#   drive.sh after SECONDS PROGRAM [ARGS] q once the window has been up for
#                                         SECONDS
# The window may take long to appear (up to 120 s, for a program under
# valgrind). The program's output is shown when anything fails.
set -u
mode=$1 limit=$2
shift 2
work=$(mktemp -d)
"$@" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
cleanup() {
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

show() {
  echo "--- stdout:"; cat "$work/out"
  echo "--- stderr:"; tail -n 40 "$work/err"
}
die() {
  echo "drive.sh: $*" >&2
  show >&2
  exit 1
}
alive() { kill -0 "$pid" 2>/dev/null; }

# The window first.
id=""
for _ in $(seq 1200); do
  id=$(xdotool search --onlyvisible --name '^varnet$' 2>/dev/null | head -n 1)
  [ -n "$id" ] && break
  alive || break
  sleep 0.1
done
if [ -z "$id" ]; then
  alive && die "no window within 120 s"
  wait "$pid"
  die "ended with status $? before its window appeared"
fi

if [ "$mode" = ready ]; then
  for _ in $(seq $((limit * 10))); do
    grep -q '^ready' "$work/out" && break
    alive || break
    sleep 0.1
  done
  if ! grep -q '^ready' "$work/out"; then
    if alive; then die "not ready within $limit s"; fi
    wait "$pid"
    die "ended with status $? before it was ready"
  fi
else
  for _ in $(seq $((limit * 10))); do
    alive || break
    sleep 0.1
  done
  if ! alive; then
    wait "$pid"
    die "ended with status $? within the $limit s it was to run"
  fi
fi

# No window manager runs: the pointer goes into the window and it takes the
# focus directly, so that the key reaches it as a person's would.
# A synced move waits for the pointer to move, so it first goes to the
# window's corner: the move to 50,50 then always moves it.
timeout -k 5 10 xdotool mousemove --window "$id" 0 0 >/dev/null || die "cannot move the pointer to the window"
timeout -k 5 10 xdotool mousemove --window "$id" --sync 50 50 >/dev/null || die "cannot move the pointer into the window"
timeout -k 5 10 xdotool windowfocus --sync "$id" >/dev/null || die "cannot focus the window"
timeout -k 5 10 xdotool key q || die "cannot send q"

for _ in $(seq 600); do
  alive || break
  sleep 0.1
done
alive && die "still running 60 s after q"
wait "$pid"
status=$?
[ "$status" -eq 113 ] || die "ended with status $status after q, not 113"
show
echo "drive.sh: ended with 113 after q"
