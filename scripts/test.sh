#!/usr/bin/env bash
# Every test of varnet: the normal build's, the same again in a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, the portable part built five
# more ways (scripts/cross.sh), and the timing tests of both builds.
#   scripts/test.sh BUILD OPTIONS...   builds into BUILD, BUILD/sanitize and BUILD/cross, $JOBS
#                                      jobs at a time, both builds configured with the CMake OPTIONS
#
# The run is ordered so that the processors never wait on the wall clock:
#   1. the normal build;
#   2. then its tests, the Windows program's tests under Wine (label win),
#      and the sanitized build's tests;
#   3. the timing tests (label `timing`: the load control, the hostile clock,
#      the benchmarks' limits, the resize storm, the screen savers' bounds on
#      time), in lanes of a few processors each, one case at a time in each
#      lane (timing_tests, below): with 8 jobs or more both builds' cases
#      last, in as many lanes as the processors make; with fewer, in one
#      lane, the normal build's right after its other tests and the
#      sanitized build's last.
#   Meanwhile the sanitized build, and beside it the portable part (five more
#   builds and their tests, compared at the end with the fingerprints that the
#   normal build's tests write), are made from the normal build's end on, at
#   idle priority (chrt --idle, SCHED_IDLE): they run only on a processor
#   that no other process wants, and give way at once to any test's process,
#   so they take what the tests leave while they wait on windows and browsers.
#   The Windows program (scripts/win.sh, into dist/win, its files checked) is
#   built at idle priority beside them.
# Each step's output is in BUILD/steps/NAME.log; a test step also shows its
# failures as it goes. At the end every step's time is listed, and the chain
# of steps that fixed the whole run's length. Any failure fails the run, after
# every step that can still run has run.
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD OPTIONS..." >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
sanitize=$build/sanitize
steps=$build/steps
rm -rf "$steps"
mkdir -p "$steps"
shift
everything="$*"

start=$(date +%s%N)
now() { echo $(( ($(date +%s%N) - start) / 1000000 )); }  # ms since the run began

# step NAME AFTER COMMAND...: runs COMMAND with its output in NAME's log, and
# notes when it started and ended (ms), its status, and AFTER, the steps it
# waited for; with show=1 the output is on the terminal too. A step that
# waited for a build that failed is not run; one written ~NAME in AFTER was
# waited for but is not needed.
step() {
  local name=$1 after=$2 begin status
  shift 2
  for a in ${after//,/ }; do
    if [[ $a == *build ]] && [ -e "$steps/$a.failed" ]; then
      echo "test: $name not run: $a failed" | tee "$steps/$name.log"
      touch "$steps/$name.failed"
      return 1
    fi
  done
  begin=$(now)
  local begin_ns pressure
  begin_ns=$(date +%s%N)
  pressure=$(cpu_pressure)
  local TIMEFORMAT='%U %S'  # the processor time of the step and all it started
  if [ "${show:-}" = 1 ]; then
    { time { "$@" 2>&1 | tee -a "$steps/$name.log"; status=${PIPESTATUS[0]}; }; } 2>"$steps/$name.cpu"
  else
    { time { "$@" >>"$steps/$name.log" 2>&1; status=$?; }; } 2>"$steps/$name.cpu"
  fi
  after=${after//\~/}
  echo "$name ${after:--} $begin $(now) $status $(awk '{ print $1 + $2 }' "$steps/$name.cpu")" \
    "$(starved_share "$begin_ns" "$pressure")" >>"$steps/times"
  [ "$status" -eq 0 ] || touch "$steps/$name.failed"
  return "$status"
}

configure_and_build() {  # DIR OPTIONS...: configures DIR with OPTIONS and builds it
  local dir=$1
  shift
  # shellcheck disable=SC2068
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNET_WERROR=ON $@ && cmake --build "$dir" -j "$jobs"
}
# ctest on DIR with ARGS (the sanitizers' options are the sanitized programs'
# own). Under the sanitizers, a report that a test printed while passing (its
# output is all in ctest's log) fails the step too; and a case that skipped for want of what make test
# installs or builds (a file of make win's, the multi-monitor X server) fails it.
# What a sanitizer prints for a fault it found, and the line of a case that
# skipped for want of what make test installs or builds: looked for in
# ctest's log and in the lanes' JUnit files alike.
kSanitizerReport='runtime error:|ERROR: (Address|Leak)Sanitizer'
kSkippedForWant='skipped, no '
run_tests() {
  local dir=$1 status log begin pressure share failed
  shift
  log=$dir/Testing/Temporary/LastTest.log
  begin=$(date +%s%N)
  pressure=$(cpu_pressure)
  ctest --test-dir "$dir" --output-on-failure "$@"
  status=$?
  share=$(starved_share "$begin" "$pressure")
  if [ "$dir" = "$sanitize" ] && grep -qE "$kSanitizerReport" "$log"; then
    cp "$log" "$steps/sanitizer-reports.log"
    echo "sanitizer reports in $steps/sanitizer-reports.log" >&2
    return 1
  fi
  if grep -q "^$kSkippedForWant" "$log"; then
    grep "^$kSkippedForWant" "$log" >&2
    echo "test: a case was skipped for want of what make test installs or builds" >&2
    return 1
  fi
  # A run on a starved machine: its failed cases again, each alone in a lane
  # under starved.py, which judges each by its own measurements.
  if [ "$status" -ne 0 ] && [ -n "$share" ] && [ "$share" -ge "$kStarvedRun" ] &&
    failed=$(sed -n 's/^[0-9]*://p' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null) && [ -n "$failed" ]; then
    echo "test: the machine was starved: for $share% of this run some process waited for a processor" \
      "(starved from $kStarvedRun%); its $(echo "$failed" | wc -l) failed case(s) run again, each alone in a lane"
    local tag=rerun-$BASHPID
    echo "$failed" | sed "s|^|$dir |" >"$steps/$tag.queue"
    lanes $(($(run_cpus | wc -l) / kLaneCpus)) "$steps/$tag.queue" "$tag" && status=0
  fi
  return "$status"
}

# cpu_pressure: the kernel's count of the time, in microseconds, in which
# some process waited for a processor (/proc/pressure/cpu); empty where the
# kernel keeps none.
cpu_pressure() { awk '/^some / { sub("total=", "", $5); print $5 }' /proc/pressure/cpu 2>/dev/null; }
# starved_share BEGIN PRESSURE: the percentage of the time since BEGIN (ns)
# in which some process waited for a processor, from cpu_pressure's PRESSURE
# then; empty without the count.
starved_share() {
  local now
  now=$(cpu_pressure)
  [ -n "$2" ] && [ -n "$now" ] || return 0
  echo $(((now - $2) * 100000 / ($(date +%s%N) - $1 + 1)))
}
# A run of many cases side by side counts as starved, and its failed cases
# are run again, where some process waited for a processor for this
# percentage of it or more: make test alone on 15 processors waits so for
# 60% to 78% of its steps of many cases (llvmpipe's threads are as many as
# the processors, in every window), three of them at once for 81% to 96%.
kStarvedRun=80

# The timing tests run in lanes: each lane is a few processors of the run's
# own (taskset), on which one timing case runs at a time, as on a small
# machine of its own (the cases hold on 2 processors); a lane takes the next
# case from a queue that both builds' cases share, the longest known first.
# Each case runs under tests/support/starved.py, which runs it again, at
# most twice, where it failed while its processes waited for a processor
# much of the time, and says so. Each case's output is its own JUnit file,
# so that the checks of run_tests read the passing cases' output too.
kLaneCpus=3
# The cases that take longest, begun first so that no lane ends long after
# the others.
kLongFirst='^(StormTest\.AWindow|load_heavy|clock_window|wayland_sway_move|wayland_sway_load|StormTest\.Five)'
# run_cpus: the processors this run may use, one a line.
run_cpus() {
  awk '/^Cpus_allowed_list:/ {
    n = split($2, ranges, ",")
    for (i = 1; i <= n; i++) { m = split(ranges[i], b, "-"); for (c = b[1]; c <= b[m]; c++) print c }
  }' /proc/self/status
}
# pop QUEUE: its first line, taken out of it (empty once it is empty).
pop() {
  local fd line
  exec {fd}>>"$1.lock"
  flock "$fd"
  line=$(head -n 1 "$1")
  [ -z "$line" ] || sed -i 1d "$1"
  exec {fd}>&-
  echo "$line"
}
# lane TAG N CPUS QUEUE: runs the queue's cases one at a time on the
# processors CPUS; its output goes to TAG-lane-N.log, each case's own to a
# JUnit file in TAG-junit.
lane() {
  local tag=$1 n=$2 cpus=$3 queue=$4 dir name status=0 k=0 line
  while line=$(pop "$queue"); [ -n "$line" ]; do
    dir=${line%% *}
    name=${line#* }
    k=$((k + 1))
    taskset -c "$cpus" /usr/bin/python3 "$top/tests/support/starved.py" "$name" -- \
      ctest --test-dir "$dir" --output-on-failure -R "^$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|/]/\\&/g')\$" \
      --output-junit "$steps/$tag-junit/$([ "$dir" = "$sanitize" ] && echo sanitize || echo normal)-$n-$k.xml" \
      --test-output-size-passed 10000000 || status=1
  done >"$steps/$tag-lane-$n.log" 2>&1
  return "$status"
}
# lanes LANES QUEUE TAG: the queue's cases ("DIR NAME" a line) in LANES
# lanes; their output on stdout, and a failure where a case failed, the
# sanitizers reported, or a case was skipped for want of what make test
# installs.
lanes() {
  local count=$1 queue=$2 tag=$3 cpus per i status=0 pids=()
  rm -rf "$steps/$tag-junit" "$steps/$tag"-lane-*.log
  mkdir -p "$steps/$tag-junit"
  local cases
  cases=$(wc -l <"$queue") && [ "$cases" -gt 0 ] || { echo "test: no cases to run in $queue" >&2; return 1; }
  echo "test: $cases case(s) in $count lane(s)"
  mapfile -t cpus < <(run_cpus)
  per=$((${#cpus[@]} / count))
  for ((i = 0; i < count; i++)); do
    lane "$tag" "$i" "$(IFS=,; echo "${cpus[*]:i*per:per}")" "$queue" &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || status=1; done
  cat "$steps/$tag"-lane-*.log
  if [ "$(ls "$steps/$tag-junit" | wc -l)" -ne "$cases" ]; then
    echo "test: of $cases case(s), $(ls "$steps/$tag-junit" | wc -l) ran to their end" >&2
    status=1
  fi
  if grep -lE "$kSanitizerReport" "$steps/$tag-junit"/sanitize-*.xml 2>/dev/null >&2; then
    echo "test: sanitizer reports in the output of the cases above (their files in $steps/$tag-junit)" >&2
    status=1
  fi
  if grep -hE "(^|<system-out>)$kSkippedForWant" "$steps/$tag-junit"/*.xml >&2; then
    echo "test: a case was skipped for want of what make test installs or builds" >&2
    status=1
  fi
  return "$status"
}
# timing_tests LANES DIR...: the timing tests of the builds DIR in LANES lanes.
timing_tests() {
  local count=$1 dir
  shift
  for dir in "$@"; do
    ctest --test-dir "$dir" -N -L timing | sed -n "s|^ *Test *#[0-9]*: |$dir |p"
  done | awk -v long="$kLongFirst" '{ name = $0; sub(/^[^ ]* /, "", name); print (name ~ long ? 0 : 1), $0 }' |
    sort -s -k1,1n | cut -d' ' -f2- >"$steps/timing.queue"
  lanes "$count" "$steps/timing.queue" timing
}
# A step at idle priority: its processes and all they start take only what
# the rest leave of the processors.
idle() { chrt --idle --pid 0 "$BASHPID"; }
# A build that a test step waits for, from the normal build's end on. With 8
# jobs or more no timing test runs beside it, and it takes the processors
# before the idle steps do: a batch process at the lowest niceness, which a
# test's process still gets a processor before (at 1024 against its 15 of the
# kernel's weights) but an idle one never does. With fewer jobs the timing
# tests run beside it, and it is idle too.
wanted() {
  if [ "$jobs" -ge 8 ]; then
    chrt --batch --pid 0 "$BASHPID" && renice -n 19 -p "$BASHPID" >/dev/null
  else
    idle
  fi
}

echo "test: building $build ($jobs jobs); each step's output is in $steps"
if ! step build "" configure_and_build "$build" "$everything"; then
  tail -n 40 "$steps/build.log" >&2
  echo "test: FAILED: build (whole log: $steps/build.log)" >&2
  exit 1
fi

# The steps begun as soon as the normal build is through: the sanitized
# build, which its tests wait for, and beneath it the portable part, which
# builds and runs its tests at once and then waits for the fingerprints that
# the normal build's tests write, to compare its builds with them.
(
  idle
  step cross build env JOBS="$jobs" VARNET_REFERENCE_READY="$steps/tests.ended" VARNET_REFERENCE_RUN=$$ \
    "$top/scripts/cross.sh" "$build/cross" "$build/tests/fingerprint"
) &
cross_step=$!
(
  wanted
  step sanitize-build build configure_and_build "$sanitize" "$everything -DVARNET_SANITIZE=ON"
  touch "$steps/sanitize-build.ended"
) &
idle_steps=$!
# The Windows program (scripts/win.sh, into dist/win as make win), beneath
# the tests as the sanitized build is; its tests under Wine wait for it.
(
  wanted
  step win-build build env JOBS="$jobs" "$top/scripts/win.sh" "$build/win" "$top/dist/win"
  touch "$steps/win-build.ended"
) &
win_build=$!
# Waits until the idle step NAME is through.
ended() { until [ -e "$steps/$1.ended" ] || ! kill -0 "$idle_steps" 2>/dev/null; do sleep 0.2; done; }

echo "test: the normal build's tests; the sanitized build is made meanwhile at idle priority, then the portable part"
show=1 step tests build run_tests "$build" -j "$jobs" -LE 'timing|win'
touch "$steps/tests.ended"
# The Windows program's tests under Wine (label win), once it is built and
# its files checked; its clock's test runs with the timing tests. Where this release's archive has no Wine (scripts/deps.sh
# installs it wherever there is one), they are not made, and this says so.
wait "$win_build"
wine_tests() {
  if command -v wine >/dev/null 2>&1; then
    echo "test: the Windows program's tests under Wine"
    step win-tests tests,win-build run_tests "$build" -j "$jobs" -L win -LE timing
  else
    echo "test: the Windows program's tests under Wine skipped: this release's archive has no package wine" \
      "(apt-cache policy wine: no candidate); make win's build and its checks of the files ran"
  fi
}
if [ "$jobs" -ge 8 ]; then
  # The Wine tests alone: beside the sanitized build's tests, on a machine
  # made busier so, Wine ended some programs with SIGKILL as they exited.
  show=1 wine_tests
  ended sanitize-build
  echo "test: the sanitized build's tests"
  show=1 step sanitize-tests sanitize-build,tests,win-tests run_tests "$sanitize" -j "$jobs" -LE timing
  echo "test: the timing tests of both builds, in lanes of $kLaneCpus processors; beside them only the portable part, at idle priority"
  show=1 step timing sanitize-tests timing_tests $(($(run_cpus | wc -l) / kLaneCpus)) "$build" "$sanitize"
else
  show=1 wine_tests
  # On a few processors the normal build's timing tests come first, while the
  # sanitized build is still being made beneath them at idle priority.
  echo "test: the normal build's timing tests; beside them only the idle builds"
  show=1 step timing tests timing_tests 1 "$build"
  ended sanitize-build
  echo "test: the sanitized build's tests"
  show=1 step sanitize-tests sanitize-build,timing run_tests "$sanitize" -j "$jobs" -LE timing
  echo "test: the sanitized build's timing tests; beside them only the portable part, at idle priority"
  show=1 step sanitize-timing sanitize-tests timing_tests 1 "$sanitize"
fi
wait "$idle_steps" "$cross_step"
grep -E '^cross: ' "$steps/cross.log" | grep -v '^cross: [a-z0-9]*: |'

# Every step's time, the share of it in which some process of the machine
# waited for a processor (waited), and the chain that fixed the whole: from
# the step that ended last, back through the step each waited for that ended
# last.
echo
echo "test: step              began    ended     took   processor  waited  status"
sort -k3 -n "$steps/times" | awk '{ printf "test: %-16s %6.1f s %6.1f s %6.1f s %7.0f s  %5s  %s\n", $1, $3/1000, $4/1000, ($4-$3)/1000, $6, ($7 == "" ? "-" : $7 "%"), ($5 == 0 ? "passed" : "FAILED") }'
awk '
  { after[$1] = $2; began[$1] = $3; ended[$1] = $4; if ($4 >= last) { last = $4; tail = $1 } }
  END {
    path = ""
    for (s = tail; s != ""; ) {
      path = s " " sprintf("%.0f", (ended[s] - began[s]) / 1000) " s" (path == "" ? "" : " -> " path)
      n = split(after[s], a, ","); s = ""
      for (i = 1; i <= n; i++) if (a[i] in ended && (s == "" || ended[a[i]] > ended[s])) s = a[i]
    }
    printf "test: the critical path: %s; whole run %.0f s\n", path, last / 1000
  }' "$steps/times"

failed=$(cd "$steps" && ls ./*.failed 2>/dev/null | sed 's|^\./||; s|\.failed$||' | tr '\n' ' ')
if [ -n "$failed" ]; then
  for f in $failed; do
    case $f in
      sanitize-build | cross | win-build) echo "test: $f failed; the end of its log ($steps/$f.log):" >&2; tail -n 40 "$steps/$f.log" >&2 ;;
    esac
  done
  echo "test: FAILED: $failed" >&2
  exit 1
fi
echo "test: every step passed"
