#!/usr/bin/env bash
# The installed desktop entry, named after the AppStream id, passes
# desktop-file-validate without a word, starts the installed program by name
# without a terminal, and names an icon that the installation provides. The
# screen saver's theme entry passes it with the one hint its category brings,
# and holds what the daemons read: the Screensaver category, OnlyShowIn for
# MATE and Xfce, and the screen saver by its bare name in Exec and TryExec,
# which each daemon looks up in its own program folder.
#   desktop_entry.sh BUILD BINDIR DATADIR
set -u
. "$(dirname "$0")/common.sh"
build=$1 bindir=$2 datadir=$3

install_into "$build" "$scratch/prefix" || finish
entry="$scratch/prefix/$datadir/applications/$app_id.desktop"
[ -f "$entry" ] || { fail "no desktop entry at $datadir/applications/$app_id.desktop"; finish; }

if ! out=$(desktop-file-validate "$entry" 2>&1); then
  fail "desktop-file-validate failed: $out"
elif [ -n "$out" ]; then
  fail "desktop-file-validate reported: $out"
fi

# value KEY: the value of KEY in the [Desktop Entry] group.
value() {
  sed -n '/^\[Desktop Entry\]$/,/^\[/{s/^'"$1"'=//p}' "$entry" | head -n 1
}

[ "$(value Type)" = Application ] || fail "Type is '$(value Type)', not Application"
[ "$(value Terminal)" = false ] || fail "Terminal is '$(value Terminal)', not false"
[ -n "$(value Name)" ] || fail "no Name"
[ -n "$(value Comment)" ] || fail "no Comment"

exec_cmd=$(value Exec)
[ "$exec_cmd" = varnet ] || fail "Exec is '$exec_cmd', not the bare program name varnet"
[ -x "$scratch/prefix/$bindir/$exec_cmd" ] || fail "Exec's '$exec_cmd' is not an installed program in $bindir"

icon=$(value Icon)
[ "$icon" = varnet ] || fail "Icon is '$icon', not varnet"
for n in 48 64 128 256; do
  [ -f "$scratch/prefix/$datadir/icons/hicolor/${n}x${n}/apps/$icon.png" ] ||
    fail "Icon '$icon' has no installed ${n}x${n} PNG in the hicolor theme"
done

# One main category that fits a graphics demo.
categories=";$(value Categories)"
case "$categories" in
  *";Graphics;"* | *";Game;"*) ;;
  *) fail "Categories '$(value Categories)' hold neither Graphics nor Game" ;;
esac

# The screen saver's theme. Screensaver is a reserved category, which no menu
# lists as a main one: desktop-file-validate says so in a hint, and nothing else
# may it say.
entry="$scratch/prefix/$datadir/applications/screensavers/varnet.desktop"
if [ ! -f "$entry" ]; then
  fail "no screen saver entry at $datadir/applications/screensavers/varnet.desktop"
  finish
fi
hint="$entry: hint: value \"Screensaver;\" for key \"Categories\" in group \"Desktop Entry\" does not contain a registered main category; application might only show up in a \"catch-all\" section of the application menu"
if ! out=$(desktop-file-validate "$entry" 2>&1); then
  fail "desktop-file-validate failed on the screen saver entry: $out"
elif [ "$out" != "$hint" ]; then
  fail "desktop-file-validate on the screen saver entry reported: $out"
fi
[ "$(value Type)" = Application ] || fail "the screen saver entry's Type is '$(value Type)', not Application"
[ "$(value Name)" = varnet ] || fail "the screen saver entry's Name is '$(value Name)', not varnet"
[ -n "$(value Comment)" ] || fail "the screen saver entry has no Comment"
[ "$(value Categories)" = "Screensaver;" ] || fail "the screen saver entry's Categories are '$(value Categories)', not Screensaver;"
[ "$(value OnlyShowIn)" = "MATE;XFCE;" ] || fail "the screen saver entry's OnlyShowIn is '$(value OnlyShowIn)', not MATE;XFCE;"
for key in Exec TryExec; do
  [ "$(value $key)" = varnet-saver ] || fail "the screen saver entry's $key is '$(value $key)', not the bare name varnet-saver"
done
for folder in $saver_folders; do
  [ -x "$scratch/prefix/$folder/varnet-saver" ] || fail "varnet-saver cannot be run from the daemons' folder $folder"
done

finish
