#!/usr/bin/env bash
# The shipped amd64 packages, varnet_*.deb and varnet-screensaver_*.deb of
# DEB_DIR, each installed with apt in a bare root (mmdebstrap, minbase) of
# every Debian release they serve, and run there as a person meets them:
#   tests/release/package_everywhere.sh [--allow-refusal] DEB_DIR
# For each release (VARNET_SUITES, default "bookworm trixie forky": Debian 12,
# 13 and testing), a throwaway copy of that release's cached bare root
# (scripts/debian-root.sh) gets /proc, /dev, /dev/pts, /sys and a /dev/shm of
# its own; each package is
# installed alone with `apt-get install ./FILE.deb`, apt taking its Depends
# from the mirror; then the installed program runs by the package's own
# tests, with their Depends from debian/tests/control: varnet by
# debian/tests/window (under an X server of its own, its window titled varnet
# shows the sheets and q ends it with 113), varnet-screensaver by
# debian/tests/saver (under an X server of its own, varnet-saver draws the
# sheets in a window handed to it in XSCREENSAVER_WINDOW, from each daemon's
# link, and SIGTERM ends it with 0) and debian/tests/wayland (in a headless
# sway that the test starts as the user nobody, varnet-saver -root covers the
# output with the sheets and a key ends it with 0).
# One line per package and release: "runs on RELEASE", "refused on RELEASE:
# apt's reason", or "FAIL: FILE: ..." naming the test that failed and the
# release. Every package must install and run on every
# release. With --allow-refusal, a refusal is right where the program could
# not run there: the package is then forced in (dpkg --force-depends, its
# dependencies by name) and must fail to start or to pass its test; a
# package apt installs must still run. The status is 1 if any line is FAIL.
# Needs root and the mirror; each root is removed, every mount undone, at exit.
set -uo pipefail
allow_refusal=0
if [ "${1:-}" = --allow-refusal ]; then
  allow_refusal=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--allow-refusal] DEB_DIR" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "$0: makes roots and mounts in them: run it as root" >&2; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "$1" && pwd)
suites=${VARNET_SUITES:-bookworm trixie forky}
declare -A kRelease=([bookworm]="Debian 12" [trixie]="Debian 13" [forky]="testing")
# Each package's tests, run in turn; a package runs where all of them pass.
declare -A kTests=([varnet]=window [varnet-screensaver]="saver wayland")
# The tests that run under an X server of their own, on a display it finds
# free (another root's server may hold one: the chroots share the machine's
# abstract sockets); the Wayland test starts its own compositor.
declare -A kUnderX=([window]=/tmp/src/tests/support/with-xvfb.sh [saver]=/tmp/src/tests/support/with-xvfb.sh [wayland]="")
declare -A kProgram=([varnet]=/usr/games/varnet [varnet-screensaver]=/usr/games/varnet-saver)
work=$(mktemp -d "${VARNET_RELEASE_TMP:-/var/tmp}/varnet-everywhere.XXXXXX")
mounted=()
root=
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}"; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
failed=0
# fail WHAT WHY: one failed package (WHAT: its file, or the release) on one release.
fail() {
  echo "FAIL: $1: $2"
  failed=1
}

# debs: the amd64 file of each package in DEB_DIR, into list, one per line as
# PACKAGE FILE; a package without one fails here (not in a subshell, where the
# failure would be lost and its line taken for a package).
list=
debs() {
  local package f
  for package in varnet varnet-screensaver; do
    f=$(ls "$dir/${package}"_*_amd64.deb 2>/dev/null | head -n 1)
    [ -n "$f" ] || { fail "${package}_*_amd64.deb" "none in $dir"; continue; }
    list+="$package $f"$'\n'
  done
}

# test_depends TEST: the packages debian/tests/control names for TEST, but ours.
test_depends() {
  awk -v t="$1" '/^Tests:/ { on = ($2 == t) } on && /^Depends:/ { sub(/^Depends: */, ""); print }' "$top/debian/tests/control" |
    tr ',' '\n' | sed 's/ //g' | grep -vxE 'varnet|varnet-screensaver'
}

# in_root COMMAND: COMMAND in the root, by bash, with a plain environment.
in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive TMPDIR=/tmp bash -c "$1"
}

# make_root SUITE: a fresh copy of SUITE's bare root, mounted, with the files
# and the package tests copied in, and the tests' own Depends installed.
make_root() {
  local tarball
  tarball=$("$top/scripts/debian-root.sh" "$1" 2>"$work/$1-root.log") ||
    { tail -n 5 "$work/$1-root.log"; return 1; }
  root=$work/$1
  mkdir -p "$root"
  tar -C "$root" --same-owner --numeric-owner -xzf "$tarball" || return 1
  mount -t proc proc "$root/proc" && mounted+=("$root/proc") || return 1
  local d
  for d in dev dev/pts sys; do
    mkdir -p "$root/$d" && mount --bind "/$d" "$root/$d" && mounted+=("$root/$d") || return 1
  done
  # A shared-memory folder of the root's own, open to every user as a
  # system's is (sway makes its buffers there): the bind of /dev shows the
  # machine's devtmpfs folder under its own /dev/shm instead.
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm") || return 1
  # The tests as they lie in the source: sheets reads tests/web/pixels.py beside them.
  mkdir -p "$root/tmp/src/debian" "$root/tmp/src/tests/web" "$root/tmp/src/tests/support" "$root/tmp/debs"
  cp -r "$top/debian/tests" "$root/tmp/src/debian/" && cp "$top/tests/web/pixels.py" "$root/tmp/src/tests/web/" &&
    cp "$top/tests/support/with-xvfb.sh" "$root/tmp/src/tests/support/" || return 1
  local t depends="" all
  read -r -a all <<<"${kTests[*]}"
  for t in "${all[@]}"; do depends="$depends $(test_depends "$t" | tr '\n' ' ')"; done
  in_root "apt-get update -qq && apt-get install -y -qq --no-install-recommends $depends" \
    >"$work/$1-testdeps.log" 2>&1 || { tail -n 5 "$work/$1-testdeps.log"; return 1; }
}

# unmount_root: every mount of the root undone, and the root removed.
unmount_root() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}"; done
  mounted=()
  rm -rf --one-file-system "$root"
}

# refusal LOG: apt's unmet dependencies in LOG, one line.
refusal() {
  sed -n '/unmet dependencies/,/^E:/p' "$1" | grep -v 'unmet dependencies' | sed 's/^ *//' | tr '\n' ' ' | sed 's/  */ /g; s/ $//'
}

# run_test TEST LOG: the package test TEST in the root, its output in LOG.
run_test() {
  in_root "cd /tmp && ${kUnderX[$1]} /tmp/src/debian/tests/$1" >"$2" 2>&1
}

# check PACKAGE FILE SUITE: FILE installed alone by apt in the root, and its tests.
check() {
  local package=$1 file=$2 suite=$3 name=${2##*/} release=${kRelease[$3]:-$3} reason missing log t ran
  log=$work/$suite-$package
  cp "$file" "$root/tmp/debs/$name"
  if in_root "apt-get install -y ./tmp/debs/$name" >"$log.install" 2>&1; then
    ran=1
    for t in ${kTests[$package]}; do
      run_test "$t" "$log.$t" && continue
      ran=0
      fail "$name" "installs on $release but does not run there: its test $t fails: $(grep -E 'FAIL|error' "$log.$t" | head -n 3 | tr '\n' ' ')"
      tail -n 8 "$log.$t" | sed 's/^/    | /'
    done
    [ "$ran" -eq 0 ] || echo "runs on $release: $name (${kTests[$package]// /, })"
    in_root "apt-get purge -y -qq $package" >/dev/null 2>&1
    return
  fi
  reason=$(refusal "$log.install")
  [ -n "$reason" ] || reason=$(grep '^E:' "$log.install" | head -n 2 | tr '\n' ' ')
  echo "refused on $release: $name: $reason"
  if [ "$allow_refusal" -eq 0 ]; then
    fail "$name" "refused on $release, which it is said to serve"
    return
  fi
  # Right only where the program could not run: forced in, it must fail.
  in_root "apt-get install -y -qq --no-install-recommends \$(dpkg-deb -f /tmp/debs/$name Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g') && dpkg --force-depends -i /tmp/debs/$name" \
    >"$log.forced" 2>&1 || { fail "$name" "forcing it in on $release to see whether it runs failed: $(tail -n 2 "$log.forced" | tr '\n' ' ')"; return; }
  missing=$(in_root "ldd ${kProgram[$package]}" 2>&1 | grep 'not found' | sed 's/^[ \t]*//' | tr '\n' ' ')
  if [ -n "$missing" ]; then
    echo "  rightly: forced in on $release, ${kProgram[$package]} cannot start: $missing"
  else
    ran=1
    for t in ${kTests[$package]}; do
      run_test "$t" "$log.forced-$t" && continue
      ran=0
      echo "  rightly: forced in on $release, it fails its test $t: $(grep FAIL "$log.forced-$t" | head -n 2 | tr '\n' ' ')"
      break
    done
    [ "$ran" -eq 0 ] || fail "$name" "refused on $release, yet forced in it runs there"
  fi
  in_root "dpkg --purge --force-depends $package" >/dev/null 2>&1
}

debs
for suite in $suites; do
  begin=$(date +%s)
  if ! make_root "$suite"; then
    fail "${kRelease[$suite]:-$suite}" "no bare root to install in"
    unmount_root
    continue
  fi
  echo "${kRelease[$suite]:-$suite} ($(cat "$root/etc/debian_version")), root of $(du -sh --one-file-system "$root" | cut -f1):"
  while read -r package file; do
    [ -n "$package" ] && check "$package" "$file" "$suite"
  done <<<"$list"
  echo "  ($(($(date +%s) - begin)) s)"
  unmount_root
done
[ "$failed" -eq 0 ] || { echo "some packages do not install and run where they should"; exit 1; }
echo "every package installs and runs on every release: $suites"
