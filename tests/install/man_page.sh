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

# Every option of the synopsis has its own entry under OPTIONS. Both are read
# from the page's source, whose structure holds whatever indents a formatter
# gives them: the options are the \- words between .SH SYNOPSIS and the next
# .SH, and an entry is the tag line after a .TP (or a .TQ, a further tag of the
# same entry) between .SH OPTIONS and the next .SH, whose first word, after the
# font macro or escape that sets it, is the option.

# section_source NAME: the source lines of section NAME, comments left out.
section_source() {
  awk -v name="$1" '
    /^\.\\"/ { next }
    /^\.SH / { line = $0; sub(/^\.SH +/, "", line); gsub(/"/, "", line); inside = (line == name); next }
    inside' "$page"
}
listed=$(section_source SYNOPSIS | grep -oE '\\-[a-z]+' | sed 's/^\\//' | sort -u)
entries=$(section_source OPTIONS | awk '
  tag {
    tag = 0
    sub(/^\.(B|I|R|BI|BR|IB|IR|RB|RI) +/, ""); sub(/^"/, ""); sub(/^\\f[BIR]/, "")
    if (match($0, /^\\-[a-z]+/)) print substr($0, 2, RLENGTH - 1)
    next
  }
  /^\.(TP|TQ)( |$)/ { tag = 1 }' | sort)
[ -n "$listed" ] || fail "the synopsis shows no option"
[ -n "$entries" ] || fail "OPTIONS has no tagged entry"
for opt in $listed; do
  echo "$entries" | grep -qxe "$opt" || fail "option $opt of the synopsis has no entry under OPTIONS"
done
twice=$(echo "$entries" | uniq -d)
[ -z "$twice" ] || fail "options with more than one entry under OPTIONS: $(echo $twice)"

finish
