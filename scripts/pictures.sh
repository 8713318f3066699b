#!/usr/bin/env bash
# Watches varnet without a display: runs it under an X server of its own and
# saves a screenshot every few seconds into the given folder.
#   scripts/pictures.sh PROGRAM FOLDER [SHOTS] [SECONDS_BETWEEN]
set -eu
program=$1
folder=$2
shots=${3:-6}
gap=${4:-4}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$folder"
export program folder shots gap
"$here/../tests/support/with-xvfb.sh" bash -c '
  "$program" -geometry 640x480+0+0 &
  pid=$!
  for n in $(seq "$shots"); do
    sleep "$gap"
    xwd -root -silent | convert xwd:- -crop 640x480+0+0 +repage "$folder/varnet-$n.png"
    echo "$folder/varnet-$n.png"
  done
  kill "$pid"
'
