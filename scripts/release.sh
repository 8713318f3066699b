#!/usr/bin/env bash
# The whole set of a release's files, made from the release commit and each
# checked as it is shipped, in DIST/VERSION/:
#   varnet-VERSION.tar.gz       the source (scripts/dist.sh), from which all the rest is built
#   varnet_VERSION_amd64.deb    the Debian package
#   varnet-screensaver_VERSION_amd64.deb  the screen saver's Debian package
#   varnet_VERSION_arm64.deb, varnet-screensaver_VERSION_arm64.deb  the same, cross-built for arm64
#   varnet-VERSION.html         the page
#   varnet-VERSION-windows-x86_64.zip  the Windows program and screen saver, its README and licence
#   varnet-VERSION-windows-x86_64.msi  the same as an installer
#   RELEASE-NOTES.md            the version's NEWS.md entry, with each file's size
#   SHA256SUMS                  the SHA-256 of every other file, written last, and only when
#                               every check passed
#   scripts/release.sh DIST
# The tarball is unpacked in a folder with no git above it, and the packages,
# the page and the Windows files are built from that tree alone. The checks
# run on the files of DIST/VERSION: the tarball by scripts/distcheck.sh (make
# test in it unpacked), each package by make qa's steps (scripts/qa.sh: it
# builds the package and checks that build; the file shipped must be the same
# bytes, and lintian reads the shipped file again), the shipped amd64 packages
# by apt in bare roots of Debian 12, 13 and testing, where each must install
# and pass its package tests (tests/release/package_everywhere.sh: varnet's
# window; the screen saver in a window handed over under X, and -root on a
# headless sway), the page by the browser tests (tests/web) and the version
# check on its metadata, the Windows files by the Wine tests (tests/win) on
# the program and the screen saver in the zip (the screen saver's cases on
# several monitors each under an Xorg with its layout's monitors,
# tests/support/with-monitors.sh, as ctest runs them), and on the
# installer. Where a tool would stamp the time, it is given the release
# commit's (SOURCE_DATE_EPOCH; the packages take the changelog's date, as
# dpkg-buildpackage does), so two runs from two clones give the same
# SHA256SUMS. The packages are built in a bare root of the oldest release they
# serve, Debian 12 (qa.sh with VARNET_QA_BUILD_SUITE), whatever this machine
# runs: built there, they run on 12, 13 and testing, and their bytes do not
# hang on this machine's packages. A build on Debian 13 is checked to be
# refused by apt on 12, where its program could not start
# (tests/release/newer_build_refused.sh). A failed check says which file and why; the others still run,
# and the script then fails. Each step's log is in DIST/VERSION.logs.
set -uo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIST" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
version=$(cmake -P "$top/cmake/version.cmake") || exit 1
mkdir -p "$1/$version"
out=$(cd "$1/$version" && pwd)
# Builds and roots are large: /var/tmp, not a /tmp that may be memory.
work=$(mktemp -d "${VARNET_RELEASE_TMP:-/var/tmp}/varnet-release.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
trap 'exit 130' INT TERM
logs=$out.logs
rm -rf "$logs"
mkdir -p "$logs"
find "$out" -mindepth 1 -delete

failed=0
# bad ARTIFACT WHY: one failed check, said at once and again at the end.
bad() {
  echo "release: FAIL: $1: $2" | tee -a "$logs/failures" >&2
  failed=1
}
# stage NAME COMMAND...: runs COMMAND with its output in DIST/VERSION.logs/NAME.log,
# and says its time; the status is COMMAND's. A failure shows the log's end; a
# skip (77, a case that cannot run here) shows its reason.
stage() {
  local name=$1 begin status result
  shift
  begin=$(date +%s)
  "$@" >"$logs/$name.log" 2>&1
  status=$?
  case $status in 0) result=pass ;; 77) result=skip ;; *) result=FAIL ;; esac
  printf 'release: %-22s %s %5d s\n' "$name" "$result" $(($(date +%s) - begin))
  case $result in
    FAIL) grep -v '^ *$' "$logs/$name.log" | tail -n 15 | cut -c1-240 | sed 's/^/    | /' ;;
    skip) grep -m 1 'skipped' "$logs/$name.log" | cut -c1-240 | sed 's/^/    | /' ;;
  esac
  return "$status"
}

# The source tarball, refused by dist.sh where the tracked files are not the commit's.
scripts_dist() { "$top/scripts/dist.sh" "$work/dist"; }
stage tarball scripts_dist || { bad "varnet-$version.tar.gz" "make dist failed: $(tail -n 3 "$logs/tarball.log")"; exit 1; }
tarball=varnet-$version.tar.gz
cp "$work/dist/$tarball" "$out/"
# The release commit's time, for the tools that would stamp their own; the
# packages take the changelog's date, as dpkg-buildpackage does.
epoch=$(git -C "$top" log -1 --format=%ct HEAD)
echo "release: $version of commit $(git -C "$top" rev-parse --short HEAD), dated $(date -u -d "@$epoch" '+%F %T') UTC"

# The tree everything else is built from: the tarball, unpacked where no git is.
mkdir -p "$work/src"
tar -C "$work/src" -xzf "$out/$tarball"
tree=$work/src/varnet-$version
"$tree/tests/release/version_check.sh" "$tree" >"$logs/version.log" 2>&1 ||
  bad "$tarball" "its versions disagree: $(cat "$logs/version.log")"

# The packages, built and checked by make qa's steps, from the tree, in a root
# of the oldest release served. The file shipped is the one qa built and
# checked; lintian reads the shipped file again.
kOldestSuite=bookworm
package() {
  local arch=$1 deb qa=$work/qa-$1 name
  local args=("$qa")
  [ "$arch" = "$(dpkg --print-architecture)" ] || args+=("$arch")
  stage "qa-$arch" env VARNET_QA_BUILD_SUITE=$kOldestSuite "$tree/scripts/qa.sh" "${args[@]}" ||
    bad "varnet_${version}_$arch.deb" "make qa's steps failed (logs in $logs/qa-$arch.log and $logs/qa-$arch/)"
  cp -r "$qa/qa$([ "${#args[@]}" -eq 1 ] || echo "-$arch")" "$logs/qa-$arch" 2>/dev/null
  cp "$qa"/*.build "$logs/qa-$arch/" 2>/dev/null
  for name in varnet varnet-screensaver; do
    deb=${name}_${version}_$arch.deb
    [ -f "$qa/$deb" ] || { bad "$deb" "make qa built no $deb"; continue; }
    cp "$qa/$deb" "$out/$deb"
    cmp -s "$qa/$deb" "$out/$deb" || bad "$deb" "the shipped file is not the one make qa checked"
    stage "lintian-$name-$arch" lintian --info --fail-on error,warning "$out/$deb" ||
      bad "$deb" "lintian finds an error or a warning in the shipped file"
  done
}
package amd64
package arm64

# The shipped amd64 packages, each installed by apt and run in a bare root of
# every release served; a failure names the file (or the release) and why.
# everywhere_bad: each failure of that check, as its file's.
everywhere_bad() {
  local line found=0
  while IFS= read -r line; do
    bad "${line%%: *}" "${line#*: }"
    found=1
  done < <(sed -n 's/^FAIL: //p' "$logs/packages-everywhere.log")
  [ "$found" -eq 1 ] || bad "varnet_${version}_amd64.deb" "the install on every release failed (log: $logs/packages-everywhere.log)"
}
stage packages-everywhere "$tree/tests/release/package_everywhere.sh" "$out" || everywhere_bad
# The same source built on Debian 13 must be refused by apt on 12, where its
# program could not start, and must run on 13.
stage newer-build-refused "$tree/tests/release/newer_build_refused.sh" "$tree" ||
  bad "varnet_${version}_amd64.deb" "built on Debian 13, it is not refused on Debian 12 where it cannot start, or does not run (log: $logs/newer-build-refused.log)"

# The page, built from the tree as make web builds it, then tested where it is
# shipped: every Chromium case of tests/web and the Firefox test.
page=varnet-$version.html
web() { SOURCE_DATE_EPOCH=$epoch "$tree/scripts/web.sh" "$work/build/web" "$work/web"; }
if stage page web; then
  cp "$work/web/varnet.html" "$out/$page"
  "$tree/tests/release/version_check.sh" "$tree" "$out/$page" >"$logs/page-version.log" 2>&1 ||
    bad "$page" "its metadata's version: $(cat "$logs/page-version.log")"
  cases=$(sed -n 's/^set(VARNET_CHROMIUM_CASES \(.*\))$/\1/p' "$tree/tests/web/chromium.cmake")
  [ -n "$cases" ] || bad "$page" "no Chromium cases in tests/web/chromium.cmake"
  for c in $cases; do
    stage "page-chromium-$c" /usr/bin/python3 "$tree/tests/web/page_test.py" "$c" "$out/$page" ||
      bad "$page" "the Chromium case $c fails on it"
  done
  stage page-firefox "$tree/tests/support/with-xvfb.sh" /usr/bin/python3 "$tree/tests/web/firefox_test.py" "$out/$page" ||
    bad "$page" "the Firefox test fails on it"
else
  bad "$page" "make web's build failed"
fi

# The Windows files, built from the tree as make win builds them: the zip and
# the installer. The zip's program is the one the Wine tests start (every case
# of tests/win), and the installer is installed, started and removed under Wine.
# win_cases VAR: the cases that tests/win/CMakeLists.txt lists in its loop
# "foreach(VAR ...)".
win_cases() {
  sed -n "/^foreach($1 /,/)/p" "$tree/tests/win/CMakeLists.txt" | sed "s/^foreach($1//; s/).*//"
}
# monitor_cases: the multi-monitor cases, CASE=LAYOUT each, from the command
# that tests/win/CMakeLists.txt runs for its list "monitor_cases".
monitor_cases() {
  local command
  command=$(sed -n 's/^execute_process(COMMAND \${WIN_PYTHON} \${WIN_TESTS}\/\(.*\) OUTPUT_VARIABLE monitor_cases.*/\1/p' \
    "$tree/tests/win/CMakeLists.txt")
  [ -z "$command" ] || (cd "$tree/tests/win" && /usr/bin/python3 $command)
}
# The command of each such case in tests/win/CMakeLists.txt, which windows() runs.
kMonitorCommand='${MONITORS} ${layout} ${WIN_PYTHON} ${WIN_TESTS}/saver_test.py ${scr} ${saver_host} ${saver_case}'
windows() {
  local zip=varnet-${version}-windows-x86_64.zip msi=varnet-${version}-windows-x86_64.msi exe scr host cases c entry
  win() { SOURCE_DATE_EPOCH=$epoch "$tree/scripts/win.sh" "$work/build/win" "$work/win"; }
  stage win win || { bad "$zip" "make win's build failed"; return; }
  # zip stamps every entry with its file's time, the build's; strip-nondeterminism
  # gives each the release commit's. The installer's codes and times are made
  # the same by scripts/win.sh itself from SOURCE_DATE_EPOCH.
  strip-nondeterminism -t zip -T "$epoch" "$work/win/$zip" || { bad "$zip" "strip-nondeterminism failed on it"; return; }
  cp "$work/win/$zip" "$work/win/$msi" "$out/" || { bad "$zip" "make win made no $zip and $msi"; return; }
  mkdir -p "$work/unzipped"
  (cd "$work/unzipped" && unzip -q "$out/$zip") || { bad "$zip" "it does not unzip"; return; }
  exe=$work/unzipped/varnet-$version/varnet.exe
  stage win-zip "$tree/tests/win/zip_check.sh" "$out/$zip" "$work/win/varnet.exe" "$version" ||
    bad "$zip" "it does not hold the program, the README and the licence as it should"
  cases=$(win_cases case)
  [ -n "$cases" ] || bad "$zip" "no Wine cases in tests/win/CMakeLists.txt"
  for c in $cases; do
    stage "win-$c" "$tree/tests/support/with-xvfb.sh" /usr/bin/python3 "$tree/tests/win/window_test.py" "$exe" "$c" ||
      bad "$zip" "the Wine case $c fails on its varnet.exe"
  done
  # The screen saver in the zip, as Windows starts it: every case of
  # tests/win's screen-saver list, with the host program of the build that
  # plays the settings page, and its file and resources.
  scr=$work/unzipped/varnet-$version/varnet.scr
  host=$work/build/win/varnet/varnet_saver_host.exe
  stage win-scr-file "$tree/tests/win/pe_check.sh" "$scr" || bad "$zip" "its varnet.scr is not a GUI program needing only Windows' DLLs"
  stage win-scr-resources /usr/bin/python3 "$tree/tests/win/resources_check.py" "$scr" "$tree" ||
    bad "$zip" "its varnet.scr's resources are not what they should be"
  cases=$(win_cases saver_case)
  [ -n "$cases" ] || bad "$zip" "no screen-saver cases in tests/win/CMakeLists.txt"
  for c in $cases; do
    stage "win-scr-$c" "$tree/tests/support/with-xvfb.sh" /usr/bin/python3 "$tree/tests/win/saver_test.py" "$scr" "$host" "$c" ||
      bad "$zip" "the Wine case $c fails on its varnet.scr"
  done
  # /s on several monitors, as ctest runs it: each case of the list that
  # tests/win/CMakeLists.txt takes from the script, under an Xorg with its
  # layout's monitors. A case that says it cannot run on this Wine skips in
  # its one line, as under make test; a skip for want of the X server that
  # make test installs is a failure, as there.
  cases=$(monitor_cases)
  [ -n "$cases" ] || bad "$zip" "no multi-monitor cases from tests/win/CMakeLists.txt"
  grep -qF "$kMonitorCommand" "$tree/tests/win/CMakeLists.txt" ||
    bad "$zip" "tests/win/CMakeLists.txt runs its multi-monitor cases otherwise than this script does: not \"$kMonitorCommand\""
  for entry in $cases; do
    c=${entry%%=*}
    stage "win-scr-$c" "$tree/tests/support/with-monitors.sh" "${entry#*=}" \
      /usr/bin/python3 "$tree/tests/win/saver_test.py" "$scr" "$host" "$c"
    case $? in
      0) ;;
      77) grep -q '^skipped, no ' "$logs/win-scr-$c.log" && bad "$zip" "the Wine case $c was skipped for want of what make test installs" ;;
      *) bad "$zip" "the Wine case $c on the monitors ${entry#*=} fails on its varnet.scr" ;;
    esac
  done
  stage win-installer "$tree/tests/support/with-xvfb.sh" "$tree/tests/win/install_test.sh" "$out/$msi" "$exe" ||
    bad "$msi" "installed, started and removed under Wine, it fails"
}
windows

# The source, last: make test in the shipped tarball, unpacked alone.
stage distcheck "$tree/scripts/distcheck.sh" "$out/$tarball" || bad "$tarball" "make test fails in it unpacked (log: $logs/distcheck.log)"

if [ "$failed" -ne 0 ]; then
  echo "release: $version NOT released, no SHA256SUMS; what failed:" >&2
  sed 's/^release: FAIL: /  /' "$logs/failures" >&2
  exit 1
fi

# The notes: the version's NEWS.md entry, and each file with its size.
files=$(cd "$out" && ls | LC_ALL=C sort)
{
  echo "# varnet $version"
  echo
  awk -v v="$version" '/^## / { on = index($0, "## " v " ") == 1; next } on' "$tree/NEWS.md" | sed '/./,$!d'
  echo
  echo "## Files"
  echo
  echo "| file | bytes |"
  echo "|---|---|"
  for f in $files; do echo "| \`$f\` | $(stat -c %s "$out/$f") |"; done
  echo
  echo "Check them with \`sha256sum -c SHA256SUMS\`."
} | cat -s >"$out/RELEASE-NOTES.md"
touch -d "@$epoch" "$out"/*
(cd "$out" && sha256sum $(ls | LC_ALL=C sort) >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
touch -d "@$epoch" "$out/SHA256SUMS"
echo "release: $version in $out, every check passed ($(($(date +%s) - start)) s):"
(cd "$out" && ls -l --time-style=+ | tail -n +2 | awk '{ printf "  %10d  %s\n", $5, $NF }')
