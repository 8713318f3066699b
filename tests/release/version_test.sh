#!/usr/bin/env bash
# The version agrees in every place (version_check.sh), and the check fails,
# naming the place, on a copy of the tree where one place alone says another
# version: each place in turn.
#   version_test.sh SOURCE [PAGE]
set -u
src=$1
page=${2:-}
check=$(dirname "$0")/version_check.sh
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnet-version-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$check" "$src" $page || fail "the tree's versions disagree"
version=$(cmake -P "$src/cmake/version.cmake")
other=$version.9
v=${version//./\\.}
day=$(date -u -d "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Date)" +%F)

# PLACE|FILE|SED|WORDS: FILE of the copy edited by SED must fail the check with
# WORDS in its message. FILE "page" is the copy of PAGE.
cases=(
  "cmake|CMakeLists.txt|s/^project(varnet VERSION $v /project(varnet VERSION $other /|not '$other'"
  "changelog|debian/changelog|1s/^varnet ($v)/varnet ($other)/|debian/changelog says '$other'"
  "metainfo|data/org.example.varnet.metainfo.xml|0,/<release version=\"$v\"/s//<release version=\"$other\"/|metainfo's <release> says '$other'"
  "metainfo date|data/org.example.varnet.metainfo.xml|0,/\\(<release version=\"$v\" date=\"\\)$day\"/s//\\11999-01-01\"/|<release> date says '1999-01-01'"
  "man page|data/varnet.6|1s/\"varnet $v\"/\"varnet $other\"/|varnet.6's .TH says 'varnet $other'"
  "saver's man page|data/varnet-saver.6|1s/\"varnet $v\"/\"varnet $other\"/|varnet-saver.6's .TH says 'varnet $other'"
  "NEWS|NEWS.md|0,/^## $v /s//## $other /|NEWS.md's first entry says '$other ($day)'"
  "page|page|s/content=\"varnet $v\"/content=\"varnet $other\"/|generator says 'varnet $other'"
)
for c in "${cases[@]}"; do
  IFS='|' read -r place file edit words <<<"$c"
  if [ "$file" = page ] && [ -z "$page" ]; then
    echo "skip: $place (no page built)"
    continue
  fi
  copy=$scratch/$(echo "$place" | tr ' ' _)
  mkdir -p "$copy/cmake" "$copy/debian" "$copy/data"
  for f in CMakeLists.txt cmake/version.cmake debian/changelog data/org.example.varnet.metainfo.xml data/varnet.6 \
    data/varnet-saver.6 NEWS.md; do
    cp "$src/$f" "$copy/$f"
  done
  copypage=
  [ -z "$page" ] || { copypage=$copy/varnet.html; cp "$page" "$copypage"; }
  target=$copy/$file
  [ "$file" != page ] || target=$copypage
  cp "$target" "$scratch/before"
  sed -i "$edit" "$target"
  if cmp -s "$target" "$scratch/before"; then
    fail "$place: the edit '$edit' changed nothing in $file"
    continue
  fi
  if out=$("$check" "$copy" $copypage 2>&1); then
    fail "$place: the check passed with $file changed: $out"
  elif ! echo "$out" | grep -qF "$words"; then
    fail "$place: the check failed without naming it ('$words'): $out"
  else
    echo "caught: $place: $out"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
