#!/usr/bin/env bash
# The Debian packages, built by scripts/deb.sh from a copy of the tree: lintian
# finds no error and no warning in them nor in the source package. varnet
# holds the program in /usr/games, the man page, the desktop entry, the four
# icons, the metainfo and the documentation Debian requires, and nothing
# else; varnet-screensaver holds the screen saver varnet-saver in /usr/games,
# its man page, its theme's desktop entry, a relative link to it in each
# daemon's program folder, the documentation and its lintian override (see
# debian/varnet-screensaver.lintian-overrides), and nothing else. Both are
# in section games; the screen saver enhances the two daemons and depends on
# neither (nor on a desktop), and varnet only suggests it. Every shared
# library each program needs comes from a package it depends on, while every
# dependency provides one of them.
#   package.sh SOURCE
set -u
. "$(dirname "$0")/common.sh"
src=$1
dist="$scratch/dist"

if ! "$src/scripts/deb.sh" "$dist" >"$scratch/deb.log" 2>&1; then
  # The first errors say why; the last lines say where it stopped.
  grep -E -m 8 -A 6 'CMake Error|error:|Errors while running|FAILED|^[EW]: ' "$scratch/deb.log" >&2
  echo "..." >&2
  tail -n 20 "$scratch/deb.log" >&2
  fail "scripts/deb.sh failed (its first errors and last lines above)"
  finish
fi
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
deb="$dist/varnet_${version}_${arch}.deb"
saver_deb="$dist/varnet-screensaver_${version}_${arch}.deb"
changes="$dist/varnet_${version}_${arch}.changes"
for f in "$deb" "$saver_deb" "$changes" "$dist/varnet_${version}_${arch}.buildinfo"; do
  [ -f "$f" ] || fail "scripts/deb.sh left no $(basename "$f") in DIST"
done
[ -f "$deb" ] && [ -f "$saver_deb" ] && [ -f "$changes" ] || finish

# lintian once more, every tag shown: errors and warnings fail, the rest is listed.
report=$(lintian --info --pedantic --tag-display-limit 0 "$changes" "$deb" "$saver_deb" 2>&1 | grep -v '^running with root privileges')
bad=$(echo "$report" | grep -E '^[EW]: ')
[ -z "$bad" ] || fail "lintian: $bad"
echo "$report" | grep -E '^[IPX]: ' | sed 's/^/lintian note: /'

# The source package too, made from the same tracked files: lintian's checks
# of debian/control, debian/copyright and debian/rules run only on a source.
"$src/scripts/copy-tracked.sh" "$src" "$scratch/source/varnet"
if (cd "$scratch/source" && dpkg-source -b varnet >"$scratch/source.log" 2>&1); then
  report=$(lintian --info --pedantic --tag-display-limit 0 "$scratch/source/varnet_${version}.dsc" 2>&1 | grep -v '^running with root privileges')
  bad=$(echo "$report" | grep -E '^[EW]: ')
  [ -z "$bad" ] || fail "lintian on the source: $bad"
  echo "$report" | grep -E '^[IPX]: ' | sed 's/^/lintian note: /'
else
  cat "$scratch/source.log" >&2
  fail "dpkg-source -b could not make the source package"
fi

# Control fields. field DEB NAME: the field NAME of DEB's control file.
field() { dpkg-deb -f "$1" "$2"; }
for d in "$deb" "$saver_deb"; do
  [ "$(field "$d" Section)" = games ] || fail "$(basename "$d"): Section is '$(field "$d" Section)', not games"
  [ "$(field "$d" Architecture)" = "$arch" ] || fail "$(basename "$d"): Architecture is '$(field "$d" Architecture)', not $arch"
done
[ "$(field "$deb" Package)" = varnet ] || fail "Package is '$(field "$deb" Package)', not varnet"
[ "$(field "$saver_deb" Package)" = varnet-screensaver ] || fail "Package is '$(field "$saver_deb" Package)', not varnet-screensaver"
# The screen saver enhances the daemons and pulls in nothing but libraries
# (held below); varnet brings the screen saver in only if asked.
[ "$(field "$saver_deb" Enhances)" = "mate-screensaver, xfce4-screensaver" ] ||
  fail "varnet-screensaver: Enhances is '$(field "$saver_deb" Enhances)'"
for f in Pre-Depends Recommends; do
  [ -z "$(field "$saver_deb" "$f")" ] || fail "varnet-screensaver has $f: $(field "$saver_deb" "$f")"
done
for f in Pre-Depends Depends Recommends; do
  field "$deb" "$f" | grep -Eq '(^|[ ,|])varnet-screensaver([ ,(]|$)' &&
    fail "varnet has varnet-screensaver in $f: $(field "$deb" "$f")"
done
[ "$(field "$deb" Suggests)" = varnet-screensaver ] || fail "varnet suggests '$(field "$deb" Suggests)', not varnet-screensaver"

# contents DEB: every file and link DEB holds, sorted.
contents() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort
}
# check_contents DEB EXPECTED: DEB holds exactly the files EXPECTED lists.
check_contents() {
  local actual
  actual=$(contents "$1")
  if [ "$actual" != "$2" ]; then
    fail "$(basename "$1"): contents differ from the expected list (- expected, + packaged):"
    diff <(echo "$2") <(echo "$actual") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2
  fi
}
# check_program DEB PATH: DEB holds PATH as a root-owned 0755 file.
check_program() {
  local line
  line=$(dpkg-deb -c "$1" | awk -v p="./$2" '$6 == p')
  case "$line" in
    "-rwxr-xr-x root/root "*) ;;
    *) fail "$2 is not a root-owned 0755 file: $line" ;;
  esac
}
# Contents: exactly these files, the programs executable and owned by root.
check_contents "$deb" "$( {
  expected_files games share/man share | sed 's|^|usr/|; s|man6/varnet.6$|man6/varnet.6.gz|'
  echo usr/share/doc/varnet/copyright
  echo usr/share/doc/varnet/changelog.gz
} | LC_ALL=C sort)"
check_program "$deb" usr/games/varnet
check_contents "$saver_deb" "$( {
  saver_files games share/man share | sed 's|^|usr/|; s|man6/varnet-saver.6$|man6/varnet-saver.6.gz|'
  echo usr/share/doc/varnet-screensaver/copyright
  echo usr/share/doc/varnet-screensaver/changelog.gz
  echo usr/share/lintian/overrides/varnet-screensaver
} | LC_ALL=C sort)"
check_program "$saver_deb" usr/games/varnet-saver

# The packaged files are the ones of the tree.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$saver_deb" "$root"
zcat "$root/usr/share/man/man6/varnet.6.gz" | cmp -s - "$src/data/varnet.6" || fail "the packaged man page is not data/varnet.6"
zcat "$root/usr/share/man/man6/varnet-saver.6.gz" | cmp -s - "$src/data/varnet-saver.6" || fail "the packaged varnet-saver.6 is not data/varnet-saver.6"
cmp -s "$root/usr/share/applications/$app_id.desktop" "$src/data/$app_id.desktop" || fail "the packaged desktop entry is not data/$app_id.desktop"
cmp -s "$root/usr/share/applications/screensavers/varnet.desktop" "$src/data/screensavers/varnet.desktop" ||
  fail "the packaged theme entry is not data/screensavers/varnet.desktop"
cmp -s "$root/usr/share/metainfo/$app_id.metainfo.xml" "$src/data/$app_id.metainfo.xml" || fail "the packaged metainfo is not data/$app_id.metainfo.xml"
for p in varnet varnet-screensaver; do
  cmp -s "$root/usr/share/doc/$p/copyright" "$src/debian/copyright" || fail "$p's packaged copyright is not debian/copyright"
done
# Each daemon's link is relative and leads to the packaged screen saver.
for folder in $saver_folders; do
  link="$root/usr/$folder/varnet-saver"
  if [ ! -L "$link" ]; then
    fail "usr/$folder/varnet-saver is not a symbolic link"
    continue
  fi
  case $(readlink "$link") in /*) fail "usr/$folder/varnet-saver is an absolute link: $(readlink "$link")" ;; esac
  [ "$(readlink -f "$link")" = "$root/usr/games/varnet-saver" ] ||
    fail "usr/$folder/varnet-saver leads to $(readlink -f "$link"), not usr/games/varnet-saver"
done

# Shared libraries against Depends. Each NEEDED entry is found as this machine's
# loader finds it, and the package that owns that file is looked up with dpkg -S.
multiarch=$(dpkg-architecture -q DEB_HOST_MULTIARCH)

# owner FILE: the package that owns FILE, trying the path as the loader gives it
# and its other spelling on a merged /usr.
owner() {
  local path candidates pkg
  path=$(readlink -f "$1")
  candidates="$1 $path ${1#/usr} /usr$1 ${path#/usr} /usr$path"
  for p in $candidates; do
    pkg=$(dpkg -S "$p" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$pkg" ] && { echo "$pkg"; return; }
  done
}

# check_libraries DEB PROGRAM: every library PROGRAM (a path in DEB) needs
# comes from a package in DEB's Depends, and every Depends clause provides one.
check_libraries() {
  local d=$1 prog=$2 needed depends dep_names providers="" lib file pkg clause names found n
  needed=$(objdump -p "$root/$prog" | awk '$1 == "NEEDED" { print $2 }')
  [ -n "$needed" ] || fail "objdump shows no NEEDED library in $prog"
  depends=$(field "$d" Depends)
  # The names of the packages in Depends, alternatives included, one per line.
  dep_names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/ //g' | grep -v '^$' | sort -u)
  for lib in $needed; do
    file=$(ldconfig -p | awk -v lib="$lib" -v dir="/$multiarch/" '$1 == lib && index($NF, dir) { print $NF; exit }')
    if [ -z "$file" ]; then
      fail "the loader cannot find $lib, which $prog needs"
      continue
    fi
    pkg=$(owner "$file")
    if [ -z "$pkg" ]; then
      fail "no installed package owns $file ($lib)"
      continue
    fi
    providers="$providers $pkg"
    echo "$dep_names" | grep -qx "$pkg" || fail "$lib comes from $pkg, which is not in $(basename "$d")'s Depends: $depends"
  done
  # Nothing in Depends that no needed library accounts for: each clause names at
  # least one package that provides a library the program needs.
  IFS=',' read -r -a clauses <<<"$depends"
  for clause in "${clauses[@]}"; do
    names=$(echo "$clause" | tr '|' '\n' | sed 's/(.*)//; s/:.*//; s/ //g' | grep -v '^$')
    found=""
    for n in $names; do
      case " $providers " in *" $n "*) found=$n ;; esac
    done
    [ -n "$found" ] || fail "$(basename "$d"): Depends clause '$clause' provides no library $prog needs (needed: $(echo $needed))"
  done
  echo "$prog: NEEDED: $(echo $needed)"
  echo "$(basename "$d"): Depends: $depends"
}
check_libraries "$deb" usr/games/varnet
check_libraries "$saver_deb" usr/games/varnet-saver
finish
