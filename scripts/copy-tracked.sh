#!/usr/bin/env bash
# Copies the files git tracks in a work tree, as they stand there (so
# uncommitted edits count and build folders do not), into a folder.
# A tracked file deleted but not yet committed is left out.
# A tree that is not a git work tree of its own (an unpacked source tarball,
# which holds exactly the tracked files of its commit) has every file copied
# but those its .gitignore ignores: the build folders and what the doors
# write beside the sources. The fallback reads the patterns this project's
# .gitignore uses (anchored or not, folders, globs) and stops at any other.
#   scripts/copy-tracked.sh WORK_TREE DEST
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 WORK_TREE DEST" >&2
  exit 2
fi
src=$1
dest=$2

# not_ignored: the tree's files that .gitignore does not ignore, NUL-separated,
# found as git would find untracked ones: an ignored folder is not entered.
not_ignored() {
  local line pattern anchored dir expr=()
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in '' | '#'*) continue ;; '!'* | *'\'* | *'**'*)
      echo "$0: .gitignore pattern '$line' is not one this fallback reads" >&2; return 1 ;;
    esac
    pattern=${line%/}
    dir=0; [ "$pattern" = "$line" ] || dir=1
    anchored=0
    case $pattern in /*) anchored=1; pattern=${pattern#/} ;; */*) anchored=1 ;; esac
    expr+=(-o '(')
    [ "$dir" -eq 0 ] || expr+=(-type d)
    if [ "$anchored" -eq 1 ]; then expr+=(-path "./$pattern"); else expr+=(-name "$pattern"); fi
    expr+=(')')
  done < <(cat .gitignore 2>/dev/null)
  find . -mindepth 1 '(' -name .git "${expr[@]}" ')' -prune -o -type f -printf '%P\0' -o -type l -printf '%P\0'
}

mkdir -p "$dest"
if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ]; then
  (cd "$src" && git ls-files -z) |
    (cd "$src" && while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done)
else
  (cd "$src" && not_ignored)
fi |
  (cd "$src" && tar --null --no-recursion --files-from=- -cf -) |
  (cd "$dest" && tar -xf -)
