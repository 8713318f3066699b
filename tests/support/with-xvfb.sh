#!/usr/bin/env bash
# Runs a command under an X server of its own: Xvfb picks a free display
# itself (-displayfd), the command runs with DISPLAY set to it, and the server
# is stopped afterwards whatever the command did. The command's status is ours.
# -noreset keeps the server from resetting whenever its last client leaves, so
# a test that opens one connection after another never meets a reset server.
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi
# A test program asked for the list of its cases (as the build does, to give
# each case a ctest entry) opens no window: it runs without a server, so the
# package's build, which has no X server, lists them too.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

# The server starts with a clean environment, PATH alone: the caller's GL
# driver settings (GALLIUM_DRIVER=zink, say) are meant for the command, and
# in the server's own GL they break its GLX, so that no client finds a GL
# visual. The command keeps the caller's environment.
work=$(mktemp -d)
env -i PATH="$PATH" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb gave no display within 10 s" >&2
  exit 1
fi

export DISPLAY=":$(head -n 1 "$work/display")"
"$@"
status=$?
exit "$status"
