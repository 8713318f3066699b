#!/usr/bin/env bash
# The installation holds the program, the man page, the desktop entry, the
# four icons and the metainfo, the screen saver with its man page, its theme's
# desktop entry and its links in the daemons' program folders, and nothing
# else; every installed file is the one in the source tree (or the built
# program), every link a relative one that reaches the installed screen saver;
# a staging root (DESTDIR) and the make door with PREFIX and DESTDIR put the
# same files in the same places.
#   install_tree.sh BUILD SOURCE BINDIR MANDIR DATADIR [door]
# The make door is checked only where `door` is given: it builds for this
# machine, not for the processor of a cross build.
set -u
. "$(dirname "$0")/common.sh"
build=$1 src=$2 bindir=$3 mandir=$4 datadir=$5 door=${6:-}

expected=$( { expected_files "$bindir" "$mandir" "$datadir"; saver_files "$bindir" "$mandir" "$datadir"; } | LC_ALL=C sort)

# check_tree ROOT WHAT: ROOT holds exactly the expected files, each the right one.
check_tree() {
  local root=$1 what=$2 actual
  actual=$(files_under "$root")
  if [ "$actual" != "$expected" ]; then
    fail "$what: installed files differ from the expected list (- expected, + installed):"
    diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2
  fi
  if [ -n "$(cd "$root" && find . -type d -empty)" ]; then
    fail "$what: empty folders installed: $(cd "$root" && find . -type d -empty | tr '\n' ' ')"
  fi

  local prog="$root/$bindir/varnet"
  if [ -f "$prog" ]; then
    [ -x "$prog" ] || fail "$what: $bindir/varnet is not executable"
    cmp -s "$prog" "$build/varnet" || fail "$what: $bindir/varnet is not the built program $build/varnet"
  fi
  local saver="$root/$bindir/varnet-saver"
  if [ -f "$saver" ]; then
    [ -x "$saver" ] || fail "$what: $bindir/varnet-saver is not executable"
    cmp -s "$saver" "$build/varnet-saver" || fail "$what: $bindir/varnet-saver is not the built program $build/varnet-saver"
  fi
  local folder link
  for folder in $saver_folders; do
    link="$root/$folder/varnet-saver"
    [ -L "$link" ] || { fail "$what: $folder/varnet-saver is not a symbolic link"; continue; }
    case "$(readlink "$link")" in
      /*) fail "$what: $folder/varnet-saver links to the absolute $(readlink "$link")" ;;
    esac
    [ "$(readlink -f "$link")" = "$(readlink -f "$saver")" ] ||
      fail "$what: $folder/varnet-saver leads to '$(readlink -f "$link")', not $bindir/varnet-saver"
  done
  local pair
  for pair in "$mandir/man6/varnet.6=data/varnet.6" \
              "$mandir/man6/varnet-saver.6=data/varnet-saver.6" \
              "$datadir/applications/screensavers/varnet.desktop=data/screensavers/varnet.desktop" \
              "$datadir/applications/$app_id.desktop=data/$app_id.desktop" \
              "$datadir/metainfo/$app_id.metainfo.xml=data/$app_id.metainfo.xml"; do
    local dest=${pair%%=*} from=${pair#*=}
    [ -f "$root/$dest" ] && ! cmp -s "$root/$dest" "$src/$from" && fail "$what: $dest is not $from"
  done
  local n
  for n in 48 64 128 256; do
    local icon="$root/$datadir/icons/hicolor/${n}x${n}/apps/varnet.png"
    [ -f "$icon" ] || continue
    cmp -s "$icon" "$src/data/icons/hicolor/${n}x${n}/apps/varnet.png" || fail "$what: the ${n}x${n} icon is not the committed one"
    local size
    size=$(png_size "$icon")
    [ "$size" = "${n}x${n}" ] || fail "$what: the ${n}x${n} icon is ${size:-not a PNG}"
  done
  return 0
}

# 1. Straight into a prefix.
install_into "$build" "$scratch/prefix" && check_tree "$scratch/prefix" "cmake --install --prefix"

# 2. Into a staging root: everything lands below DESTDIR + prefix, nothing elsewhere.
if DESTDIR="$scratch/stage" cmake --install "$build" --prefix /opt/varnet >"$scratch/stage.log" 2>&1; then
  outside=$(cd "$scratch/stage" && find . -mindepth 1 -maxdepth 1 ! -name opt -printf '%P ')
  [ -z "$outside" ] || fail "DESTDIR install: files outside the prefix: $outside"
  check_tree "$scratch/stage/opt/varnet" "DESTDIR install"
else
  cat "$scratch/stage.log" >&2
  fail "DESTDIR=... cmake --install --prefix /opt/varnet"
fi

# 3. The make door, in a build folder of its own, with PREFIX and DESTDIR. Its
# build is the one `make run` makes: the program alone, with no test program,
# picture program or benchmark configured, let alone built.
[ "$door" = door ] || finish
door="$scratch/door-build"
if make -C "$src" install BUILD="$door" JOBS=4 PREFIX=/usr/local DESTDIR="$scratch/door-root" >"$scratch/door.log" 2>&1; then
  outside=$(cd "$scratch/door-root" && find . -mindepth 1 -maxdepth 1 ! -name usr -printf '%P ')
  [ -z "$outside" ] || fail "make install: files outside DESTDIR/usr: $outside"
  build=$door check_tree "$scratch/door-root/usr/local" "make install PREFIX=/usr/local DESTDIR=..."
  for extra in tests tools/pictures tools/bench; do
    [ -e "$door/$extra" ] && fail "make install: the door's build configured $extra"
  done
  programs=$(cd "$door" && find . -type f -perm -u+x ! -path './CMakeFiles/*' -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
  [ "$programs" = "varnet varnet-saver " ] ||
    fail "make install: the door's build holds programs other than varnet and varnet-saver: $programs"
else
  cat "$scratch/door.log" >&2
  fail "make install BUILD=... PREFIX=/usr/local DESTDIR=..."
fi

finish
