#!/usr/bin/env bash
# Builds the page, varnet in one self-contained HTML file, with Debian's
# Emscripten and puts it at DIST_FOLDER/varnet.html; with --open it is then
# opened in the desktop's browser where there is a desktop, and otherwise
# said where it is.
#   scripts/web.sh [--open] BUILD_FOLDER DIST_FOLDER
set -eu
open=0
if [ "${1:-}" = --open ]; then
  open=1
  shift
fi
if [ $# -ne 2 ]; then
  echo "usage: $0 [--open] BUILD_FOLDER DIST_FOLDER" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
dist=$2
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

mkdir -p "$build"
emcmake cmake -S "$top/src/web" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target varnet_page_html
mkdir -p "$dist"
page="$dist/varnet.html"
cp "$build/varnet.html" "$page"

bytes=$(wc -c <"$page")
compressed=$(gzip -9 -c "$page" | wc -c)
echo "web: $page, $bytes bytes ($compressed compressed with gzip -9); it needs nothing else, from disk or from any web server"
[ "$open" = 1 ] || exit 0
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && command -v xdg-open >/dev/null 2>&1; then
  echo "web: opening it in the desktop's browser"
  xdg-open "$page" >/dev/null 2>&1 &
else
  echo "web: open it in a browser: file://$(cd "$dist" && pwd)/varnet.html"
fi
