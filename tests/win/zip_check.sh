#!/usr/bin/env bash
# The zip as a Windows user unpacks it: one folder varnet-VERSION holding
# exactly varnet.exe (the program itself), varnet.scr (the screen saver
# beside it), README.txt and LICENSE.txt, the
# two text files with Windows' line ends (CR LF on every line, the last one
# too), so that Notepad of any Windows shows them as lines.
#   zip_check.sh ZIP PROGRAM.exe VERSION   (the screen saver beside PROGRAM.exe)
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 ZIP PROGRAM.exe VERSION" >&2
  exit 2
fi
zip=$1 exe=$2 version=$3
scr=$(dirname "$exe")/varnet.scr
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "zip_check: $zip: $*" >&2; failures=$((failures + 1)); }

unzip -q "$zip" -d "$work" || { fail "unzip failed"; exit 1; }
listed=$(cd "$work" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
want="./varnet-$version/LICENSE.txt ./varnet-$version/README.txt ./varnet-$version/varnet.exe ./varnet-$version/varnet.scr "
[ "$listed" = "$want" ] || fail "holds $listed, not $want"
cmp -s "$work/varnet-$version/varnet.exe" "$exe" || fail "its varnet.exe is not $exe"
cmp -s "$work/varnet-$version/varnet.scr" "$scr" || fail "its varnet.scr is not $scr"
for f in README.txt LICENSE.txt; do
  path=$work/varnet-$version/$f
  [ -s "$path" ] || continue
  lines=$(wc -l <"$path")
  crlf=$(grep -c $'\r$' "$path")
  [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || fail "$f: $crlf of its $lines lines end in CR LF"
  [ "$(tail -c 1 "$path" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "$f does not end with a line end"
done
[ "$failures" -eq 0 ] || exit 1
echo "zip_check: $zip: varnet-$version with varnet.exe, varnet.scr, README.txt and LICENSE.txt, the text with CR LF"
