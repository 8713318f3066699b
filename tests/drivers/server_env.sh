#!/usr/bin/env bash
# Run by tests/support/with-xvfb.sh with GALLIUM_DRIVER=zink in the caller's
# environment, a setting that breaks the X server's own GLX: the command sees
# the caller's environment, the server (this command's sibling, with-xvfb.sh's
# other child) started with PATH alone, and the program, given a driver of
# its own, runs its softpipe round on that server.
#   server_env.sh PROGRAM           (under with-xvfb.sh, GALLIUM_DRIVER=zink)
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "${GALLIUM_DRIVER:-}" = zink ] || fail "the command does not see the caller's GALLIUM_DRIVER=zink (it is '${GALLIUM_DRIVER:-}')"
server=""
for stat in /proc/[0-9]*/stat; do
  read -r pid comm _ ppid _ <"$stat" 2>/dev/null || continue
  [ "$comm" = "(Xvfb)" ] && [ "$ppid" = "$PPID" ] && server=$pid
done
[ -n "$server" ] || fail "no Xvfb among the children of with-xvfb.sh ($PPID)"
names=$(tr '\0' '\n' <"/proc/$server/environ" | sed 's/=.*//' | sort | tr '\n' ' ')
[ "$names" = "PATH " ] || fail "the X server (process $server) started with the environment: $names"
echo "the X server's environment: $names; the command's GALLIUM_DRIVER: $GALLIUM_DRIVER"
exec /usr/bin/python3 "$here/round.py" softpipe "$program"
