#!/usr/bin/env bash
# The installed desktop entry, named after the AppStream id, passes
# desktop-file-validate without a word, starts the installed program by name
# without a terminal, and names an icon that the installation provides.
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

finish
