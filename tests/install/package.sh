#!/usr/bin/env bash
# The Debian package, built by scripts/deb.sh from a copy of the tree: lintian
# finds no error and no warning in it nor in the source package; the package holds the program in /usr/games,
# the man page, the desktop entry, the four icons, the metainfo and the
# documentation Debian requires, and nothing else; it is the binary package
# varnet in section games; and every shared library the program needs comes
# from a package it depends on, while every dependency provides one of them.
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
changes="$dist/varnet_${version}_${arch}.changes"
for f in "$deb" "$changes" "$dist/varnet_${version}_${arch}.buildinfo"; do
  [ -f "$f" ] || fail "scripts/deb.sh left no $(basename "$f") in DIST"
done
[ -f "$deb" ] && [ -f "$changes" ] || finish

# lintian once more, every tag shown: errors and warnings fail, the rest is listed.
report=$(lintian --info --pedantic --tag-display-limit 0 "$changes" "$deb" 2>&1 | grep -v '^running with root privileges')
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

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varnet ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', not games"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"

# Contents: exactly these files, the program executable and owned by root.
expected=$( {
  expected_files games share/man share | sed 's|^|usr/|; s|man6/varnet.6$|man6/varnet.6.gz|'
  echo usr/share/doc/varnet/copyright
  echo usr/share/doc/varnet/changelog.gz
} | LC_ALL=C sort)
listing=$(dpkg-deb -c "$deb")
actual=$(echo "$listing" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  fail "package contents differ from the expected list (- expected, + packaged):"
  diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2
fi
prog_line=$(echo "$listing" | awk '$6 == "./usr/games/varnet"')
case "$prog_line" in
  "-rwxr-xr-x root/root "*) ;;
  *) fail "usr/games/varnet is not a root-owned 0755 file: $prog_line" ;;
esac

# The packaged files are the ones of the tree.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
zcat "$root/usr/share/man/man6/varnet.6.gz" | cmp -s - "$src/data/varnet.6" || fail "the packaged man page is not data/varnet.6"
cmp -s "$root/usr/share/applications/$app_id.desktop" "$src/data/$app_id.desktop" || fail "the packaged desktop entry is not data/$app_id.desktop"
cmp -s "$root/usr/share/metainfo/$app_id.metainfo.xml" "$src/data/$app_id.metainfo.xml" || fail "the packaged metainfo is not data/$app_id.metainfo.xml"
cmp -s "$root/usr/share/doc/varnet/copyright" "$src/debian/copyright" || fail "the packaged copyright is not debian/copyright"

# Shared libraries against Depends. Each NEEDED entry is found as this machine's
# loader finds it, and the package that owns that file is looked up with dpkg -S.
multiarch=$(dpkg-architecture -q DEB_HOST_MULTIARCH)
needed=$(objdump -p "$root/usr/games/varnet" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "objdump shows no NEEDED library in usr/games/varnet"
depends=$(field Depends)
# The names of the packages in Depends, alternatives included, one per line.
dep_names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/ //g' | grep -v '^$' | sort -u)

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

providers=""
for lib in $needed; do
  file=$(ldconfig -p | awk -v lib="$lib" -v dir="/$multiarch/" '$1 == lib && index($NF, dir) { print $NF; exit }')
  if [ -z "$file" ]; then
    fail "the loader cannot find $lib, which usr/games/varnet needs"
    continue
  fi
  pkg=$(owner "$file")
  if [ -z "$pkg" ]; then
    fail "no installed package owns $file ($lib)"
    continue
  fi
  providers="$providers $pkg"
  echo "$dep_names" | grep -qx "$pkg" || fail "$lib comes from $pkg, which is not in Depends: $depends"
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
  [ -n "$found" ] || fail "Depends clause '$clause' provides no library the program needs (needed: $(echo $needed))"
done

echo "NEEDED: $(echo $needed)"
echo "Depends: $depends"
finish
