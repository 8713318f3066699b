#!/usr/bin/env bash
# scripts/deps.sh reads what dpkg has installed as dpkg reports it, on a
# made-up machine: stand-ins for dpkg, dpkg-query, dpkg-checkbuilddeps,
# apt-get, id and sudo come
# first on PATH, so nothing is installed and the real package database is
# never read. The machine is amd64 with arm64 added, as after
# `make test ARCH=arm64`, and runs as an ordinary user without sudo.
# Beside the checks of how installed instances are read, every door's set,
# for this machine and for arm64, is read off what the script names, and
# the sets are held to each other: make test's covers every other door's,
# and the arm64 suite's has every package of the native suite's that is
# not the native suite's alone.
#   deps_check.sh SOURCE
set -u
. "$(dirname "$0")/common.sh"
src=$1

fake="$scratch/bin"
mkdir -p "$fake"
installed="$scratch/installed"   # one "name architecture" line per installed instance
apt_log="$scratch/apt.log"       # every apt-get call, which must not happen here
export FAKE_INSTALLED=$installed FAKE_APT_LOG=$apt_log

cat >"$fake/dpkg" <<'EOF'
#!/bin/sh
case "$1" in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) echo arm64 ;;
  *) echo "dpkg stand-in: $*" >&2; exit 2 ;;
esac
EOF
# dpkg-query -W -f=FORMAT NAME[:ARCH]: FORMAT once for each installed
# instance, with ${Status} and ${Architecture} filled in, as dpkg-query does.
cat >"$fake/dpkg-query" <<'EOF'
#!/bin/bash
format=${2#-f=} pkg=$3 name=${3%%:*} want=
[ "$name" = "$pkg" ] || want=${pkg#*:}
found=0
while read -r n a; do
  [ "$n" = "$name" ] || continue
  [ -z "$want" ] || [ "$a" = "$want" ] || continue
  line=${format//'${Status}'/install ok installed}
  printf '%b' "${line//'${Architecture}'/$a}"
  found=1
done <"$FAKE_INSTALLED"
[ $found = 1 ] || { echo "dpkg-query: no packages found matching $pkg" >&2; exit 1; }
EOF
cat >"$fake/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_APT_LOG"
exit 1
EOF
printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"\n' >"$fake/id"
printf '#!/bin/sh\nexit 1\n' >"$fake/sudo"
# apt-cache policy NAME: an archive that has the names in FAKE_ARCHIVE alone
# (none at first: no Wine, no screen-saver daemon), so that the sets do not
# follow this machine's.
cat >"$fake/apt-cache" <<'EOF'
#!/bin/sh
candidate="(none)"
case " ${FAKE_ARCHIVE:-} " in *" $2 "*) candidate=1.0 ;; esac
echo "$2:"; echo "  Installed: (none)"; echo "  Candidate: $candidate"
EOF
# The build dependencies are there.
printf '#!/bin/sh\nexit 0\n' >"$fake/dpkg-checkbuilddeps"
chmod +x "$fake"/*

# deps SET [ARCH]: the script's status on the made-up machine, its messages in
# $scratch/err.
deps() {
  : >"$apt_log"
  PATH="$fake:$PATH" "$src/scripts/deps.sh" "$@" >/dev/null 2>"$scratch/err"
}

# Every package the script names for the run set, installed for both
# architectures, as the native libraries and their arm64 twins are; the
# architecture-independent ones once, as "all".
run_set="g++ cmake pkgconf libglut-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0 libx11-dev libxrandr-dev libwayland-dev libegl-dev libegl-mesa0 wayland-protocols libwayland-bin"
: >"$installed"
for p in $run_set; do
  echo "$p amd64" >>"$installed"
  echo "$p arm64" >>"$installed"
done

deps run
status=$?
[ "$status" -eq 0 ] || fail "run set, every package installed for amd64 and arm64: status $status: $(cat "$scratch/err")"
[ ! -s "$apt_log" ] || fail "run set, every package installed: apt-get was called: $(cat "$apt_log")"

# A library installed for arm64 alone is missing for this machine.
grep -v '^libglut-dev amd64$' "$installed" >"$scratch/less" && mv "$scratch/less" "$installed"
deps run
status=$?
[ "$status" -eq 1 ] || fail "run set, libglut-dev installed for arm64 alone: status $status, not 1"
grep -q 'needs these Debian packages: libglut-dev ' "$scratch/err" ||
  fail "run set, libglut-dev installed for arm64 alone: the message does not name it: $(cat "$scratch/err")"
[ ! -s "$apt_log" ] || fail "run set without root: apt-get was called: $(cat "$apt_log")"

# The arm64 suite's set on a machine that has all of it, arm64 already added:
# nothing to do, so no root is needed.
: >"$installed"
for p in crossbuild-essential-arm64 cmake qemu-user wayland-protocols libwayland-bin xvfb xauth xdotool x11-utils openbox strace \
  desktop-file-utils appstream man-db autopkgtest python3; do
  echo "$p amd64" >>"$installed"
done
for p in pkgconf libglut-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0 libx11-dev libxrandr-dev \
  libwayland-dev libegl-dev libegl-mesa0 \
  libpng-dev libwebp-dev libbenchmark-dev libgtest-dev libpugixml-dev; do
  echo "$p arm64" >>"$installed"
done
deps test arm64
status=$?
[ "$status" -eq 0 ] || fail "test set for arm64, all installed: status $status: $(cat "$scratch/err")"
[ ! -s "$apt_log" ] || fail "test set for arm64, all installed: apt-get was called: $(cat "$apt_log")"

# The arm64 package's tools, with its build dependencies there: nothing to do.
for p in build-essential dpkg-dev lintian; do
  echo "$p amd64" >>"$installed"
done
deps deb arm64
status=$?
[ "$status" -eq 0 ] || fail "deb set for arm64, all installed: status $status: $(cat "$scratch/err")"
[ ! -s "$apt_log" ] || fail "deb set for arm64, all installed: apt-get was called: $(cat "$apt_log")"

# set_of SET [ARCH]: every package the door's set asks for, one a line, as
# the script names them on a machine that has none of them: it names what is
# missing and stops, and a set for another architecture stops at its first
# group, so what it names is installed and it is asked again, until it has
# nothing more to ask. A script that never stops asking fails the test.
set_of() {
  local named round
  : >"$installed"
  for round in 1 2 3 4 5 6; do
    deps "$@" && { awk '{ print $1 ($2 == "amd64" ? "" : ":" $2) }' "$installed" | LC_ALL=C sort -u; return 0; }
    named=$(sed -n 's/.*needs these Debian packages: \(.*\) (install them with.*/\1/p' "$scratch/err")
    [ -n "$named" ] || { fail "set $*: the script failed without naming packages: $(cat "$scratch/err")"; return 1; }
    for p in $named; do
      case $p in
        *:*) echo "${p%%:*} ${p#*:}" >>"$installed" ;;
        *) echo "$p amd64" >>"$installed" ;;
      esac
    done
  done
  fail "set $*: still naming packages after $round rounds: $named"
  return 1
}

# Every door's set, for this machine and for arm64.
sets="run pictures bench deb qa web cross win test"
for s in $sets; do
  set_of "$s" >"$scratch/set-$s" || finish
  [ -s "$scratch/set-$s" ] || fail "set $s names no package"
done
for s in deb qa test; do
  set_of "$s" arm64 >"$scratch/set-$s-arm64" || finish
done

# The screen-saver daemons join the test set where the archive has them,
# Xfce's with the xfconf-query its settings are made with.
# has_daemons ARCHIVE WANTED: the test set on an archive of ARCHIVE has of
# the daemons' packages exactly WANTED.
has_daemons() {
  local got
  got=$(FAKE_ARCHIVE=$1 set_of test | grep -xE 'mate-screensaver|xfce4-screensaver|xfconf' | tr '\n' ' ')
  [ "$got" = "$2" ] || fail "test set on an archive that has '$1': daemons '${got% }', not '${2% }'"
}
has_daemons "mate-screensaver" "mate-screensaver "
has_daemons "mate-screensaver xfce4-screensaver" "mate-screensaver xfce4-screensaver xfconf "
grep -qxE 'mate-screensaver|xfce4-screensaver|xfconf' "$scratch/set-test" &&
  fail "test set on an archive without the daemons names one of them"

# covers BIG SMALL: every package of the set SMALL is in BIG.
covers() {
  local left
  left=$(LC_ALL=C comm -13 "$scratch/set-$1" "$scratch/set-$2")
  [ -z "$left" ] || fail "the $1 set lacks what the $2 set has: $(echo $left)"
}
# make test builds and runs what the other doors do; make qa packages as make deb does.
for s in run pictures bench deb web cross win; do
  covers test "$s"
done
covers qa deb
covers qa-arm64 deb-arm64

# make test ARCH=arm64 runs the native suite's tests under qemu-user, but for
# those its build leaves out. So every package the native suite has is in
# the arm64 suite's set, for this machine or as its arm64 twin, unless it
# serves only what that build leaves out, as this table says. A package the
# native suite gains for a test fails here until it is given to the arm64
# suite too, or said to be the native suite's alone.
#   package                 what it serves, which the arm64 suite does not run or builds otherwise
kNativeOnly="
  g++                       the native compiler: the arm64 build has crossbuild-essential-arm64
  clang                     the portable part's clang build (make cross)
  g++-aarch64-linux-gnu     the portable part's cross builds (make cross)
  g++-s390x-linux-gnu       the portable part's cross builds (make cross)
  g++-i686-linux-gnu        the portable part's cross builds (make cross)
  emscripten                the page and the portable WebAssembly build, native only
  nodejs                    the portable WebAssembly build's tests (make cross)
  chromium-headless-shell   the page's tests, left out of a build for another processor
  firefox-esr               the page's tests, left out of a build for another processor
  python3-websocket         the page's tests and the page's pictures, native only
  python3-pil               the page's tests, native only
  valgrind                  memcheck, left out of a build for another processor
  build-essential           the package test, native only (make deb ARCH=arm64 has its own set)
  dpkg-dev                  the package test, native only
  lintian                   the package test, native only
  debhelper                 the package test, native only
  gnuplot-nox               make bench's plot, native only
  jq                        make bench, native only
  mesa-vulkan-drivers       the driver rounds, which read the program's memory: native only
  mesa-utils                the driver rounds, native only
  picom                     the driver rounds, native only
  g++-mingw-w64-x86-64-posix  the Windows program (make win) and its Wine tests, native only
  icoutils                  the Windows program's icon and the check of its resources, native only
  wixl                      the Windows installer, native only
  msitools                  the Windows installer's package code (msibuild), native only
  faketime                  the Windows installer's times in a release, native only
  zip                       the Windows zip, native only
  unzip                     the check of the Windows zip, native only
  x11-apps                  the Wine tests' screenshots (xwd), native only
  wmctrl                    the Wine tests' close through the window manager, native only
  dbus-daemon               the screen-saver daemons' rounds (dbus-run-session), native only
  libglib2.0-bin            the screen-saver daemons' rounds (gsettings, gdbus), native only
  dconf-gsettings-backend   the screen-saver daemons' rounds (MATE's settings), native only
  xserver-xorg-core         the screen savers' cases on several monitors (Xorg), native only
  xserver-xorg-video-dummy  the screen savers' cases on several monitors (its outputs), native only
  x11-xserver-utils         the screen savers' cases on several monitors (xrandr), native only
  sway                      the screen saver's Wayland cases, which read its memory: native only
  swaybg                    the screen saver's Wayland cases (sway's background), native only
  swayidle                  the screen saver's Wayland idle round, native only
  grim                      the screen saver's Wayland screenshots, native only
  wtype                     the screen saver's Wayland key presses, native only
  weston                    the screen saver's Wayland case without a layer shell, native only
  kwin-wayland              the screen saver's Wayland case under KWin's virtual backend, native only
  plasma-wayland-protocols  the KWin case's fake input (its protocol's file), native only
  python3-gi                the KWin case's screenshots over its session bus (Gio), native only
"
native_only=$(echo "$kNativeOnly" | awk 'NF { print $1 }' | LC_ALL=C sort -u)
while read -r p; do
  grep -qxF -e "$p" -e "$p:arm64" "$scratch/set-test-arm64" && continue
  echo "$native_only" | grep -qxF "$p" && continue
  fail "the native suite's $p is neither in the arm64 suite's set nor said to be the native suite's alone"
done <"$scratch/set-test"
# The table holds no package that either suite has since given up or that
# the arm64 suite now has: each line of it is still true.
for p in $native_only; do
  grep -qxF "$p" "$scratch/set-test" || fail "the native-only table names $p, which the native suite does not have"
  ! grep -qxF -e "$p" -e "$p:arm64" "$scratch/set-test-arm64" ||
    fail "the native-only table names $p, which the arm64 suite has"
done

finish
