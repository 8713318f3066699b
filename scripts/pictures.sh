#!/usr/bin/env bash
# Makes the pictures of varnet: builds the picture program, runs it under an
# X server of its own on a scripted clock (every frame 10 ms, the same frames
# in every run) and writes the frames, the contact sheet and the animated
# preview into the given folder. A second run in a 1024x768 window gives the
# icons, so that the largest one is cut from the frame at its own size; they
# go into data/icons.
#   scripts/pictures.sh BUILD_FOLDER PICTURE_FOLDER
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_FOLDER PICTURE_FOLDER" >&2
  exit 2
fi
build=$1
folder=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

cmake --build "$build" --target varnet_pictures
program=$build/tools/pictures/varnet_pictures
xvfb=$root/tests/support/with-xvfb.sh
"$xvfb" "$program" "$folder"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$xvfb" "$program" --icons --geometry 1024x768 "$work"
# The icon theme wants one file name in a folder per size.
for size in 48 64 128 256; do
  icons="$root/data/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$icons"
  cp "$work/icon-$size.png" "$icons/varnet.png"
  echo "$icons/varnet.png"
done
