#!/usr/bin/env bash
# The pages' links and paths hold in the tree (docs_links.py), and the check
# fails, naming the page, on a copy of the tree with one fault planted: a doc
# renamed, a heading that a link points to renamed, a folder README names
# gone, a picture gone.
#   docs_links_test.sh SOURCE
set -u
src=$1
here=$(dirname "$0")
check=$here/docs_links.py
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnet-links-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

/usr/bin/python3 "$check" "$src" || fail "the tree's pages have dead links"

# NAME|COMMAND|WORDS: COMMAND, run in a copy of the tree, must make the check
# fail with WORDS in its message.
cases=(
  "a doc renamed|mv docs/testing.md docs/tests.md|README.md:"
  "a heading renamed|sed -i 's/^## What make test installs\$/## What the tests install/' docs/testing.md|has no heading #what-make-test-installs"
  "a folder gone|rm -r src/web|\`src/web/\` is not in the tree"
  "a picture gone|rm docs/contact-sheet.png|the link to docs/contact-sheet.png names no file"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name command words <<<"$c"
  copy=$scratch/copy
  rm -rf "$copy"
  "$src/scripts/copy-tracked.sh" "$src" "$copy" || { fail "$name: the tree could not be copied"; continue; }
  (cd "$copy" && eval "$command") || { fail "$name: could not plant it"; continue; }
  out=$(/usr/bin/python3 "$check" "$copy" 2>&1)
  status=$?
  if [ "$status" -eq 0 ]; then
    fail "$name: the check passed"
  elif ! grep -qF -- "$words" <<<"$out"; then
    fail "$name: the check said \"$out\", not \"$words\""
  else
    echo "ok: $name: $(head -n 1 <<<"$out")"
  fi
done
[ "$failures" -eq 0 ]
