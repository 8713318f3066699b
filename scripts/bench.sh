#!/usr/bin/env bash
# Runs the benchmarks in a real window on an X server of their own, keeps the
# run's JSON and prints its figures as a Markdown table headed by the machine.
#   scripts/bench.sh BUILD DOCS [Google Benchmark flags...]
# BUILD is a built tree (BUILD/tools/bench/varnet_bench); DOCS receives
# bench.json, the last run's results. The flags go to the benchmark program
# as given (--benchmark_filter=..., --benchmark_repetitions=..., ...). The
# status is the program's: it fails when a benchmark misses its limit, after
# the table is printed. Then, where BUILD/web/varnet-bench.html is built,
# the page's own work per frame beside the desktop's (tools/bench/web_bench.py,
# into DOCS/bench-web.json). Then the Windows program's own work per frame
# under Wine beside the native one's (tools/bench/win_bench.py, into
# DOCS/bench-win.json), where Wine is installed and BUILD/win holds the
# Windows frame bench; otherwise one line says why not. Last,
# scripts/plot-load.sh BUILD DOCS runs where it exists.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD DOCS [Google Benchmark flags...]" >&2
  exit 2
fi
build=$1
docs=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/tools/bench/varnet_bench
if [ ! -x "$bench" ]; then
  echo "no benchmark program at $bench (configure with -DVARNET_BENCH=ON and build)" >&2
  exit 1
fi
mkdir -p "$docs"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Our output flags come last, so the JSON file is written whatever was given.
status=0
"$here/../tests/support/with-xvfb.sh" "$bench" "$@" --benchmark_out="$out" --benchmark_out_format=json || status=$?
if [ ! -s "$out" ] || ! jq -e 'has("benchmarks")' "$out" >/dev/null 2>&1; then
  echo "the benchmark program left no results (status $status)" >&2
  exit $((status == 0 ? 1 : status))
fi
cat "$out" >"$docs/bench.json"

cores=$(nproc)
cpu=$(grep -m1 -E '^(model name|Hardware|Processor|cpu model)' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
renderer=$(jq -r '.context.gl_renderer // "unknown"' "$out")
window=$(jq -r '.context.window // "unknown"' "$out")

echo
echo "Measured on ${cores} cores, ${cpu:-unknown CPU}, GL renderer ${renderer}, window ${window}, $(jq -r '.context.date' "$out" | cut -c1-10)."
echo
echo "| Benchmark | Time (µs) | CPU (µs) | Limit (µs) | Heap allocations per iteration |"
echo "|---|--:|--:|--:|--:|"
# With repetitions the median of each benchmark stands for it; without, its one
# run. The limits are checked on the CPU time, or on the time of the call alone
# where a benchmark times its calls by hand (the end calls, whose CPU time also
# holds the restore between calls).
jq -r '
  (.benchmarks | map(select(.run_type == "aggregate" and .aggregate_name == "median"))) as $median
  | (if ($median | length) > 0 then $median else (.benchmarks | map(select(.run_type == "iteration"))) end)
  | .[]
  | [(.run_name | sub("/(real|manual)_time$"; "")),
     (if .error_occurred then "error" else (.real_time | tostring) end),
     (.time_unit // "us"), ((.limit_us // "") | tostring), ((.allocs // "") | tostring),
     (.error_message // ""), ((.cpu_time // 0) | tostring)]
  | @tsv' "$out" |
  awk -F'\t' '
    function micros(v, unit) {
      if (unit == "ns") return v / 1000
      if (unit == "ms") return v * 1000
      if (unit == "s") return v * 1000000
      return v
    }
    function fmt(v) { return v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) : v >= 1 ? sprintf("%.2f", v) : sprintf("%.3f", v) }
    {
      time = $2 == "error" ? "error: " $6 : fmt(micros($2 + 0, $3))
      cpu = $2 == "error" ? "" : fmt(micros($7 + 0, $3))
      limit = $4 == "" ? "" : fmt($4 + 0)
      allocs = $5 == "" ? "" : ($5 + 0 == int($5 + 0) ? sprintf("%d", $5) : sprintf("%.2f", $5))
      printf "| `%s` | %s | %s | %s | %s |\n", $1, time, cpu, limit, allocs
    }'

# The program's own work in the browser beside the desktop's, where the
# benchmark's page is built (make bench builds it).
page=$build/web/varnet-bench.html
if [ -f "$page" ]; then
  echo
  web=0
  "$here/../tools/bench/web_bench.py" "$bench" "$page" "$here/../tests/support/with-xvfb.sh" "$docs/bench-web.json" || web=$?
  [ "$status" -ne 0 ] || status=$web
fi

# The Windows program's own work under Wine beside the native program's,
# where there is a Wine (a release whose archive has none has no Wine test
# either) and the Windows build has the frame bench (make bench builds it
# where make win or make test built BUILD/win).
winbench=$build/win/varnet/varnet_frame_bench.exe
echo
if ! command -v wine >/dev/null 2>&1; then
  echo "Windows under Wine: skipped, no Wine on this machine"
elif [ ! -f "$winbench" ]; then
  echo "Windows under Wine: skipped, no Windows frame bench at $winbench (make win BUILD=$build, then make bench)"
else
  win=0
  "$here/../tools/bench/win_bench.py" "$bench" "$winbench" "$here/../tests/support/with-xvfb.sh" \
    "$here/../tests/win/wine.sh" "$docs/bench-win.json" || win=$?
  [ "$status" -ne 0 ] || status=$win
fi

if [ -f "$here/plot-load.sh" ]; then
  plot=0
  bash "$here/plot-load.sh" "$build" "$docs" || plot=$?
  [ "$status" -ne 0 ] || status=$plot
fi
exit "$status"
