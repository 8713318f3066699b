#!/usr/bin/env bash
# The version is written in one place, the project() line of CMakeLists.txt
# (read by cmake/version.cmake); every other place that names it must agree:
#   debian/changelog         the newest entry's version
#   the metainfo             the newest <release>'s version, and its date
#                            the newest changelog entry's day
#   data/varnet.6            the header's source field, "varnet VERSION"
#   data/varnet-saver.6      the same
#   NEWS.md                  the first entry's heading, "VERSION (DATE)", the
#                            changelog's day too
#   PAGE (when given)        a built page's generator metadata, "varnet VERSION"
# Each place that disagrees is named on stderr; any fails the check.
#   version_check.sh TREE [PAGE]
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 TREE [PAGE]" >&2
  exit 2
fi
tree=$1
page=${2:-}
bad=0
# agree PLACE FOUND WANTED: FOUND, read from PLACE, is WANTED.
agree() {
  if [ "$2" != "$3" ]; then
    echo "version_check: $1 says '$2', not '$3'" >&2
    bad=1
  fi
}

version=$(cmake -P "$tree/cmake/version.cmake") || { echo "version_check: no version in $tree/CMakeLists.txt" >&2; exit 1; }
[ -n "$version" ] || { echo "version_check: cmake/version.cmake printed nothing" >&2; exit 1; }

changelog=$tree/debian/changelog
agree debian/changelog "$(dpkg-parsechangelog -l "$changelog" -S Version)" "$version"
day=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)

metainfo=$tree/data/org.example.varnet.metainfo.xml
release=$(grep -m 1 -o '<release [^>]*>' "$metainfo")
agree "the metainfo's <release>" "$(echo "$release" | sed -n 's/.* version="\([^"]*\)".*/\1/p')" "$version"
agree "the metainfo's <release> date" "$(echo "$release" | sed -n 's/.* date="\([^"]*\)".*/\1/p')" "$day"

# .TH NAME SECTION DATE SOURCE MANUAL, the source in quotes.
for man in varnet.6 varnet-saver.6; do
  agree "data/$man's .TH" "$(sed -n '1,/^\.TH /s/^\.TH [^ ]* [^ ]* [^ ]* "\([^"]*\)".*/\1/p' "$tree/data/$man")" "varnet $version"
done

agree "NEWS.md's first entry" "$(sed -n 's/^## //p' "$tree/NEWS.md" | head -n 1)" "$version ($day)"

if [ -n "$page" ]; then
  agree "the page's generator" \
    "$(grep -o '<meta name="generator" content="[^"]*">' "$page" | sed 's/.*content="\([^"]*\)".*/\1/')" "varnet $version"
fi

[ "$bad" -eq 0 ] || exit 1
echo "version $version in every place"
