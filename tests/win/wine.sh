#!/usr/bin/env bash
# Runs a Windows program under Wine, with its exit status as ours.
#   wine.sh PROGRAM.exe ARGS...
#   wine.sh --server-up | --server-down
# A Wine prefix takes some 7 s and 700 MB to make, so one is made once per
# Wine version, in VARNET_WINE_CACHE (default ~/.cache/varnet-wine), and never
# run in itself. Programs share a copy of it, made once too, and its one
# wineserver (the test programs of the portable part, run by ctest side by
# side); with VARNET_WINE_PRIVATE=1 a program runs in a copy of its own
# (0.3 s), with a wineserver of its own that is stopped after it, so that
# programs on different X servers (each window test has its own Xvfb) share
# no Wine desktop.
# Programs that start side by side in the shared copy race for its
# wineserver: each starts one where none answers, and one that comes while
# the last server is ending (some seconds after its last program) finds it
# still there and cannot connect ("a wine server seems to be running, but I
# cannot connect to it"). --server-up starts the shared copy's server to stay,
# and waits until a first program has run in it, so that every program after
# it finds a server that answers; --server-down stops it and waits for its end.
# Wine is told to ask for no Mono and no Gecko, to make no menu entries of
# the desktop's own for the Start-menu entries that an installer makes, and
# to keep its debug channels quiet (Debian 13's would note a missing 32-bit
# Wine at every run).
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM.exe ARGS... | --server-up | --server-down" >&2
  exit 2
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win64
unset WINESERVER
cache=${VARNET_WINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnet-wine}
# No version, no prefix to name: without this the cache folder itself would be
# taken for the template and removed.
version=$(wine --version 2>/dev/null | tr -c "A-Za-z0-9.~+\n-" _)
[ -n "$version" ] || { echo "$0: no wine on PATH" >&2; exit 127; }
template=$cache/$version
shared=$cache/$version-shared
mkdir -p "$cache"

# The template and the shared copy, once, whoever comes first; the others wait.
(
  flock 9
  if [ ! -e "$template/.varnet-ready" ]; then
    rm -rf "$template"
    # No X server for the prefix's first start: nothing there needs a window.
    if ! DISPLAY= WINEPREFIX=$template wineboot --init >"$cache/wineboot.log" 2>&1; then
      cat "$cache/wineboot.log" >&2
      exit 1
    fi
    WINEPREFIX=$template wineserver --wait
    touch "$template/.varnet-ready"
  fi
  if [ ! -e "$shared/.varnet-ready" ]; then
    rm -rf "$shared"
    cp -a "$template" "$shared"
  fi
) 9>"$cache/lock" || { echo "$0: could not make a Wine prefix in $template" >&2; exit 1; }

case $1 in
  --server-up)
    WINEPREFIX=$shared wineserver --persistent || exit 1
    # cmd.exe, run in the prefix with no window, is there in every prefix.
    if ! DISPLAY= WINEPREFIX=$shared wine cmd /c exit 0 >"$cache/server-up.log" 2>&1; then
      echo "$0: no program ran in $shared after its wineserver started:" >&2
      cat "$cache/server-up.log" >&2
      exit 1
    fi
    exit 0 ;;
  --server-down)
    WINEPREFIX=$shared wineserver --kill 2>/dev/null
    WINEPREFIX=$shared wineserver --wait 2>/dev/null
    exit 0 ;;
esac

# VARNET_WINE_PREFIX: a prefix of the caller's, made from the template where
# the folder does not exist, and left to the caller (an installer's test runs
# the installer, the program and the uninstaller in one).
if [ -n "${VARNET_WINE_PREFIX:-}" ]; then
  [ -e "$VARNET_WINE_PREFIX/.varnet-ready" ] || cp -a "$template" "$VARNET_WINE_PREFIX"
  WINEPREFIX=$VARNET_WINE_PREFIX exec wine "$@"
fi

if [ "${VARNET_WINE_PRIVATE:-0}" = 1 ]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/varnet-wine.XXXXXX")
  cp -a "$template/." "$prefix/"
  stop() {
    WINEPREFIX=$prefix wineserver --kill 2>/dev/null
    WINEPREFIX=$prefix wineserver --wait 2>/dev/null
    rm -rf "$prefix"
  }
  trap stop EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  # In the background, so that a signal to this script is acted on at once;
  # with this script's stdin, which a background command would otherwise
  # lose to /dev/null.
  WINEPREFIX=$prefix wine "$@" <&0 &
  wait $!
  exit $?
fi
WINEPREFIX=$shared exec wine "$@"
