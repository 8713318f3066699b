#!/usr/bin/env bash
# Builds varnet for 64-bit Windows: one static varnet.exe, and the screen
# saver varnet.scr, each needing no DLL beyond Windows' own, cross-built with Debian's mingw-w64 against freeglut
# built here from the source this release's own archive holds.
#   scripts/win.sh BUILD_FOLDER DIST_FOLDER   the build in BUILD_FOLDER, the program in DIST_FOLDER
#   scripts/win.sh --wine-packages            the Wine packages to install: none where the archive has no Wine
#
# freeglut for Windows: apt reads the release's Sources index from deb-src
# lines made from this machine's own apt sources, in a folder of the build
# (the machine's /etc and its package lists are left alone). The index names
# the upstream tarball and its SHA-256; apt's own downloader fetches it, the
# hash is checked again here, and only then is it unpacked and built, static,
# with the mingw toolchain (cmake/toolchains/mingw64.cmake).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

# --wine-packages: Wine where this release's archive has it. A machine whose
# package lists were never read (a bare one) reads them first, so that a Wine
# that is merely not installed is installed, never taken for a missing one.
if [ "${1:-}" = --wine-packages ]; then
  if dpkg-query -W -f='${Status}\n' wine 2>/dev/null | grep -qx 'install ok installed'; then
    echo "wine wine64"
    exit 0
  fi
  candidate() { apt-cache policy wine 2>/dev/null | awk '/Candidate:/ { print $2 }'; }
  c=$(candidate)
  if { [ -z "$c" ] || [ "$c" = "(none)" ]; } && [ "$(id -u)" -eq 0 ] &&
    ! ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
    apt-get update -qq >/dev/null 2>&1 || true
    c=$(candidate)
  fi
  [ -n "$c" ] && [ "$c" != "(none)" ] && echo "wine wine64"
  exit 0
fi

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_FOLDER DIST_FOLDER | --wine-packages" >&2
  exit 2
fi
mkdir -p "$1" "$2"
build=$(cd "$1" && pwd)
dist=$(cd "$2" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
toolchain=$top/cmake/toolchains/mingw64.cmake
glut=$build/freeglut

# The freeglut tarball, once: its name, URI and SHA-256 from the Sources index.
fetch_freeglut() {
  local apt=$glut/apt f uris line uri name hash
  rm -rf "$apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/archives/partial"
  # deb-src twins of the machine's own entries: deb822 files and one-line lists.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -nE 's/^deb(\s)/deb-src\1/p' "$f" >>"$apt/sources.list.d/machine.list"
  done
  local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache::Archives=$apt/archives" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" -qq update >"$apt/update.log" 2>&1 ||
    { cat "$apt/update.log" >&2; echo "win: apt could not read the release's Sources index" >&2; return 1; }
  uris=$(apt-get "${opts[@]}" -qq source --print-uris freeglut 2>/dev/null)
  line=$(echo "$uris" | grep -E "^'[^']*/freeglut_[^' ]*\.orig\.tar\.[a-z0-9]+' " | head -n 1)
  [ -n "$line" ] || { echo "win: the Sources index names no freeglut tarball: $uris" >&2; return 1; }
  uri=$(echo "$line" | awk '{ print $1 }' | tr -d "'")
  name=$(echo "$line" | awk '{ print $2 }')
  hash=$(echo "$line" | grep -oE 'SHA256:[0-9a-f]{64}' | cut -d: -f2)
  [ -n "$hash" ] || { echo "win: the Sources index gives no SHA-256 for $name" >&2; return 1; }
  echo "win: fetching $name (SHA-256 $hash, from the Sources index)"
  rm -f "$glut/$name"
  /usr/lib/apt/apt-helper "${opts[@]}" download-file "$uri" "$glut/$name" "SHA256:$hash" >"$apt/download.log" 2>&1 ||
    { cat "$apt/download.log" >&2; echo "win: could not fetch $uri" >&2; return 1; }
  echo "$hash  $glut/$name" | sha256sum -c --quiet - ||
    { echo "win: $name does not match the SHA-256 of the Sources index" >&2; rm -f "$glut/$name"; return 1; }
  echo "$name $hash" >"$glut/tarball"
}

# freeglut, static, installed into $glut/prefix; once per tarball.
build_freeglut() {
  local name hash
  read -r name hash <"$glut/tarball"
  if [ -f "$glut/prefix/built" ] && [ "$(cat "$glut/prefix/built")" = "$name $hash" ]; then
    return 0
  fi
  echo "$hash  $glut/$name" | sha256sum -c --quiet - ||
    { echo "win: $name does not match the SHA-256 of the Sources index" >&2; return 1; }
  rm -rf "$glut/src" "$glut/build" "$glut/prefix"
  mkdir -p "$glut/src"
  tar -xf "$glut/$name" -C "$glut/src" --strip-components=1
  # CMake 4 refuses freeglut's cmake_minimum_required(3.0.0) without a floor of 3.5.
  cmake -S "$glut/src" -B "$glut/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_POLICY_VERSION_MINIMUM=3.5 -DCMAKE_INSTALL_PREFIX="$glut/prefix" \
    -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_DEMOS=OFF \
    -DFREEGLUT_REPLACE_GLUT=OFF >"$glut/configure.log" 2>&1 ||
    { tail -n 30 "$glut/configure.log" >&2; return 1; }
  cmake --build "$glut/build" -j "$jobs" >"$glut/build.log" 2>&1 && cmake --install "$glut/build" >>"$glut/build.log" 2>&1 ||
    { tail -n 30 "$glut/build.log" >&2; return 1; }
  echo "$name $hash" >"$glut/prefix/built"
}

mkdir -p "$glut"
[ -f "$glut/tarball" ] && [ -f "$glut/$(cut -d' ' -f1 "$glut/tarball")" ] || fetch_freeglut
build_freeglut

cmake -S "$top/src/win" -B "$build/varnet" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DVARNET_FREEGLUT="$glut/prefix" >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build/varnet" -j "$jobs" >"$build/build.log" 2>&1 ||
  { grep -E -m 20 'error|Error|undefined reference' "$build/build.log" >&2; echo "win: the build failed (whole log: $build/build.log)" >&2; exit 1; }
exe=$dist/varnet.exe
cp "$build/varnet/varnet.exe" "$exe"
"$top/tests/win/pe_check.sh" "$exe"
/usr/bin/python3 "$top/tests/win/resources_check.py" "$exe" "$top"
echo "win: $exe, $(wc -c <"$exe") bytes; it needs no DLL beyond Windows' own"
scr=$dist/varnet.scr
cp "$build/varnet/varnet.scr" "$scr"
"$top/tests/win/pe_check.sh" "$scr"
/usr/bin/python3 "$top/tests/win/resources_check.py" "$scr" "$top"
echo "win: $scr, $(wc -c <"$scr") bytes: the screen saver"

# What a Windows user takes: the README and the licence as text files with
# Windows' line ends, beside the program and the screen saver in a zip, and
# an MSI installer made with wixl that puts them under Program Files with a
# Start-menu entry, and the screen saver in System32, where Windows lists it.
version=$(cat "$build/varnet/version.txt")
name=varnet-$version-windows-x86_64
stage=$build/stage/varnet-$version
rm -rf "$build/stage"
mkdir -p "$stage"
cp "$exe" "$stage/varnet.exe"
cp "$scr" "$stage/varnet.scr"
sed 's/\r*$/\r/' "$top/src/win/README.txt" >"$stage/README.txt"
sed 's/\r*$/\r/' "$top/LICENSE" >"$stage/LICENSE.txt"
rm -f "$dist/$name.zip"
(cd "$build/stage" && zip -q -X -r "$dist/$name.zip" "varnet-$version")
"$top/tests/win/zip_check.sh" "$dist/$name.zip" "$exe" "$version"
echo "win: $dist/$name.zip, $(wc -c <"$dist/$name.zip") bytes: varnet.exe, varnet.scr, README.txt and LICENSE.txt in varnet-$version"
rm -f "$dist/$name.msi"
# wixl takes the files' names relative to the package source's folder.
cp "$top/src/win/varnet.wxs" "$build/varnet/varnet.ico" "$build/stage/"
# The installer's codes: the product code follows the version (a newer version
# is another product, which the upgrade code ties to this one), the package code
# the package's content, so that the same files give the same package. wixl draws
# a package code at random, so msibuild sets it afterwards. Where
# SOURCE_DATE_EPOCH is set (make release), the files, the package's times and
# its cabinet's are that time, under faketime, since wixl reads the clock.
uuid_of() { /usr/bin/python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.NAMESPACE_URL, sys.argv[1])).upper())' "$1"; }
product=$(uuid_of "https://example.org/varnet/windows/product/$version")
content=$(cd "$build/stage" && cat "varnet-$version/varnet.exe" "varnet-$version/varnet.scr" "varnet-$version/README.txt" \
  "varnet-$version/LICENSE.txt" varnet.ico varnet.wxs | sha256sum | cut -c1-64)
package=$(uuid_of "https://example.org/varnet/windows/package/$version/$content")
at_release_time() {
  # The clock stands still at that time (no @), so that no second passes in the build.
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    TZ=UTC faketime -f "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" "$@"
  else
    "$@"
  fi
}
[ -z "${SOURCE_DATE_EPOCH:-}" ] || touch -d "@$SOURCE_DATE_EPOCH" "$stage"/* "$build/stage/varnet.ico"
(cd "$build/stage" && at_release_time wixl -a x64 -D "Version=$version" -D "ProductCode=$product" \
  -D "Exe=varnet-$version/varnet.exe" -D "Saver=varnet-$version/varnet.scr" -D "Readme=varnet-$version/README.txt" \
  -D "License=varnet-$version/LICENSE.txt" -D Icon=varnet.ico -o "$dist/$name.msi" varnet.wxs)
at_release_time msibuild "$dist/$name.msi" -s "varnet $version, a cloud of sheets falling, aligning and sweeping" \
  "The varnet developers" "x64;1033" "{$package}"
echo "win: $dist/$name.msi, $(wc -c <"$dist/$name.msi") bytes: the installer (msiexec /i, /qn for a silent one)"
