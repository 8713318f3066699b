#!/usr/bin/env bash
# The portable part of varnet (tests/portable: the computing code, the scene,
# app and choreography tests and the state fingerprint) built seven ways: with
# g++ and with clang++ for this machine, with the Debian cross compilers for
# arm64, s390x and i386, whose programs run under qemu-user, with Emscripten
# for WebAssembly, whose programs run under Node.js, and with mingw-w64 for
# 64-bit Windows, whose programs run under Wine (where this release's archive
# has no Wine, that build is made and its programs are not run). Every build
# runs its tests; every fingerprint must equal the native g++ build's, line for
# line, from this same run.
#   scripts/cross.sh [DIR [REFERENCE]]   builds into DIR (default: build/cross), $JOBS jobs at a time
# REFERENCE: a folder that holds the fingerprints of a native g++ build made
# already (make test's own build, whose tests also include the native g++
# build's scene, app and choreography tests); the native build is then not
# made again here, and the other five are compared with those fingerprints.
# Any failure names its build and fails the script, after all builds have run.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$top/build/cross}
reference=${2:-}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$root"
root=$(cd "$root" && pwd)

# The reference comes first: the other builds are compared with it.
targets="native clang arm64 s390x i386 wasm mingw64"
if [ -n "$reference" ]; then
  targets="clang arm64 s390x i386 wasm mingw64"
fi
declare -A describe=(
  [native]="g++ for this machine"
  [clang]="clang++ for this machine"
  [arm64]="arm64 (aarch64-linux-gnu-g++, under qemu-aarch64)"
  [s390x]="big-endian s390x (s390x-linux-gnu-g++, under qemu-s390x)"
  [i386]="32-bit x86 (i686-linux-gnu-g++, under qemu-i386)"
  [wasm]="WebAssembly (Emscripten's em++, under node)"
  [mingw64]="64-bit Windows (x86_64-w64-mingw32-g++, under Wine)"
)

# configure_args: how each build is configured.
configure_args() {
  case $1 in
    native) echo "-DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc" ;;
    clang) echo "-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang" ;;
    *) echo "-DCMAKE_TOOLCHAIN_FILE=$top/cmake/toolchains/$1.cmake" ;;
  esac
}

failures=""  # builds with any failure
unbuilt=""   # builds that have no programs to run
fail() {  # fail TARGET MESSAGE [LOG [PATTERN]]: the message, the log's lines matching PATTERN (else its end)
  case " $failures " in *" $1 "*) ;; *) failures="$failures $1" ;; esac
  echo "cross: $1: $2" >&2
  if [ -n "${3:-}" ] && [ -f "$3" ]; then
    if [ -n "${4:-}" ]; then grep -E -m 16 "$4" "$3"; else tail -n 30 "$3"; fi | sed "s/^/cross: $1: | /" >&2
    echo "cross: $1: whole log in $3" >&2
  fi
}
unbuilt() { unbuilt="$unbuilt $1"; fail "$@"; }
failed() { case " $unbuilt " in *" $1 "*) return 0 ;; esac; return 1; }

# The Windows build needs mingw-w64 (the cross and win sets of scripts/deps.sh install it), and Wine to run.
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "cross: mingw64: not built: no x86_64-w64-mingw32-g++-posix (scripts/deps.sh cross installs it)"
  targets=${targets% mingw64}
fi
no_wine=0
command -v wine >/dev/null 2>&1 || no_wine=1

start=$(date +%s)
echo "cross: building the portable part for: $targets (into $root, $jobs jobs)"

# Configure all six at once; each is a mostly serial run of compiler checks.
for t in $targets; do
  (
    # shellcheck disable=SC2046
    cmake -S "$top/tests/portable" -B "$root/$t" -DCMAKE_BUILD_TYPE=RelWithDebInfo $(configure_args "$t") \
      >"$root/$t.configure.log" 2>&1
  ) &
done
wait
for t in $targets; do
  grep -q '^-- Generating done' "$root/$t.configure.log" ||
    unbuilt "$t" "configuring the ${describe[$t]} build failed" "$root/$t.configure.log"
done

# Build them together under one make job server, so that $jobs compilers run
# at a time in all, whichever build they belong to.
buildfile="$root/builds.mk"
{
  echo "all:"
  for t in $targets; do
    failed "$t" && continue
    echo "all: $t"
    echo "$t:"
    printf '\t+@cmake --build %s >%s 2>&1 || { touch %s; exit 1; }\n' \
      "$root/$t" "$root/$t.build.log" "$root/$t.build.failed"
  done
  echo ".PHONY: all $targets"
} >"$buildfile"
rm -f "$root"/*.build.failed
unset CMAKE_BUILD_PARALLEL_LEVEL MAKEFLAGS MFLAGS
make -k -s -j "$jobs" -f "$buildfile" all >/dev/null 2>&1
for t in $targets; do
  failed "$t" && continue
  [ -e "$root/$t.build.failed" ] &&
    unbuilt "$t" "building the ${describe[$t]} build failed" "$root/$t.build.log" 'error|Error|undefined reference'
done
echo "cross: built in $(( $(date +%s) - start )) s"

# Each build's tests (under the emulator for the cross builds, through
# CMAKE_CROSSCOMPILING_EMULATOR: qemu, or node for WebAssembly); their
# fingerprint tests write the lines. Under qemu one test is left out: the
# pause of every phase runs some 120,000 frames per phase, 1.5 s natively but
# 30..65 s under qemu, four fifths of all the emulated work. It runs in both
# native builds and under node, which compiles the WebAssembly to machine
# code (some 3 s a phase); its arithmetic (the driver and the phases across
# 3 s, 10 s, an hour back and a day forward) is in the fingerprint, which
# every emulated build must match.
emulated_skip='^EveryPhase/Pause\.'
# test_target T: T's tests; its lines on stdout, its failures as fail says them.
test_target() {
  local t=$1 skip=() names
  rm -f "$root/$t"/fingerprint/fingerprint-*.txt
  # The Windows programs run side by side in one Wine prefix, with one
  # wineserver that is up before the first and stays until the last ends.
  if [ "$t" = mingw64 ]; then
    trap '"$top/tests/win/wine.sh" --server-down' EXIT
    if ! "$top/tests/win/wine.sh" --server-up >"$root/$t.server.log" 2>&1; then
      fail "$t" "Wine's server did not start" "$root/$t.server.log"
      return
    fi
  fi
  case $t in native | clang | wasm | mingw64) ;; *) skip=(-E "$emulated_skip") ;; esac
  if ! ctest --test-dir "$root/$t" --output-on-failure --no-tests=error -j "$jobs" "${skip[@]}" >"$root/$t.test.log" 2>&1; then
    names=$(grep -E '^\s+[0-9]+ - ' "$root/$t.test.log" | sed -E 's/^\s+[0-9]+ - //; s/ \(.*//' | tr '\n' ' ')
    fail "$t" "tests failed in the ${describe[$t]} build: ${names:-see the log}" "$root/$t.test.log" \
      '^[^ ].*(Failure|error:)|^(Expected|  Actual|Which is|Value of)|No tests were found|^[A-Za-z]*Error: |^Aborted\('
  else
    echo "cross: $t: $(grep -E 'tests passed' "$root/$t.test.log")${skip:+ (${emulated_skip} left out under emulation)}"
  fi
  if [ "$t" = mingw64 ]; then
    "$top/tests/win/wine.sh" --server-down
    trap - EXIT
  fi
}
# Every build's tests side by side (each mostly waits on its longest case),
# their lines then said in the builds' order; a build's failures come back
# in its .test.failures file.
tested=""
for t in $targets; do
  failed "$t" && continue
  if [ "$t" = mingw64 ] && [ "$no_wine" = 1 ]; then
    echo "cross: mingw64: built; its tests and fingerprint not run: this release's archive has no package wine"
    continue
  fi
  (
    failures=""  # this build's own, handed back in its file
    test_target "$t" >"$root/$t.test.out" 2>&1
    echo "$failures" >"$root/$t.test.failures"
  ) &
  tested="$tested $t"
done
wait
for t in $tested; do
  cat "$root/$t.test.out"
  for f in $(cat "$root/$t.test.failures" 2>/dev/null); do
    case " $failures " in *" $f "*) ;; *) failures="$failures $f" ;; esac
  done
done

# The fingerprints, compared with the native g++ build's. Where the reference
# is still being written (make test writes it in the normal build's tests,
# beside this), VARNET_REFERENCE_READY names the file whose coming says it is
# written, and VARNET_REFERENCE_RUN the process that writes it: once that is
# gone, nothing is waited for.
if [ -n "${VARNET_REFERENCE_READY:-}" ]; then
  until [ -e "$VARNET_REFERENCE_READY" ]; do
    kill -0 "${VARNET_REFERENCE_RUN:-$$}" 2>/dev/null || { echo "cross: the run that writes the reference is gone" >&2; exit 1; }
    sleep 0.2
  done
fi
ref=${reference:-$root/native/fingerprint}
refs=$(ls "$ref"/fingerprint-*.txt 2>/dev/null)
if [ -z "$refs" ]; then
  if [ -n "$reference" ]; then
    fail native "no fingerprint in $reference"
  else
    failed native || fail native "the native build wrote no fingerprint" "$root/native.test.log" 'fingerprint'
  fi
else
  for t in $targets; do
    [ "$t" = native ] && continue
    failed "$t" && continue
    [ "$t" = mingw64 ] && [ "$no_wine" = 1 ] && continue
    same=1
    for r in $refs; do
      name=$(basename "$r")
      other="$root/$t/fingerprint/$name"
      if [ ! -s "$other" ]; then
        fail "$t" "no fingerprint $name from the ${describe[$t]} build"
        same=0
      # Windows' C library writes text lines with CR LF: compared without the CR.
      elif ! tr -d '\r' <"$other" | cmp -s "$r" -; then
        # The first line that differs: its frame, the native hash, this build's hash.
        first=$(paste -d ' ' "$r" <(tr -d '\r' <"$other") | awk '$5 != $10 { print "start " $2 ", frame " $4 " (native " $5 ", this build " $10 ")"; exit }')
        [ -n "$first" ] || first="after the last of its $(wc -l <"$other") lines (the native build has $(wc -l <"$r"))"
        fail "$t" "the ${describe[$t]} build computes another state than the native g++ build: fingerprint differs at $first"
        same=0
      fi
    done
    [ $same = 1 ] && echo "cross: $t: fingerprint equals the native build's ($(cat $refs | wc -l) lines)"
  done
fi

echo "cross: done in $(( $(date +%s) - start )) s"
if [ -n "$failures" ]; then
  echo "cross: FAILED:$failures" >&2
  exit 1
fi
