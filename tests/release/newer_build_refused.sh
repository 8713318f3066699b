#!/usr/bin/env bash
# The packages of the tree TREE built on Debian 13 (in its bare build root,
# scripts/debian-root.sh, as dpkg-buildpackage builds them, without the unit
# tests) are refused by apt on Debian 12 where their program could not start
# there, and install and run where they can:
#   tests/release/newer_build_refused.sh TREE
# Debian 13's GLUT library is named libglut.so.3, Debian 12's libglut.so.3.12,
# and the library's own shlibs does not tell them apart: debian/shlibs.local
# does. So varnet built on 13 must be refused on 12 with apt's unmet
# dependency on libglut3.12, and be seen unable to start there when forced in
# (tests/release/package_everywhere.sh --allow-refusal); the screen saver,
# which needs no GLUT, installs and runs on 12 as on 13. Every package must
# install and run on 13. A package that installs where it cannot start, or a
# refusal of a package that would run, fails. Needs root and the mirror.
set -uo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 TREE" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "$0: makes roots and mounts in them: run it as root" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
kNewer=trixie
work=$(mktemp -d "${VARNET_RELEASE_TMP:-/var/tmp}/varnet-newer.XXXXXX")
root=$work/root
mounted=
cleanup() {
  [ -z "$mounted" ] || umount "$mounted" 2>/dev/null || umount -l "$mounted"
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tarball=$("$tree/scripts/debian-root.sh" "$kNewer" "$tree/debian/control" 2>"$work/root.log") ||
  { tail -n 20 "$work/root.log"; echo "FAIL: no build root of $kNewer"; exit 1; }
mkdir -p "$root"
tar -C "$root" --same-owner --numeric-owner -xzf "$tarball" || exit 1
mount -t proc proc "$root/proc" && mounted=$root/proc || exit 1
mkdir -p "$root/build/varnet"
"$tree/scripts/copy-tracked.sh" "$tree" "$root/build/varnet" || exit 1
echo "building in $kNewer's root ($(cat "$root/etc/debian_version"))"
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" sh -c 'cd /build/varnet && dpkg-buildpackage -us -uc -b -Pnocheck' \
  >"$work/build.log" 2>&1 || { tail -n 20 "$work/build.log"; echo "FAIL: the build in $kNewer's root failed"; exit 1; }
umount "$mounted" && mounted=
mkdir -p "$work/debs"
cp "$root"/build/*_amd64.deb "$work/debs/" && rm -f "$work"/debs/*-dbgsym_*.deb || exit 1
for f in "$work"/debs/*.deb; do
  echo "${f##*/}: Depends: $(dpkg-deb -f "$f" Depends)"
done
rm -rf --one-file-system "$root"

VARNET_SUITES="bookworm $kNewer" "$here/package_everywhere.sh" --allow-refusal "$work/debs" | tee "$work/everywhere.log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || { echo "FAIL: built on Debian 13, a package installs where it cannot run, or is refused where it can"; exit 1; }
grep -q '^refused on Debian 12: varnet_.*libglut3\.12' "$work/everywhere.log" &&
  grep -q '^  rightly: forced in on Debian 12, /usr/games/varnet cannot start: libglut\.so\.3 ' "$work/everywhere.log" ||
  { echo "FAIL: varnet built on Debian 13 is not refused on Debian 12 for its GLUT library"; exit 1; }
echo "built on Debian 13: varnet refused on Debian 12 (its GLUT library), the rest installs and runs"
