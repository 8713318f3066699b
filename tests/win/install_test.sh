#!/usr/bin/env bash
# The installer as a Windows user meets it, under Wine, in a prefix of its
# own: a silent install puts varnet.exe, README.txt and LICENSE.txt under
# Program Files\varnet, a Start-menu entry that points at the program, and
# the screen saver varnet.scr in System32, where Windows lists screen savers;
# the program started through that entry shows its window and q ends it with
# 113, and the screen saver started there with /s covers the screen and a key
# ends it with 0; a silent uninstall then leaves nothing of either, no file
# and no registry entry that names it. Runs under an X server of its own
# (tests/support/with-xvfb.sh).
#   install_test.sh INSTALLER.msi PROGRAM.exe   (the screen saver beside PROGRAM.exe)
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 INSTALLER.msi PROGRAM.exe" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
msi=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
exe=$2
scr=$(dirname "$exe")/varnet.scr
LIMIT_S=60
work=$(mktemp -d)
export VARNET_WINE_PREFIX=$work/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  WINEPREFIX=$VARNET_WINE_PREFIX wineserver --kill 2>/dev/null
  WINEPREFIX=$VARNET_WINE_PREFIX wineserver --wait 2>/dev/null
  rm -rf "$work"
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo "all checks passed"
  exit 0
}
wine_in() { timeout "$LIMIT_S" "$here/wine.sh" "$@"; }
# Everything of the prefix that could hold an installed program: its files
# (one path a line) and its registry, as the wineserver has written it out.
snapshot() {
  WINEPREFIX=$VARNET_WINE_PREFIX wineserver --wait 2>/dev/null
  (cd "$VARNET_WINE_PREFIX/drive_c" && find . | LC_ALL=C sort) >"$work/$1.files"
}

# The prefix, and the wineserver stopped so that its registry is on disk.
wine_in cmd /c exit 0 || { fail "Wine does not start"; finish; }
snapshot before
! grep -qi varnet "$VARNET_WINE_PREFIX"/*.reg || fail "the fresh prefix already names varnet"

# The silent install; Windows paths through Wine's Z: drive.
wine_in msiexec /i "Z:${msi//\//\\}" /qn
status=$?
[ "$status" -eq 0 ] || { fail "msiexec /i /qn ended with $status"; finish; }
dir="$VARNET_WINE_PREFIX/drive_c/Program Files/varnet"
cmp -s "$dir/varnet.exe" "$exe" || fail "Program Files\\varnet\\varnet.exe is not the program: $(ls -l "$dir" 2>&1)"
# System32 of the 64-bit Windows: the prefix's windows/system32.
system=$VARNET_WINE_PREFIX/drive_c/windows/system32
cmp -s "$system/varnet.scr" "$scr" || fail "System32\\varnet.scr is not the screen saver: $(ls -l "$system/varnet.scr" 2>&1)"
for f in README.txt LICENSE.txt; do
  [ -s "$dir/$f" ] || fail "Program Files\\varnet\\$f is missing"
  # Text a Windows user's editor opens as lines: every line ends in CR LF.
  [ -s "$dir/$f" ] && ! grep -q $'[^\r]$' "$dir/$f" && [ "$(tail -c 2 "$dir/$f" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    fail "$f does not end every line with CR LF"
done
# The Start menu's programs: all users' on Windows for a per-machine
# package; Wine's Windows Installer puts the entry in the user's own.
entry=
for menu in 'ProgramData/Microsoft/Windows/Start Menu/Programs' \
  "users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"; do
  [ -s "$VARNET_WINE_PREFIX/drive_c/$menu/varnet.lnk" ] && entry="$VARNET_WINE_PREFIX/drive_c/$menu/varnet.lnk"
done
if [ -z "$entry" ]; then
  fail "no Start-menu entry varnet.lnk: $(cd "$VARNET_WINE_PREFIX/drive_c" && find . -iname '*.lnk')"
  finish
fi
# The entry's target: the local path of the link's LinkInfo (the shell link
# format: a 76-byte header with the link's flags, the item id list where
# flag 0 says there is one, then the LinkInfo where flag 1 does).
target=$(python3 - "$entry" <<'EOF_PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
flags = struct.unpack_from('<I', data, 0x14)[0]
pos = 0x4C
if flags & 1:
    pos += 2 + struct.unpack_from('<H', data, pos)[0]
if not flags & 2:
    sys.exit('the link has no LinkInfo')
base = struct.unpack_from('<I', data, pos + 16)[0]
print(data[pos + base:data.index(b'\0', pos + base)].decode('latin-1'))
EOF_PY
)
want='C:\Program Files\varnet\varnet.exe'
[ "${target,,}" = "${want,,}" ] || fail "the Start-menu entry points at '$target', not $want"
snapshot installed
grep -qi 'varnet' "$VARNET_WINE_PREFIX/system.reg" || fail "the install wrote no registry entry"

# The program where the entry points, as the Start menu starts it.
wine_in "$target" >"$work/out" 2>"$work/err" &
pid=$!
window=$(timeout "$LIMIT_S" xdotool search --sync --onlyvisible --name '^varnet$' 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
  fail "no window titled varnet within $LIMIT_S s of starting the Start-menu entry; $(cat "$work/err")"
  kill "$pid" 2>/dev/null
else
  sleep 1
  xdotool mousemove --window "$window" --sync 50 50 && xdotool windowfocus --sync "$window" && xdotool key q ||
    fail "pressing q in window $window"
fi
wait "$pid"
status=$?
[ "$status" -eq 113 ] || fail "the program started through the Start-menu entry ended with $status, not 113 for q"

# The screen saver where Windows starts it from, as its settings' Test does.
if [ -f "$system/varnet.scr" ]; then
  wine_in 'C:\windows\system32\varnet.scr' /S >"$work/out" 2>"$work/err" &
  pid=$!
  window=$(timeout "$LIMIT_S" xdotool search --sync --onlyvisible --name '^varnet$' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then
    fail "no window titled varnet within $LIMIT_S s of starting System32\\varnet.scr /S; $(cat "$work/err")"
    kill "$pid" 2>/dev/null
  else
    geometry=$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
    screen=$(xdotool getdisplaygeometry | awk '{ printf "X=0 Y=0 WIDTH=%s HEIGHT=%s ", $1, $2 }')
    [ "$geometry" = "$screen" ] || fail "System32\\varnet.scr /S covers $geometry, not the screen's $screen"
    # Past the screen saver's grace of a second, in which input does not end it.
    sleep 2
    xdotool windowfocus --sync "$window" && xdotool key space || fail "pressing space in window $window"
  fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "System32\\varnet.scr /S ended with $status after a key, not 0"
fi

# The silent uninstall, and nothing left.
wine_in msiexec /x "Z:${msi//\//\\}" /qn
status=$?
[ "$status" -eq 0 ] || fail "msiexec /x /qn ended with $status"
snapshot after
# Windows Installer's own cache folder, which every Windows has, is made at
# the first install; empty, it holds nothing of varnet.
left=$(LC_ALL=C comm -13 "$work/before.files" "$work/after.files" | grep -vx './windows/Installer')
[ ! -d "$VARNET_WINE_PREFIX/drive_c/windows/Installer" ] ||
  [ -z "$(ls -A "$VARNET_WINE_PREFIX/drive_c/windows/Installer")" ] || grep -qx './windows/Installer' "$work/before.files" ||
  fail "the uninstall left Windows Installer's cache holding: $(ls -A "$VARNET_WINE_PREFIX/drive_c/windows/Installer")"
[ ! -e "$system/varnet.scr" ] || fail "the uninstall left System32\\varnet.scr"
[ -z "$left" ] || fail "the uninstall left files that were not there before: $(echo "$left" | head -n 10 | tr '\n' ' ')"
names=$(grep -il varnet "$VARNET_WINE_PREFIX"/*.reg)
[ -z "$names" ] || fail "the uninstall left registry entries that name varnet: $(grep -ih varnet "$VARNET_WINE_PREFIX"/*.reg | head -n 5)"
finish
