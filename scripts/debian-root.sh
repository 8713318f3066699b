#!/usr/bin/env bash
# A bare root of a Debian release, made with mmdebstrap (minbase) once and kept
# as a gzipped tarball in ~/.cache/varnet-qa (VARNET_QA_CACHE); made again when
# a week old. Prints the tarball's path.
#   scripts/debian-root.sh SUITE                 the bare root
#   scripts/debian-root.sh SUITE CONTROL [ARCH]  the bare root with build-essential and
#                                                the Build-Depends of the debian/control
#                                                CONTROL (for ARCH: the cross build's,
#                                                under the nocheck profile)
# SUITE is a codename: bookworm (Debian 12), trixie (Debian 13), forky (testing).
# The machine's own release reads this machine's sources as they are; another
# reads the same mirror for SUITE and SUITE-updates (testing: SUITE alone). A
# stored snapshot's leave to be read past its date is kept. The build root's
# name carries a hash of the Build-Depends, so a changed list makes a new one.
# Needs root; nothing of this machine's /etc changes.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 SUITE [CONTROL [ARCH]]" >&2
  exit 2
fi
suite=$1
control=${2:-}
arch=${3:-$(dpkg --print-architecture)}
native=$(dpkg --print-architecture)
cache=${VARNET_QA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnet-qa}
mkdir -p "$cache"
mine=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# sources: the apt sources of SUITE, in the deb822 form mmdebstrap reads.
sources() {
  local mirror suites
  if [ "$suite" = "$mine" ]; then
    cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null || true
    return
  fi
  mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$mirror" ] || mirror=$(awk '/^deb / { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  suites="$suite $suite-updates"
  [ "$suite" != forky ] || suites=$suite
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" "$suites"
}

# build_depends: CONTROL's Build-Depends, one line.
build_depends() {
  awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next } on && /^[ \t]/ { print; next } { on = 0 }' \
    "$control" | tr -s ' \n\t' ' '
}

name=$suite-$native
hooks=()
if [ -n "$control" ]; then
  hash=$(printf '%s\n%s\n' "$arch" "$(build_depends)" | sha256sum | cut -c1-12)
  name=$suite-$native-build-$arch-$hash
  # The build dependencies, as apt-get build-dep reads them from a source folder.
  hooks+=(--customize-hook="mkdir -p \"\$1/tmp/bd/debian\"" --customize-hook="copy-in $control /tmp/bd/debian")
  if [ "$arch" != "$native" ]; then
    hooks+=(--architectures="$native,$arch" --include=build-essential,crossbuild-essential-"$arch"
      --chrooted-customize-hook="apt-get build-dep -y -a $arch -P nocheck /tmp/bd")
  else
    hooks+=(--include=build-essential --chrooted-customize-hook="apt-get build-dep -y /tmp/bd")
  fi
  hooks+=(--customize-hook="rm -rf \"\$1/tmp/bd\"")
fi
tarball=$cache/$name.tar.gz
if [ -f "$tarball" ] && [ -n "$(find "$tarball" -mtime -7)" ]; then
  echo "$tarball"
  exit 0
fi
# mmdebstrap unpacks the root in a folder of TMPDIR: large, so /var/tmp, not a /tmp that may be memory.
export TMPDIR=${TMPDIR:-/var/tmp}
aptopts=()
if apt-config dump | grep -qx 'Acquire::Check-Valid-Until "false";' || [ "$suite" = forky ]; then
  aptopts=(--aptopt='Acquire::Check-Valid-Until "false"')
fi
# The name's ending tells mmdebstrap the format: a gzipped tarball, as piuparts reads.
sources | mmdebstrap --mode=root --variant=minbase "${aptopts[@]}" "${hooks[@]}" "$suite" "$cache/new-$name.tar.gz" - >&2 ||
  { rm -f "$cache/new-$name.tar.gz"; echo "$0: mmdebstrap failed for $name" >&2; exit 1; }
mv -f "$cache/new-$name.tar.gz" "$tarball"
# An older build root of the same release and architecture is of another list.
[ -z "$control" ] || find "$cache" -maxdepth 1 -name "$suite-$native-build-$arch-*.tar.gz" ! -name "$name.tar.gz" -delete
echo "$tarball"
