#!/usr/bin/env bash
# make dist's tarball (scripts/dist.sh), on a repository made of the source's
# tracked files as they stand (a repository of a tree without git too, such
# as an unpacked tarball), committed at the newest changelog entry's time:
#   - two clones at paths of different lengths, their files a minute apart
#     and their umasks apart, give the same bytes;
#   - it holds exactly the tracked files, under varnet-VERSION/, with their
#     contents, each dated at the commit and owned by root, and its gzip
#     header carries neither a name nor a time;
#   - a tree whose tracked files differ from the commit (edited, staged,
#     deleted) is refused, naming the file, and no tarball is left;
#   - scripts/copy-tracked.sh copies the same files with git as without it,
#     from a tree holding build folders and what the doors write beside the
#     sources.
#   dist_test.sh SOURCE
set -u
src=$(cd "$1" && pwd)
# The failure bookkeeping (fail, finish) and the scratch folder.
. "$src/tests/install/common.sh"

version=$(cmake -P "$src/cmake/version.cmake")
epoch=$(date -u -d "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Date)" +%s)
export GIT_CONFIG_NOSYSTEM=1 HOME=$scratch
git config --global user.name "varnet test"
git config --global user.email test@example.org
git config --global init.defaultBranch main

a=$scratch/a
"$src/scripts/copy-tracked.sh" "$src" "$a" || { fail "copy-tracked.sh failed on the source"; finish; }
(cd "$a" && git init -q && git add -A &&
  GIT_AUTHOR_DATE="@$epoch +0000" GIT_COMMITTER_DATE="@$epoch +0000" git commit -q -m release) ||
  { fail "could not commit the source's files"; finish; }
b=$scratch/a-clone-at-a-path-a-good-deal-longer-than-the-first/b
mkdir -p "$(dirname "$b")"
git clone -q "$a" "$b"
find "$b" -path "$b/.git" -prune -o -exec touch -d "@$(($(date +%s) + 60))" {} +

(cd "$a" && umask 022 && scripts/dist.sh dist >/dev/null) || fail "make dist failed in the first clone"
(cd "$b" && umask 077 && scripts/dist.sh dist >/dev/null) || fail "make dist failed in the second clone"
tarball=$a/dist/varnet-$version.tar.gz
[ -f "$tarball" ] || { fail "no dist/varnet-$version.tar.gz"; finish; }
cmp "$tarball" "$b/dist/varnet-$version.tar.gz" || fail "the two clones' tarballs differ"

# Exactly the tracked files, under the prefix, with their contents.
git -C "$a" ls-files | sed "s|^|varnet-$version/|" | LC_ALL=C sort >"$scratch/tracked"
tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort >"$scratch/listed"
diff "$scratch/tracked" "$scratch/listed" >"$scratch/list.diff" ||
  fail "the tarball's files are not the tracked files (< tracked only, > tarball only): $(head -n 20 "$scratch/list.diff")"
mkdir "$scratch/unpacked"
tar -C "$scratch/unpacked" -xzf "$tarball"
diff -r --no-dereference -x .git -x dist "$a" "$scratch/unpacked/varnet-$version" >"$scratch/content.diff" ||
  fail "the unpacked tarball differs from the commit: $(head -n 20 "$scratch/content.diff")"
# Names in sorted order (git's: the bytes of the path, a folder's with its
# slash), dates and owners fixed.
tar -tzf "$tarball" >"$scratch/order"
LC_ALL=C sort -c "$scratch/order" 2>/dev/null || fail "the tarball's names are not in sorted order"
others=$(tar --numeric-owner --full-time -tvzf "$tarball" |
  awk -v t="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" '$2 != "0/0" || $4 " " $5 != t')
[ -z "$others" ] || fail "entries not owned by 0/0 or not dated at the commit ($(date -u -d "@$epoch")): $(echo "$others" | head -n 5)"
header=$(od -An -tu1 -N10 "$tarball" | tr -s ' ')
read -r id1 id2 method flags t1 t2 t3 t4 rest <<<"$header"
[ "$id1 $id2 $method" = "31 139 8" ] || fail "not a gzip file: $header"
[ $((flags & 8)) -eq 0 ] || fail "the gzip header holds a file name"
[ "$t1$t2$t3$t4" = 0000 ] || fail "the gzip header holds a time: $t1 $t2 $t3 $t4"

# Refused when the tracked files differ from the commit.
cases=(
  "edited|README.md|echo more >>README.md"
  "staged|LICENSE|echo more >>LICENSE && git add LICENSE"
  "deleted|Makefile|rm Makefile"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what file edit <<<"$c"
  rm -rf "$b/dist"
  (cd "$b" && eval "$edit")
  if out=$(cd "$b" && scripts/dist.sh dist 2>&1); then
    fail "$what $file: the tarball was made: $out"
  else
    echo "$out" | grep -q "refused" && echo "$out" | grep -qx "  $file" ||
      fail "$what $file: refused without saying so and naming the file: $out"
    [ ! -e "$b/dist/varnet-$version.tar.gz" ] || fail "$what $file: a tarball was left"
  fi
  git -C "$b" reset -q --hard
done
# A file git does not track changes nothing.
touch "$b/untracked-file"
(cd "$b" && scripts/dist.sh dist >/dev/null) || fail "an untracked file stopped make dist"
cmp -s "$tarball" "$b/dist/varnet-$version.tar.gz" || fail "an untracked file changed the tarball"

# copy-tracked.sh with git and without it: the same files.
mkdir -p "$a/build/web" "$a/build-x" "$a/dist/web" "$a/docs"
touch "$a/build/web/varnet.html" "$a/build-x/CMakeCache.txt" "$a/dist/web/varnet.html" "$a/docs/first-frame.png" "$a/docs/phase-1-fall.png"
"$a/scripts/copy-tracked.sh" "$a" "$scratch/with-git"
mv "$a/.git" "$scratch/a.git"
"$a/scripts/copy-tracked.sh" "$a" "$scratch/without-git"
mv "$scratch/a.git" "$a/.git"
(cd "$scratch/with-git" && find . | LC_ALL=C sort) >"$scratch/with"
(cd "$scratch/without-git" && find . | LC_ALL=C sort) >"$scratch/without"
diff "$scratch/with" "$scratch/without" >"$scratch/copy.diff" ||
  fail "copy-tracked.sh copies other files without git (< with, > without): $(head -n 20 "$scratch/copy.diff")"
[ "$(grep -c . "$scratch/with")" -gt 100 ] || fail "copy-tracked.sh copied only $(grep -c . "$scratch/with") entries"

finish
