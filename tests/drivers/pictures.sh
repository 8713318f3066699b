#!/usr/bin/env bash
# The picture program on zink over lavapipe draws its six frames (the first
# and one inside each phase) byte for byte as on llvmpipe: both runs side by
# side, each under an X server of its own, at the picture test's 320 x 240.
# zink presents from a thread of its own unless GALLIUM_THREAD=0, and then
# the window read back right after glFinish still holds the frame before.
#   pictures.sh WITH_XVFB PICTURES_PROGRAM
set -u
xvfb=$1 program=$2
SIZE=320x240
FRAMES="first-frame phase-1-fall phase-2-align phase-3-hold phase-4-sweep phase-5-cross-fade"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! ls /usr/share/vulkan/icd.d/lvp_icd* >/dev/null 2>&1; then
  if [ "$(dpkg-query -W -f '${db:Status-Status}' mesa-vulkan-drivers 2>/dev/null)" = installed ]; then
    echo "SKIP: this release's mesa-vulkan-drivers has no lavapipe: no zink pictures here"
    exit 77
  fi
  echo "FAIL: mesa-vulkan-drivers is not installed (lavapipe, the Vulkan driver zink draws through)" >&2
  exit 1
fi
# From Mesa 25 on (measured on 25 and 26), zink presents after glFinish has
# returned even with GALLIUM_THREAD=0: the picture program reads back the
# frame before (its probe fails, or a frame is another's), and lavapipe
# covers a few edge pixels otherwise than llvmpipe. Measured equal on 22.3.
mesa=$(dpkg-query -W -f '${Version}' mesa-vulkan-drivers)
upstream=${mesa#*:}
if [ "${upstream%%.*}" -ge 25 ] 2>/dev/null; then
  echo "SKIP: this release's zink (Mesa $mesa) presents after glFinish returns: no zink pictures here"
  exit 77
fi
mkdir -m 700 "$work/runtime"

SECONDS=0
"$xvfb" "$program" --geometry "$SIZE" "$work/llvmpipe" >"$work/llvmpipe.log" 2>&1 &
llvmpipe=$!
env MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_THREAD=0 XDG_RUNTIME_DIR="$work/runtime" \
  "$xvfb" "$program" --geometry "$SIZE" "$work/zink" >"$work/zink.log" 2>&1 &
zink=$!
wait "$llvmpipe" || fail "the picture program on llvmpipe ended with $?: $(cat "$work/llvmpipe.log")"
wait "$zink" || fail "the picture program on zink ended with $?: $(cat "$work/zink.log")"
echo "both runs took ${SECONDS} s"
if [ "$failures" -eq 0 ]; then
  for f in $FRAMES; do
    if cmp -s "$work/llvmpipe/$f.png" "$work/zink/$f.png"; then
      echo "$f.png: the same bytes on zink as on llvmpipe"
    else
      fail "$f.png differs between zink and llvmpipe ($(cmp "$work/llvmpipe/$f.png" "$work/zink/$f.png" 2>&1))"
    fi
  done
fi
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
