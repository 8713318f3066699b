#!/usr/bin/env bash
# Builds the page, varnet in one self-contained HTML file, with Debian's
# Emscripten, puts it at dist/web/varnet.html and opens it in the desktop's
# browser where there is a desktop; otherwise says where it is.
#   scripts/web.sh BUILD_FOLDER DIST_FOLDER
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_FOLDER DIST_FOLDER" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
dist=$2
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# Emscripten 3.1.6 run by a Node.js other than Debian's finds its own
# modules only through NODE_PATH; with Debian's it does no harm.
export NODE_PATH=/usr/share/nodejs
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
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && command -v xdg-open >/dev/null 2>&1; then
  echo "web: opening it in the desktop's browser"
  xdg-open "$page" >/dev/null 2>&1 &
else
  echo "web: open it in a browser: file://$(cd "$dist" && pwd)/varnet.html"
fi
