#!/usr/bin/env bash
# Makes sure the Debian packages that building, running or testing varnet needs are installed.
#   scripts/deps.sh run       compiler, CMake, freeglut, GLU, Mesa's GL, GoogleTest, Xlib,
#                             libpng, libwebp and Google Benchmark (the build includes the
#                             test programs, the picture program and the benchmarks)
#   scripts/deps.sh test      the above plus what the tests drive: Xvfb, xauth, xdotool,
#                             xwininfo, valgrind, the desktop-entry, AppStream and man-page
#                             checkers, and the Debian packaging tools with lintian
#   scripts/deps.sh pictures  the run set plus Xvfb
#   scripts/deps.sh bench     the run set plus Xvfb, gnuplot and jq
#   scripts/deps.sh deb       the run set plus the Debian packaging tools and lintian
# Installed packages are checked first, so a machine that has everything starts at once.
# Missing packages are installed through apt when we are root or may use sudo without a
# password; otherwise one line names what to install and the script fails.
set -eu

run_pkgs="g++ cmake pkg-config freeglut3-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0 libgtest-dev libx11-dev libpng-dev libwebp-dev libbenchmark-dev"
x_pkgs="xvfb xauth"
deb_pkgs="debhelper dpkg-dev lintian"
test_pkgs="$run_pkgs $x_pkgs $deb_pkgs xdotool x11-utils valgrind desktop-file-utils appstream man-db"
picture_pkgs="$run_pkgs $x_pkgs"
bench_pkgs="$run_pkgs $x_pkgs gnuplot-nox jq"

case "${1:-run}" in
  run) wanted=$run_pkgs ;;
  test) wanted=$test_pkgs ;;
  pictures) wanted=$picture_pkgs ;;
  bench) wanted=$bench_pkgs ;;
  deb) wanted="$run_pkgs $deb_pkgs" ;;
  *) echo "usage: $0 [run|test|pictures|bench|deb]" >&2; exit 2 ;;
esac

missing=""
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing="$missing $pkg"
done
missing=${missing# }
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo"
else
  echo "varnet needs these Debian packages: $missing (install them with: sudo apt-get install $missing)" >&2
  exit 1
fi

echo "installing:$missing" >&2
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -qq
# shellcheck disable=SC2086
$as_root apt-get install -y -qq --no-install-recommends $missing
