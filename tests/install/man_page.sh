#!/usr/bin/env bash
# The installed man page renders at 80 columns without a single warning, has
# the sections a reader looks for, a NAME line that whatis can index, and an
# entry under OPTIONS for every option its synopsis shows.
#   man_page.sh BUILD MANDIR
set -u
. "$(dirname "$0")/common.sh"
build=$1 mandir=$2

install_into "$build" "$scratch/prefix" || finish
page="$scratch/prefix/$mandir/man6/varnet.6"
[ -f "$page" ] || { fail "no man page at $mandir/man6/varnet.6"; finish; }

if ! MANWIDTH=80 man --warnings -l "$page" >"$scratch/text" 2>"$scratch/warnings"; then
  fail "man -l failed: $(cat "$scratch/warnings")"
fi
[ -s "$scratch/warnings" ] && fail "man --warnings reported: $(cat "$scratch/warnings")"
text=$(cat "$scratch/text")
[ -n "$text" ] || fail "the page rendered to nothing"

# Width in characters, not bytes: the page may render typographic quotes.
long=$(LC_ALL=C.UTF-8 bash -c 'while IFS= read -r l; do [ ${#l} -gt 80 ] && echo "$l"; done; true' <"$scratch/text")
[ -z "$long" ] || fail "lines wider than 80 columns: $long"

for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" ENVIRONMENT FILES; do
  grep -q "^$section\$" "$scratch/text" || fail "no section $section"
done

whatis=$(lexgrog "$page" 2>&1)
case "$whatis" in
  *': "varnet - '?*'"') ;;
  *) fail "lexgrog cannot index the NAME line: $whatis" ;;
esac

# Every option of the synopsis has its own entry under OPTIONS.
synopsis=$(sed -n '/^SYNOPSIS$/,/^[A-Z]/p' "$scratch/text")
options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' "$scratch/text")
listed=$(echo "$synopsis" | grep -oE '\-[a-z]+' | sort -u)
[ -n "$listed" ] || fail "the synopsis shows no option"
for opt in $listed; do
  echo "$options" | grep -Eq "^       $opt( |\$)" || fail "option $opt of the synopsis has no entry under OPTIONS"
done

finish
