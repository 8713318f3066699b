#!/usr/bin/env bash
# Builds the Debian package from the tracked files of this work tree and checks it.
#   scripts/deb.sh DIST [ARCH]      ARCH: cross-build for that architecture (arm64, say)
# The tracked files (as they stand in the work tree, so uncommitted edits count
# and build folders do not) are copied into a fresh folder under the temporary
# directory, dpkg-buildpackage builds the binary packages there, and the .debs,
# .changes and .buildinfo are moved into DIST. lintian then checks the .changes
# and the two binary packages, varnet and varnet-screensaver; any error or
# warning fails the script.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 DIST [ARCH]" >&2
  exit 2
fi
native=$(dpkg --print-architecture)
arch=${2:-$native}
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
dist=$(cd "$1" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/varnet-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/varnet"
mkdir "$tree"

"$top/scripts/copy-tracked.sh" "$top" "$tree"

# One build job per core, at most eight, unless the caller chose.
if [[ "${DEB_BUILD_OPTIONS:-}" != *parallel=* ]]; then
  jobs=$(nproc 2>/dev/null || echo 2)
  if [ "$jobs" -gt 8 ]; then jobs=8; fi
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs"
fi

if [ "$arch" = "$native" ]; then
  (cd "$tree" && dpkg-buildpackage -us -uc -b)
else
  # A cross build: its test programs could not run here, so they are not built.
  export DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck"
  (cd "$tree" && dpkg-buildpackage -us -uc -b --host-arch "$arch" -Pnocheck)
fi

version=$(cd "$tree" && dpkg-parsechangelog -S Version)
base="varnet_${version}_${arch}"
# The .changes names every file of the build (the package, its detached debug
# symbols, the .buildinfo); they travel together, so lintian finds them all.
mv -f "$work/$base.changes" "$dist/"
for f in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$dist/$base.changes"); do
  mv -f "$work/$f" "$dist/"
done
debs=()
for package in varnet varnet-screensaver; do
  debs+=("$dist/${package}_${version}_${arch}.deb")
  echo "built: ${debs[-1]}"
done

lintian --info --fail-on error,warning "$dist/$base.changes" "${debs[@]}"
