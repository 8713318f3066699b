#!/usr/bin/env bash
# Every test of varnet: the normal build's, the same again in a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, the portable part built five
# more ways (scripts/cross.sh), and the timing tests of both builds.
#   scripts/test.sh BUILD OPTIONS...   builds into BUILD, BUILD/sanitize and BUILD/cross, $JOBS
#                                      jobs at a time, both builds configured with the CMake OPTIONS
#
# The run is ordered so that the processors never wait on the wall clock:
#   1. the normal build;
#   2. then, one ctest at a time: its tests, the sanitized build's tests, and
#      the timing tests (label `timing`: the load control, the hostile clock,
#      the benchmarks' limits and the resize storm), which run with no other
#      test beside them, one at a time in each build. With 8 jobs or more
#      the two builds' timing tests come last, side by side (4 processors and
#      more for each); with fewer, the normal build's come right after its
#      other tests and the sanitized build's last.
#   Meanwhile the sanitized build, then the portable part (five more builds
#   and their tests, compared with the normal build's fingerprints), are made
#   at idle priority (chrt --idle, SCHED_IDLE): they run only on a processor
#   that no other process wants, and give way at once to any test's process,
#   so they take what the tests leave while they wait on windows and browsers.
#   The Windows program (scripts/win.sh, into dist/win, its files checked) is
#   built at idle priority beside them; its tests under Wine (label win) run
#   right after the normal build's tests.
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
  local TIMEFORMAT='%U %S'  # the processor time of the step and all it started
  if [ "${show:-}" = 1 ]; then
    { time { "$@" 2>&1 | tee -a "$steps/$name.log"; status=${PIPESTATUS[0]}; }; } 2>"$steps/$name.cpu"
  else
    { time { "$@" >>"$steps/$name.log" 2>&1; status=$?; }; } 2>"$steps/$name.cpu"
  fi
  after=${after//\~/}
  echo "$name ${after:--} $begin $(now) $status $(awk '{ print $1 + $2 }' "$steps/$name.cpu")" >>"$steps/times"
  [ "$status" -eq 0 ] || touch "$steps/$name.failed"
  return "$status"
}

configure_and_build() {  # DIR OPTIONS...: configures DIR with OPTIONS and builds it
  local dir=$1
  shift
  # shellcheck disable=SC2068
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $@ && cmake --build "$dir" -j "$jobs"
}
# ctest on DIR with ARGS (the sanitizers' options are the sanitized programs'
# own). Under the sanitizers, a report that a test printed while passing (its
# output is all in ctest's log) fails the step too; and a case that skipped for want of what make test
# installs or builds (a file of make win's, the multi-monitor X server) fails it.
run_tests() {
  local dir=$1 status log
  shift
  log=$dir/Testing/Temporary/LastTest.log
  ctest --test-dir "$dir" --output-on-failure "$@"
  status=$?
  if [ "$dir" = "$sanitize" ] && grep -qE 'runtime error:|ERROR: (Address|Leak)Sanitizer' "$log"; then
    cp "$log" "$steps/sanitizer-reports.log"
    echo "sanitizer reports in $steps/sanitizer-reports.log" >&2
    status=1
  fi
  if grep -q '^skipped, no ' "$log"; then
    grep '^skipped, no ' "$log" >&2
    echo "test: a case was skipped for want of what make test installs or builds" >&2
    status=1
  fi
  return "$status"
}

# The timing tests of both builds side by side, each build's one at a time.
timing_tests() {
  local n s
  run_tests "$build" -L timing >"$steps/timing-normal.log" 2>&1 &
  n=$!
  run_tests "$sanitize" -L timing >"$steps/timing-sanitize.log" 2>&1
  s=$?
  wait "$n"
  n=$?
  cat "$steps/timing-normal.log" "$steps/timing-sanitize.log"
  [ "$n" -eq 0 ] && [ "$s" -eq 0 ]
}
# A step at idle priority: its processes and all they start take only what
# the rest leave of the processors.
idle() { chrt --idle --pid 0 "$BASHPID"; }

echo "test: building $build ($jobs jobs); each step's output is in $steps"
if ! step build "" configure_and_build "$build" "$everything"; then
  tail -n 40 "$steps/build.log" >&2
  echo "test: FAILED: build (whole log: $steps/build.log)" >&2
  exit 1
fi

# The idle steps, begun as soon as the normal build is through: the sanitized
# build, which its tests wait for, then the portable part, which compares its
# builds with the fingerprints that the normal build's tests write, and so
# begins once those tests are through too.
(
  idle
  step sanitize-build build configure_and_build "$sanitize" "$everything -DVARNET_SANITIZE=ON"
  touch "$steps/sanitize-build.ended"
  # The run itself gone (killed), nothing is waited for any longer.
  until [ -e "$steps/tests.ended" ]; do
    kill -0 $$ 2>/dev/null || exit 1
    sleep 0.2
  done
  step cross "~sanitize-build,tests" env JOBS="$jobs" "$top/scripts/cross.sh" "$build/cross" "$build/tests/fingerprint"
) &
idle_steps=$!
# The Windows program (scripts/win.sh, into dist/win as make win), at idle
# priority beside them; its tests under Wine wait for it.
(
  idle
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
if command -v wine >/dev/null 2>&1; then
  echo "test: the Windows program's tests under Wine"
  show=1 step win-tests tests,win-build run_tests "$build" -j "$jobs" -L win -LE timing
else
  echo "test: the Windows program's tests under Wine skipped: this release's archive has no package wine" \
    "(apt-cache policy wine: no candidate); make win's build and its checks of the files ran"
fi
if [ "$jobs" -ge 8 ]; then
  ended sanitize-build
  echo "test: the sanitized build's tests"
  show=1 step sanitize-tests sanitize-build,tests run_tests "$sanitize" -j "$jobs" -LE timing
  echo "test: the timing tests of both builds, side by side; beside them only the portable part, at idle priority"
  show=1 step timing sanitize-tests timing_tests
else
  # On a few processors the normal build's timing tests come first, while the
  # sanitized build is still being made beneath them at idle priority.
  echo "test: the normal build's timing tests; beside them only the idle builds"
  show=1 step timing tests run_tests "$build" -L timing
  ended sanitize-build
  echo "test: the sanitized build's tests"
  show=1 step sanitize-tests sanitize-build,timing run_tests "$sanitize" -j "$jobs" -LE timing
  echo "test: the sanitized build's timing tests; beside them only the portable part, at idle priority"
  show=1 step sanitize-timing sanitize-tests run_tests "$sanitize" -L timing
fi
wait "$idle_steps"
grep -E '^cross: ' "$steps/cross.log" | grep -v '^cross: [a-z0-9]*: |'

# Every step's time, and the chain that fixed the whole: from the step that
# ended last, back through the step each waited for that ended last.
echo
echo "test: step              began    ended     took   processor  status"
sort -k3 -n "$steps/times" | awk '{ printf "test: %-16s %6.1f s %6.1f s %6.1f s %7.0f s  %s\n", $1, $3/1000, $4/1000, ($4-$3)/1000, $6, ($5 == 0 ? "passed" : "FAILED") }'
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
