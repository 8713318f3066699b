#!/usr/bin/env bash
# The source tarball of the release commit: DIST/varnet-VERSION.tar.gz, exactly
# the files git tracks at HEAD, under varnet-VERSION/. git archive writes them
# in git's sorted order, each with the commit's time as its modification time
# and root as its owner, and the commit's id in the pax header; gzip -n keeps
# its own name and time out. So two clones of the same commit give the same
# bytes, wherever they are and whenever they run. A work tree whose tracked
# files differ from HEAD (edited, deleted or staged) is refused: the tarball
# would not be what the tree builds. The settings that could change the bytes
# (the umask of the entries, line endings) are fixed on the command line.
#   scripts/dist.sh DIST
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIST" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" != "$top" ]; then
  echo "dist: $top is not a git work tree: the tarball is made from a commit" >&2
  exit 1
fi
git -C "$top" update-index -q --refresh >/dev/null || true
changed=$(git -C "$top" diff-index --name-only HEAD --)
if [ -n "$changed" ]; then
  echo "dist: refused: these tracked files differ from the commit, which is what the tarball holds; commit them first:" >&2
  echo "$changed" | sed 's/^/  /' >&2
  exit 1
fi
version=$(cmake -P "$top/cmake/version.cmake")
mkdir -p "$1"
out=$(cd "$1" && pwd)/varnet-$version.tar.gz
git -C "$top" -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf archive --format=tar --prefix="varnet-$version/" HEAD | gzip -n -9 >"$out.new"
mv -f "$out.new" "$out"
echo "dist: $out, $(wc -c <"$out") bytes, $(git -C "$top" ls-files | wc -l) files of commit $(git -C "$top" rev-parse --short HEAD)"
