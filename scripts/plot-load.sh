#!/usr/bin/env bash
# Draws DOCS/load-control.png: the active count and the frame time over the
# first 20 seconds of the program on a real window, each under an X server of
# its own, once with light load and once with 20 us of busy work added to each
# display for every sheet it draws.
#   scripts/plot-load.sh BUILD DOCS
# BUILD is a configured build directory (the load test program is built in it
# if it is not yet).
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD DOCS" >&2
  exit 2
fi
build=$1
docs=$2
top=$(cd "$(dirname "$0")/.." && pwd)
prog=$build/tests/load/load_tests
seconds=20
cost_us=20

cmake --build "$build" --target load_tests >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$top/tests/support/with-xvfb.sh" "$prog" --record "$work/light.dat" --seconds "$seconds"
"$top/tests/support/with-xvfb.sh" "$prog" --record "$work/heavy.dat" --seconds "$seconds" --cost-us "$cost_us"

gnuplot <<EOF
set encoding utf8
set terminal pngcairo size 1200,900 font "DejaVu Sans,12" noenhanced
set output "$work/load-control.png"
set multiplot layout 2,1 title "varnet load control: the first $seconds s on a real window" font ",15"
set xrange [0:$seconds]
set grid lc rgb "#dddddd"
set key box opaque

set title "sheets animated and drawn"
set key at graph 0.98, graph 0.5 right top
set ylabel "active count"
set yrange [0:2200]
set ytics (128, 512, 1024, 1536, 2048)
plot "$work/light.dat" using 1:2 with lines lw 2 lc rgb "#1f77b4" title "light load, default window", \
     "$work/heavy.dat" using 1:2 with lines lw 2 lc rgb "#d62728" title "$cost_us µs busy work per drawn sheet", \
     128 with lines dt 2 lw 1 lc rgb "#555555" title "count limits 128 and 2048", \
     2048 with lines dt 2 lw 1 lc rgb "#555555" notitle

set title "frame time: the rule leaves the count alone from 27 to 35 ms"
set key default
set key box opaque top right
set ylabel "frame time (ms)"
set xlabel "seconds since start"
set yrange [0:50]
set ytics 0,5,50
set object 1 rectangle from graph 0, first 27 to graph 1, first 35 fillcolor rgb "#c8e6c9" fillstyle solid 0.6 noborder behind
plot "$work/light.dat" using 1:3 with lines lw 1 lc rgb "#1f77b4" title "light load, default window", \
     "$work/heavy.dat" using 1:3 with lines lw 1 lc rgb "#d62728" title "$cost_us µs busy work per drawn sheet", \
     31 with lines dt 2 lw 1 lc rgb "#2e7d32" title "target 31 ms (band 27..35 ms shaded)"
unset multiplot
EOF

mkdir -p "$docs"
mv "$work/load-control.png" "$docs/load-control.png"
echo "wrote $docs/load-control.png"
