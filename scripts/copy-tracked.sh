#!/usr/bin/env bash
# Copies the files git tracks in a work tree, as they stand there (so
# uncommitted edits count and build folders do not), into a folder.
# A tracked file deleted but not yet committed is left out.
#   scripts/copy-tracked.sh WORK_TREE DEST
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 WORK_TREE DEST" >&2
  exit 2
fi
src=$1
dest=$2
mkdir -p "$dest"
(cd "$src" && git ls-files -z) |
  (cd "$src" && while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done) |
  (cd "$src" && tar --null --no-recursion --files-from=- -cf -) |
  (cd "$dest" && tar -xf -)
