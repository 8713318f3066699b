#!/usr/bin/env bash
# Makes sure the Debian packages that building, running or testing varnet needs are installed.
#   scripts/deps.sh run       the program alone: the compiler, CMake, pkgconf, freeglut, GLU,
#                             GL with Mesa's drivers, and Xlib
#   scripts/deps.sh pictures  the run set plus libpng, libwebp and Xvfb, and Emscripten,
#                             Chromium's headless shell and Python's imaging library for
#                             the page's picture
#   scripts/deps.sh bench     the run set plus Google Benchmark, GoogleTest and pugixml (the
#                             load-control plot comes from a test program), Xvfb, gnuplot, jq,
#                             and Emscripten and Chromium's headless shell for the page's figures
#   scripts/deps.sh deb       everything dpkg-buildpackage needs: the Build-Depends of
#                             debian/control, build-essential, dpkg-dev, and lintian
#   scripts/deps.sh deb arm64 the same with the cross compiler and the build dependencies
#                             for arm64 (dpkg is first told of the architecture, and says so)
#   scripts/deps.sh web       the page: CMake and Emscripten (which brings clang, binaryen,
#                             Node.js and Python)
#   scripts/deps.sh win       the Windows program: CMake, mingw-w64's g++, icoutils, wixl, msitools and faketime, zip and unzip, Python with PIL
#   scripts/deps.sh cross     the run set plus GoogleTest's sources, clang, the cross
#                             compilers for arm64, s390x, i386 and 64-bit Windows, qemu-user,
#                             Wine where the release has it, and Emscripten with Node.js for
#                             the WebAssembly build
#   scripts/deps.sh test      all of the above plus what the tests drive: Xvfb, xauth,
#                             xdotool, xwininfo, openbox, valgrind, strace, zink's and
#                             softpipe's Mesa drivers with glxinfo and picom, and the
#                             desktop-entry, AppStream and man-page checkers, autopkgtest
#                             (whose parser reads debian/tests), and the
#                             browsers the page is tested in (Chromium's headless shell and
#                             Firefox ESR) with the Python modules that drive them, and the
#                             desktop's screen-saver daemons where the release has them
#                             (MATE's mate-screensaver; Xfce's xfce4-screensaver with
#                             xfconf-query, Debian 13 on) with what their rounds drive them
#                             with: dbus-run-session, gsettings and gdbus, and dconf's store
#   scripts/deps.sh test arm64  the cross compiler, qemu-user, what the tests drive (the
#                             test set's tools, autopkgtest and Python among them), and
#                             every library the build links, for arm64 (dpkg is first
#                             told of the architecture, and says so)
#   scripts/deps.sh qa        the deb set plus Debian's QA tools: blhc, devscripts (for
#                             hardening-check), piuparts, reprotest with disorderfs and
#                             faketime, autopkgtest, and mmdebstrap for the roots they run in
#   scripts/deps.sh qa arm64  the deb arm64 set plus blhc, devscripts, autopkgtest and
#                             mmdebstrap (dpkg is first told of the architecture, and says so)
# Installed packages are checked first, so a machine that has everything starts at once.
# Missing packages are installed through apt when we are root or may use sudo without a
# password; otherwise one line names what to install and the script fails.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

# The package build's own list, read from debian/control so that the two cannot drift:
# the first alternative of each Build-Depends entry, without version, architecture or
# profile qualifiers. debhelper-compat is a virtual package that debhelper provides.
build_depends() {
  sed -n '/^Build-Depends:/,/^[^ ]/{/^Build-Depends:/s/^Build-Depends://;/^[^ ]/d;p}' "$top/debian/control" |
    tr ',' '\n' | sed -e 's/|.*//' -e 's/([^)]*)//g' -e 's/\[[^]]*\]//g' -e 's/<[^>]*>//g' -e 's/:[a-z]*//' |
    tr -d ' \t' | sed -e '/^$/d' -e 's/^debhelper-compat$/debhelper/'
}

# The libraries each build links (a build for another architecture installs
# them for that one), and the sets of the doors.
run_libs="libglut-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0 libx11-dev libxrandr-dev libwayland-dev libegl-dev libegl-mesa0"
# The Wayland protocols' interface files and wayland-scanner, which makes C
# of them at build time: this machine's, whatever the build is for.
run_tools="wayland-protocols libwayland-bin"
picture_libs="libpng-dev libwebp-dev"
bench_libs="libbenchmark-dev libgtest-dev libpugixml-dev"
run_pkgs="g++ cmake pkgconf $run_tools $run_libs"
x_pkgs="xvfb xauth"
picture_pkgs="$run_pkgs $x_pkgs $picture_libs emscripten chromium-headless-shell python3 python3-websocket python3-pil"
bench_pkgs="$run_pkgs $x_pkgs $bench_libs gnuplot-nox jq emscripten chromium-headless-shell python3 python3-websocket"
deb_pkgs="build-essential dpkg-dev lintian $(build_depends | tr '\n' ' ')"
web_pkgs="cmake emscripten"
win_pkgs="cmake g++-mingw-w64-x86-64-posix icoutils wixl msitools zip unzip python3 python3-pil faketime"
cross_pkgs="$run_pkgs libgtest-dev clang g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu qemu-user emscripten nodejs g++-mingw-w64-x86-64-posix"
# The browsers the page is tested in, and Debian's Python modules that talk to
# them (DevTools and WebDriver BiDi over a WebSocket) and read their screenshots.
browser_pkgs="chromium-headless-shell firefox-esr python3 python3-websocket python3-pil"
# What the tests drive beside the programs under test.
drive_pkgs="$x_pkgs xdotool x11-utils openbox strace desktop-file-utils appstream man-db"
# The GL drivers beside llvmpipe (zink over lavapipe, softpipe), glxinfo to
# name them, and the compositor that the driver rounds start the program
# under; those rounds read the program's memory, so they run natively only.
driver_pkgs="mesa-vulkan-drivers mesa-utils picom"
# An X server of several monitors (tests/support/with-monitors.sh): Xorg on
# the dummy video driver, its outputs laid out with xrandr.
monitor_pkgs="xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils"
# The Wayland compositors the screen saver's Wayland front is tested under
# (sway's and weston's headless backends, with swaybg for sway's background),
# the idle command, and the tools that take their screenshots (grim) and type
# into them (wtype).
wayland_pkgs="sway swaybg swayidle grim wtype weston kwin-wayland plasma-wayland-protocols python3-gi dbus-daemon"
# What every suite's tests drive, whatever processor the suite is built for:
# the above, and autopkgtest with Python, whose parser reads debian/tests.
suite_pkgs="$drive_pkgs autopkgtest python3"
# Debian's QA tools and what they run on.
qa_tools="blhc devscripts autopkgtest mmdebstrap"
qa_pkgs="$deb_pkgs $qa_tools piuparts reprotest disorderfs faketime strip-nondeterminism"
# The screen-saver rounds (tests/daemon): the session bus they start
# (dbus-run-session), GSettings' commands (gsettings, gdbus) and the dconf
# store that keeps MATE's settings between them. They run natively only.
session_pkgs="dbus-daemon libglib2.0-bin dconf-gsettings-backend"
test_pkgs="$picture_pkgs $bench_pkgs $deb_pkgs $cross_pkgs $web_pkgs $browser_pkgs $suite_pkgs $driver_pkgs $monitor_pkgs $wayland_pkgs valgrind $win_pkgs x11-apps wmctrl $("$top/scripts/win.sh" --wine-packages) $session_pkgs"

# How to act as root: directly, through sudo without a password, or not at all.
if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo"
else
  as_root="none"
fi
export DEBIAN_FRONTEND=noninteractive

# available PACKAGE: PACKAGE is installed, or this release's archive has it.
available() {
  dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -qx 'install ok installed' && return 0
  local c
  c=$(apt-cache policy "$1" 2>/dev/null | awk '/Candidate:/ { print $2 }')
  [ -n "$c" ] && [ "$c" != "(none)" ]
}

# The screen-saver daemons that this release has, and xfconf-query, which
# Xfce's settings are made with. Like every package here they come without
# their recommends, and never with what they suggest: a collection of screen
# savers, which the project does not install. A machine whose package lists were
# never read (a bare one) reads them first, so that a daemon that is merely
# not installed is installed, never taken for one the release lacks.
daemon_packages() {
  if [ "$as_root" != none ] && ! ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
    $as_root apt-get update -qq >/dev/null 2>&1 || true
  fi
  available mate-screensaver && echo mate-screensaver
  available xfce4-screensaver && echo xfce4-screensaver xfconf
  return 0
}

# The packages of the list that are not installed, apart by spaces: a name
# alone means this machine's architecture (or none, for a package of all
# architectures), name:ARCH that one. dpkg lists a library installed for two
# architectures once for each, so the instance of the one wanted is looked for.
native_arch=$(dpkg --print-architecture)
missing_of() {
  local pkg name arch missing=""
  for pkg in $(printf '%s\n' "$@" | sort -u); do
    name=${pkg%%:*} arch=$native_arch
    [ "$name" = "$pkg" ] || arch=${pkg#*:}
    dpkg-query -W -f='${Status} ${Architecture}\n' "$name" 2>/dev/null |
      grep -Eqx "install ok installed ($arch|all)" || missing="$missing $pkg"
  done
  echo "${missing# }"
}

# A door for another architecture, ARCH: the cross compiler natively, the
# libraries for ARCH through multiarch. dpkg learns the architecture only here,
# when such a door is asked for, and this says so first.
foreign_arch() {
  local door=$1 arch=$2
  dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
  if [ "$as_root" = none ]; then
    echo "make $door ARCH=$arch needs root or sudo to add the $arch architecture and its packages" >&2
    exit 1
  fi
  echo "make $door ARCH=$arch: adding the $arch architecture to dpkg (dpkg --add-architecture $arch), so that apt" \
    "can install $arch libraries beside this machine's; 'dpkg --remove-architecture $arch' takes it away once no" \
    "$arch package is left" >&2
  $as_root dpkg --add-architecture "$arch"
  $as_root apt-get update -qq
}

# Installs the packages of the list that are missing, or, where we may not,
# names them and fails.
install_missing() {
  local missing
  missing=$(missing_of "$@")
  [ -n "$missing" ] || return 0
  if [ "$as_root" = none ]; then
    echo "varnet needs these Debian packages: $missing (install them with: sudo apt-get install $missing)" >&2
    exit 1
  fi
  echo "installing: $missing" >&2
  $as_root apt-get update -qq
  # shellcheck disable=SC2086
  $as_root apt-get install -y -qq --no-install-recommends $missing
}

# The package cross-built for ARCH: its Build-Depends for ARCH.
cross_deb() {
  local arch=$1
  foreign_arch deb "$arch"
  install_missing build-essential dpkg-dev lintian "crossbuild-essential-$arch"
  if ! (cd "$top" && dpkg-checkbuilddeps -a "$arch" -P nocheck >/dev/null 2>&1); then
    if [ "$as_root" = none ]; then
      echo "varnet needs its build dependencies for $arch (install them with: sudo apt-get build-dep -a $arch -P nocheck $top)" >&2
      exit 1
    fi
    echo "installing the build dependencies for $arch" >&2
    $as_root apt-get build-dep -y -qq -a "$arch" -P nocheck "$top"
  fi
}

# Every test program built for ARCH and run under qemu-user: the cross
# compiler, CMake, the emulator and what the tests drive, for this machine
# (the same as the native suite's: tests/install/deps_check.sh holds the
# two suites' sets to each other);
# the libraries that the program, the test programs, the picture program and
# the benchmarks link, for ARCH (pkgconf:ARCH brings ARCH's pkg-config).
cross_test() {
  local arch=$1 lib libs=""
  [ -f "$top/cmake/toolchains/$arch-multiarch.cmake" ] ||
    { echo "make test ARCH=$arch: no toolchain for $arch (there is one for arm64)" >&2; exit 2; }
  for lib in pkgconf $run_libs $picture_libs $bench_libs; do
    libs="$libs $lib:$arch"
  done
  foreign_arch test "$arch"
  # shellcheck disable=SC2086
  install_missing "crossbuild-essential-$arch" cmake qemu-user $run_tools $suite_pkgs $libs
}

if [ -n "${2:-}" ] && [ "$2" != "$native_arch" ]; then
  case "$1" in
    deb) cross_deb "$2" ;;
    qa) cross_deb "$2"; install_missing $qa_tools ;;
    test) cross_test "$2" ;;
    *) echo "$0: an architecture is for the deb, qa and test sets" >&2; exit 2 ;;
  esac
  exit 0
fi

case "${1:-run}" in
  run) wanted=$run_pkgs ;;
  test) wanted="$test_pkgs $(daemon_packages)" ;;
  pictures) wanted=$picture_pkgs ;;
  bench) wanted=$bench_pkgs ;;
  deb) wanted=$deb_pkgs ;;
  qa) wanted=$qa_pkgs ;;
  web) wanted=$web_pkgs ;;
  cross) wanted="$cross_pkgs $("$top/scripts/win.sh" --wine-packages)" ;;
  win) wanted=$win_pkgs ;;
  # A contributor's build with the test programs, with g++ and with clang++
  # (scripts/builds.sh): GoogleTest, pugixml and Python are the test programs'.
  builds) wanted="$run_pkgs libgtest-dev libpugixml-dev clang python3" ;;
  *) echo "usage: $0 [run|test|pictures|bench|deb|qa|web|cross|win|builds]" >&2; exit 2 ;;
esac

# shellcheck disable=SC2086
install_missing $wanted
