#!/usr/bin/env bash
# A contributor's own build, made as docs/testing.md tells one to make it
# (-DBUILD_TESTING=ON, everything else left at its default, warnings not
# errors), in each of CMake's four build types, with g++ and gcc and with
# clang++ and clang (the Wayland protocols' code is C): eight builds, from
# clean, side by side under one make job server of $JOBS jobs. A build fails
# where it does not build, and also where its compiler or linker printed any
# warning: a warning known to be false is switched off in the CMake files,
# for that compiler release and that code alone, with a comment that says so.
# Then the tests that need no display run in the two builds least like the
# project's own RelWithDebInfo one: g++ at -O0 (Debug) and clang++ at -O3
# (Release). Each build's time is printed; every failure names its build with
# the first lines of what went wrong, after all have run.
#   scripts/builds.sh [DIR]   builds into DIR (default: build/builds)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$top/build/builds}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$root"
root=$(cd "$root" && pwd)

types="Release Debug MinSizeRel RelWithDebInfo"
compilers="gcc clang"
declare -A cxx=([gcc]=g++ [clang]=clang++)
# The builds whose display-free tests run, and the tests left out there, as
# make check leaves them out: those that need an X server or a compositor,
# the page's, the package's and those with bounds in real time; and the
# Windows files' checks, which read make win's files, not this build's.
tested="gcc-Debug clang-Release"
untested_labels='x11|wayland|web|package|timing|win'

builds=""
for c in $compilers; do
  for t in $types; do
    builds="$builds $c-$t"
  done
done
builds=${builds# }

for c in $compilers; do
  if ! command -v "${cxx[$c]}" >/dev/null 2>&1 || ! command -v "$c" >/dev/null 2>&1; then
    echo "builds: no ${cxx[$c]} or $c (scripts/deps.sh builds installs them)" >&2
    exit 1
  fi
done

# One build, as a target of the job server's make below: configured, then
# built from clean (the warnings of every source are seen each time). The
# build's time is in DIR.time ('real user sys', its compilers' time
# included); DIR.failed says which step failed.
if [ "${2:-}" = --one ]; then
  d=$root/$3 c=${3%%-*} t=${3#*-}
  rm -f "$d.failed" "$d.time"
  TIMEFORMAT='%R %U %S'
  { time {
    if ! cmake -S "$top" -B "$d" -DCMAKE_BUILD_TYPE="$t" -DCMAKE_CXX_COMPILER="${cxx[$c]}" -DCMAKE_C_COMPILER="$c" \
      -DBUILD_TESTING=ON -DVARNET_WERROR=OFF >"$d.configure.log" 2>&1; then
      echo configure >"$d.failed"
    elif ! cmake --build "$d" --clean-first >"$d.build.log" 2>&1; then
      echo build >"$d.failed"
    fi
  }; } 2>"$d.time"
  exit 0
fi

# The eight under one make job server, so that $jobs compilers run at a time
# in all, whichever build they belong to.
buildfile=$root/builds.mk
{
  echo "all: $builds"
  for b in $builds; do
    printf '%s:\n\t+@%s %s --one %s\n' "$b" "$top/scripts/builds.sh" "$root" "$b"
  done
  echo ".PHONY: all $builds"
} >"$buildfile"

start=$(date +%s)
echo "builds: $builds (into $root, $jobs jobs)"
for c in $compilers; do
  echo "builds: $c: $("${cxx[$c]}" --version | head -n 1)"
done
unset CMAKE_BUILD_PARALLEL_LEVEL MAKEFLAGS MFLAGS
make -k -s -j "$jobs" -f "$buildfile" all >/dev/null 2>&1
echo "builds: all built in $(($(date +%s) - start)) s"

failures=""
fail() {  # fail BUILD MESSAGE LOG PATTERN: the message and the first lines of LOG that match PATTERN
  failures="$failures $1"
  echo "builds: $1: $2" >&2
  { grep -E -m 12 "$4" "$3" || tail -n 12 "$3"; } | sed "s/^/builds: $1: | /" >&2
  echo "builds: $1: whole log in $3" >&2
}

for b in $builds; do
  d=$root/$b
  if [ ! -s "$d.time" ]; then
    failures="$failures $b"
    echo "builds: $b: was not run (see $root/builds.mk)" >&2
    continue
  fi
  read -r real user sys <"$d.time"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }')
  printf 'builds: %-20s %6.1f s, %5s processor-seconds' "$b" "$real" "$cpu"
  case $(cat "$d.failed" 2>/dev/null) in
    configure)
      echo ", configuring FAILED"
      fail "$b" "configuring failed" "$d.configure.log" 'Error|error|not found|Could not'
      continue ;;
    build)
      echo ", FAILED"
      fail "$b" "does not build" "$d.build.log" 'error:|undefined reference'
      continue ;;
  esac
  count=$(grep -c 'warning:' "$d.build.log")
  if [ "$count" -gt 0 ]; then
    echo ", built, but warned ($count lines)"
    fail "$b" "the compiler or linker warned (a contributor's build must be quiet)" "$d.build.log" 'warning:'
    continue
  fi
  echo ", built, no warning"
done

for b in $tested; do
  case " $failures " in *" $b "*) continue ;; esac
  d=$root/$b
  begin=$(date +%s)
  if ctest --test-dir "$d" --no-tests=error -j "$jobs" -LE "$untested_labels" >"$d.tests.log" 2>&1; then
    echo "builds: $b: $(grep -Eo '[0-9]+ tests passed|100% tests passed, 0 tests failed out of [0-9]+' "$d.tests.log" | tail -n 1) in $(($(date +%s) - begin)) s"
  else
    fail "$b" "the display-free tests failed" "$d.tests.log" 'Failed|\*\*\*|tests failed'
  fi
done

if [ -n "$failures" ]; then
  echo "builds: FAILED:$failures ($(($(date +%s) - start)) s)" >&2
  exit 1
fi
echo "builds: all $(echo "$builds" | wc -w) builds built without a warning ($(($(date +%s) - start)) s)"
