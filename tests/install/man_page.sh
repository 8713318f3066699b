#!/usr/bin/env bash
# The installed man pages, varnet's and the screen saver's, each render at 80
# columns without a single warning, have the sections a reader looks for, a
# NAME line that whatis can index, and an entry under OPTIONS for every option
# its synopsis shows.
#   man_page.sh BUILD MANDIR
set -u
. "$(dirname "$0")/common.sh"
build=$1 mandir=$2

install_into "$build" "$scratch/prefix" || finish

# section_source PAGE NAME: the source lines of section NAME of PAGE, comments
# left out.
section_source() {
  awk -v name="$2" '
    /^\.\\"/ { next }
    /^\.SH / { line = $0; sub(/^\.SH +/, "", line); gsub(/"/, "", line); inside = (line == name); next }
    inside' "$1"
}

# check_page NAME SECTIONS...: the checks on the installed page NAME.6.
check_page() {
  local name=$1
  shift
  local page="$scratch/prefix/$mandir/man6/$name.6"
  [ -f "$page" ] || { fail "no man page at $mandir/man6/$name.6"; return; }

  if ! MANWIDTH=80 man --warnings -l "$page" >"$scratch/text" 2>"$scratch/warnings"; then
    fail "$name.6: man -l failed: $(cat "$scratch/warnings")"
  fi
  [ -s "$scratch/warnings" ] && fail "$name.6: man --warnings reported: $(cat "$scratch/warnings")"
  local text long section whatis
  text=$(cat "$scratch/text")
  [ -n "$text" ] || fail "$name.6 rendered to nothing"

  # Width in characters, not bytes: the page may render typographic quotes.
  long=$(LC_ALL=C.UTF-8 bash -c 'while IFS= read -r l; do [ ${#l} -gt 80 ] && echo "$l"; done; true' <"$scratch/text")
  [ -z "$long" ] || fail "$name.6: lines wider than 80 columns: $long"

  for section in "$@"; do
    grep -q "^$section\$" "$scratch/text" || fail "$name.6: no section $section"
  done

  whatis=$(lexgrog "$page" 2>&1)
  case "$whatis" in
    *": \"$name - "?*'"') ;;
    *) fail "$name.6: lexgrog cannot index the NAME line: $whatis" ;;
  esac

  # Every option of the synopsis has its own entry under OPTIONS. Both are read
  # from the page's source, whose structure holds whatever indents a formatter
  # gives them: the options are the \- words (\-window\-id is one) between .SH
  # SYNOPSIS and the next .SH, and an entry is the tag line after a .TP (or a
  # .TQ, a further tag of the same entry) between .SH OPTIONS and the next .SH,
  # whose first word, after the font macro or escape that sets it, is the option.
  local listed entries opt twice
  listed=$(section_source "$page" SYNOPSIS | grep -oE '\\-[a-z]+(\\-[a-z]+)*' | sed 's/\\//g' | sort -u)
  entries=$(section_source "$page" OPTIONS | awk '
    tag {
      tag = 0
      sub(/^\.(B|I|R|BI|BR|IB|IR|RB|RI) +/, ""); sub(/^"/, ""); sub(/^\\f[BIR]/, "")
      if (match($0, /^\\-[a-z]+(\\-[a-z]+)*/)) { option = substr($0, 1, RLENGTH); gsub(/\\/, "", option); print option }
      next
    }
    /^\.(TP|TQ)( |$)/ { tag = 1 }' | sort)
  [ -n "$listed" ] || fail "$name.6: the synopsis shows no option"
  [ -n "$entries" ] || fail "$name.6: OPTIONS has no tagged entry"
  for opt in $listed; do
    echo "$entries" | grep -qxe "$opt" || fail "$name.6: option $opt of the synopsis has no entry under OPTIONS"
  done
  twice=$(echo "$entries" | uniq -d)
  [ -z "$twice" ] || fail "$name.6: options with more than one entry under OPTIONS: $(echo $twice)"
}

check_page varnet NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" ENVIRONMENT FILES
check_page varnet-saver NAME SYNOPSIS DESCRIPTION OPTIONS SIGNALS "EXIT STATUS" ENVIRONMENT FILES

finish
