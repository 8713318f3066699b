#!/usr/bin/env bash
# Debian's own QA on the packages: builds the source package and the binary
# packages varnet and varnet-screensaver from the tracked files of this work
# tree and runs Debian's QA tools on them.
#   scripts/qa.sh DIST [ARCH]      ARCH: the package cross-built for that architecture (arm64)
# The built files and the build log (varnet_VERSION_ARCH.build) go to DIST, each
# tool's log to DIST/qa/ (DIST/qa-ARCH/ for another architecture). One line per step says its name, its result and its
# time in seconds; a failed step does not stop the others, but the script then
# ends with status 1.
#   lintian         -I -E --pedantic on the .changes (the .dsc and every .deb): no tag
#                   left that is neither mended nor overridden with a reason
#   blhc            --all --debian on the build log: nothing reported
#   hardening-check the packaged /usr/games/varnet and /usr/games/varnet-saver have
#                   every protection that this release's dpkg-buildflags turns on for
#                   the package (hardening=+all)
#   piuparts        installs and purges both packages together in a root of this
#                   release, and finds nothing left behind
#   reprotest       builds the source package twice, the second time with every
#                   variation that can run here; the .debs of both builds must equal
#                   this build's
#   autopkgtest     debian/tests against both built .debs in a root of this release
#                   (the chroot runner, on a throwaway copy of the root)
# The roots come from one base root of the running release (mmdebstrap, minbase),
# made once and kept in ~/.cache/varnet-qa (VARNET_QA_CACHE), so a second run starts
# at once; it is made again when a week old. Nothing of this machine's /etc changes.
# With ARCH (arm64): the cross build, lintian, blhc, hardening-check, and the
# autopkgtest in a root of this machine's architecture that has ARCH added, the
# program run under qemu-user. piuparts and reprotest stay with the native package
# (see the summary the script prints).
# With VARNET_QA_BUILD_SUITE=SUITE (bookworm, say; make release sets it), the
# packages are built in a bare root of that release instead of on this machine:
# minbase with build-essential and debian/control's Build-Depends (for ARCH, the
# cross build's), made by scripts/debian-root.sh and kept beside the others. The
# checks stay as they are, with that release in place of the running one: its
# dpkg-buildflags and start files for hardening-check, its base root for piuparts
# and autopkgtest, and its toolchain for reprotest, which runs in the build root
# (the machine's own packages, even of the same release, may be older or newer).
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 DIST [ARCH]" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "$0: makes roots and mounts in them: run it as root" >&2; exit 2; }
native=$(dpkg --print-architecture)
arch=${2:-$native}
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
dist=$(cd "$1" && pwd)
logs=$dist/qa$([ "$arch" = "$native" ] || echo "-$arch")
mkdir -p "$logs"
cache=${VARNET_QA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnet-qa}
# Roots and builds are large: /var/tmp, not a /tmp that may be memory.
work=$(mktemp -d /var/tmp/varnet-qa.XXXXXX)
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}"; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
base="varnet_${version}_${arch}"
changes=$dist/$base.changes
deb=$dist/$base.deb
# The binary packages, each with a program to check for hardening.
saver_deb=$dist/varnet-screensaver_${version}_${arch}.deb
debs=("$deb" "$saver_deb")
declare -A kProgramOf=([$deb]=usr/games/varnet [$saver_deb]=usr/games/varnet-saver)
buildlog=$dist/$base.build
dsc=$dist/varnet_${version}.dsc
mine=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
codename=${VARNET_QA_BUILD_SUITE:-$mine}
# The build root, where the packages are built in a root of another release's.
broot=
# in_build COMMAND...: COMMAND where the packages are built (the build root, or
# here). The root is made the root of a mount namespace of its own rather than
# chrooted into: a chrooted process may make no user namespace, in which
# reprotest varies the host and domain names. Where this script itself runs
# in a chroot (a fresh root), / is no mount point and a new namespace cannot
# make its mounts private: there the build root is chrooted into, and
# reprotest says that it cannot vary the domain name.
# Either way the command starts with the build root's own clean environment.
own_namespace=0
unshare -m --propagation private true 2>/dev/null && own_namespace=1
kBuildEnv=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8)
in_build() {
  if [ -n "$broot" ] && [ "$own_namespace" = 1 ]; then
    unshare -m --propagation private sh -c 'mount --rbind "$1" "$1" && cd "$1" && mkdir -p .oldroot &&
      pivot_root . .oldroot && umount -l /.oldroot && shift && exec "$@"' sh "$broot" "${kBuildEnv[@]}" "$@"
  elif [ -n "$broot" ]; then
    chroot "$broot" "${kBuildEnv[@]}" "$@"
  else
    env "$@"
  fi
}

# step NAME FUNCTION: runs FUNCTION with its output in DIST/qa/NAME.log and says
# its result and time, and the last line FUNCTION gave to note.
failed=0
summary=()
step() {
  local name=$1 fn=$2 start end status result note
  start=$(date +%s.%N)
  "$fn" >"$logs/$name.log" 2>&1 3>"$work/note"
  status=$?
  end=$(date +%s.%N)
  note=$(tail -n 1 "$work/note" | cut -c1-160)
  if [ "$status" -eq 0 ]; then result=pass; else result=FAIL; failed=1; fi
  printf '%-16s %-4s %6.1f s  %s\n' "$name" "$result" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$note" | tee -a "$logs/summary"
  # A failure shows where it is, even where the logs go away with the machine.
  [ "$status" -eq 0 ] || grep -v '^ *$' "$logs/$name.log" | tail -n 12 | cut -c1-240 | sed 's/^/    | /'

}
# note LINE: a line for the log and for the step's summary.
note() {
  echo "$*"
  echo "$*" >&3
}
skip() {
  printf '%-16s %-4s %6s    %s\n' "$1" skip - "$2" | tee -a "$logs/summary"
}
: >"$logs/summary"

# One build job per core, at most eight, unless the caller chose.
if [[ "${DEB_BUILD_OPTIONS:-}" != *parallel=* ]]; then
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -le 8 ] || jobs=8
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs"
fi

# The source and binary packages, built as scripts/deb.sh builds the binary one,
# with the log kept for blhc.
build() {
  local outside=$work/build tree f
  if [ -n "${VARNET_QA_BUILD_SUITE:-}" ]; then
    build_root || return 1
    outside=$broot/build
  fi
  tree=$outside/varnet
  mkdir -p "$tree"
  "$top/scripts/copy-tracked.sh" "$top" "$tree" || return 1
  # The options head the log, as on Debian's build daemons: blhc reads the job count
  # there, to know how far apart a compile line may be from its progress line.
  echo "DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS" >"$buildlog"
  if [ "$arch" = "$native" ]; then
    in_build DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS" sh -c "cd ${tree#"$broot"} && dpkg-buildpackage -us -uc" >>"$buildlog" 2>&1
  else
    in_build DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck" \
      sh -c "cd ${tree#"$broot"} && dpkg-buildpackage -us -uc --host-arch $arch -Pnocheck" >>"$buildlog" 2>&1
  fi || { tail -n 30 "$buildlog"; note "dpkg-buildpackage failed: $buildlog"; return 1; }
  mv -f "$outside/$base.changes" "$dist/"
  for f in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$changes"); do
    mv -f "$outside/$f" "$dist/"
  done
  note "built $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$changes" | tr '\n' ' ')"
}

# build_root: the build root of VARNET_QA_BUILD_SUITE for ARCH, unpacked from its
# kept tarball, with /proc, /dev and /dev/pts (reprotest's disorderfs needs /dev/fuse).
build_root() {
  local tarball d
  tarball=$("$top/scripts/debian-root.sh" "$VARNET_QA_BUILD_SUITE" "$top/debian/control" "$arch" 2>"$logs/build-root.log") ||
    { tail -n 20 "$logs/build-root.log"; note "no build root of $VARNET_QA_BUILD_SUITE: $logs/build-root.log"; return 1; }
  broot=$work/build-root
  mkdir -p "$broot"
  tar -C "$broot" --same-owner --numeric-owner -xzf "$tarball" || return 1
  mount -t proc proc "$broot/proc" && mounted+=("$broot/proc") || return 1
  for d in dev dev/pts; do
    mount --bind "/$d" "$broot/$d" && mounted+=("$broot/$d") || return 1
  done
  echo "built in $VARNET_QA_BUILD_SUITE's root ($(cat "$broot/etc/debian_version")), from $tarball"
}

# The Standards-Version is the newest that Debian 12's lintian knows: a newer one
# draws a warning there, and an override of either tag is an unused override on
# the other release. So a lintian that knows newer versions may say, as its one
# note, that this version is out of date; it is shown as tolerated, never hidden.
kOldestReleaseStandards=4.6.2
run_lintian() {
  local out tolerated standards
  out=$(lintian -I -E --pedantic --tag-display-limit 0 "$changes" 2>&1)
  local status=$?
  out=$(echo "$out" | grep -v 'running with root privileges is not recommended')
  standards=$(sed -n 's/^Standards-Version: *//p' "$top/debian/control")
  if [ "$standards" = "$kOldestReleaseStandards" ]; then
    tolerated=$(echo "$out" | grep -E "^I: varnet source: out-of-date-standards-version $standards ")
    out=$(echo "$out" | grep -vxF -e "$tolerated")
  fi
  [ -z "$out" ] || echo "$out"
  [ "$status" -eq 0 ] && [ -z "$out" ] || { note "lintian: $(echo "$out" | grep -c '^[A-Z]: ') tags"; return 1; }
  [ -z "$tolerated" ] || note "tolerated, the Standards-Version Debian 12 knows: $tolerated"
  note "no tag ($(lintian --version))${tolerated:+, but the tolerated note on the Standards-Version}"
}

# blhc checks the log against the flags the build's own release gives: a newer
# blhc asks for protections an older dpkg-buildflags has no default for. So a
# build in a build root is checked by that root's blhc.
run_blhc() {
  local out status log=$buildlog
  if [ -n "$broot" ]; then
    in_build DEBIAN_FRONTEND=noninteractive sh -c 'command -v blhc >/dev/null ||
      { apt-get update -qq && apt-get install -y -qq --no-install-recommends blhc; }' ||
      { note "blhc cannot be installed in the build root"; return 1; }
    mkdir -p "$broot/qa" && cp "$buildlog" "$broot/qa/" || return 1
    log=/qa/${buildlog##*/}
    echo "in $codename's build root ($(cat "$broot/etc/debian_version"))"
  fi
  out=$(in_build blhc --all --debian "$log" 2>&1)
  status=$?
  [ -z "$out" ] || echo "$out"
  [ "$status" -eq 0 ] && [ -z "$out" ] || { note "blhc reported $(echo "$out" | wc -l) lines"; return 1; }
  note "nothing reported"
}

# The protections dpkg-buildflags gives the package on this release, and the line
# hardening-check reports each on; FEATURE:ARCH where that architecture's line
# is another, read where the report has it. Control flow integrity is x86's
# IBT; AArch64's branch protection (BTI and pointer authentication) has a line
# of its own where hardening-check knows it (not Debian 12's).
declare -A kCheckLine=(
  [pie]="Position Independent Executable"
  [stackprotector]="Stack protected"
  [stackprotectorstrong]="Stack protected"
  [fortify]="Fortify Source functions"
  [relro]="Read-only relocations"
  [bindnow]="Immediate binding"
  [stackclash]="Stack clash protection"
  [branch]="Control flow integrity"
  [branch:arm64]="Branch Protection"
)
# compiled_with FLAG: the build log has compile lines, and FLAG on each.
compiled_with() {
  local lines
  lines=$(grep -E '(^|[ /])(c\+\+|g\+\+|gcc|cc|[a-z0-9_]+-linux-gnu-g(cc|\+\+))(-[0-9]+)? .* -c ' "$buildlog")
  [ -n "$lines" ] && ! echo "$lines" | grep -vqF -- "$1"
}
# The compiler flag of the branch feature for the package's architecture, the
# start file every program links, and whether it carries the CFI property.
cfi_flag() {
  in_build DEB_HOST_ARCH="$arch" DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CFLAGS |
    grep -oE -- '-fcf-protection|-mbranch-protection=[a-z+-]+' | head -n 1
}
start_file() {
  local gcc=gcc
  [ "$arch" = "$native" ] || gcc=$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2>/dev/null)-gcc
  in_build "$gcc" -print-file-name=Scrt1.o
}
start_file_marked() {
  readelf -n "$broot$(start_file)" | grep -qE 'x86 feature:.*IBT|AArch64 feature:.*BTI'
}
run_hardening() {
  local d bad=0 checked=""
  for d in "${debs[@]}"; do
    harden_one "$d" "${kProgramOf[$d]}" || bad=1
    checked="$checked $(basename "${kProgramOf[$d]}")"
  done
  [ "$bad" -eq 0 ] || { note "protections missing"; return 1; }
  note "yes:$(features | grep -v '^format$' | tr '\n' ' ')in$checked"
}
# features: the hardening features dpkg-buildflags turns on for the package.
features() {
  local hardening=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS *= *//p' "$top/debian/rules")
  in_build DEB_HOST_ARCH="$arch" DEB_BUILD_MAINT_OPTIONS="$hardening" dpkg-buildflags --query-features hardening |
    awk '/^Feature:/ { f = $2 } /^Enabled: yes/ { print f }'
}
# harden_one DEB PROGRAM: PROGRAM, a path in DEB, has every protection turned on.
harden_one() {
  local feature check line report bad=0
  rm -rf "$work/deb" && dpkg-deb -x "$1" "$work/deb" || return 1
  report=$(hardening-check "$work/deb/$2" 2>&1)
  echo "$report"
  echo "dpkg-buildflags ($arch) turns on: $(echo $(features))"
  for feature in $(features); do
    [ -n "${kCheckLine[$feature]:-}" ] || continue   # format: compile-time warnings only, which blhc sees
    check=${kCheckLine[$feature:$arch]:-${kCheckLine[$feature]}}
    echo "$report" | grep -qF "$check:" || check=${kCheckLine[$feature]}
    line=$(echo "$report" | grep -F "$check:")
    case $feature:$line in
      *": yes"*) ;;
      # The stack clash probes show only in functions with large frames, which the
      # program may lack: then the flag must be on every compile line of the log.
      "stackclash:"*": unknown"*)
        if compiled_with -fstack-clash-protection; then
          echo "stack clash: no large frame to probe, and every compile line has -fstack-clash-protection"
        else
          echo "not protected ($feature): $line, and a compile line lacks -fstack-clash-protection"; bad=1
        fi ;;
      # The linker marks a program for control flow integrity only when every object
      # it links is marked, and Debian's C library start files are not: then the
      # flag must be on every compile line, and the start file seen unmarked.
      "branch:"*": no"*)
        if [ -n "$(cfi_flag)" ] && compiled_with "$(cfi_flag)" && ! start_file_marked; then
          echo "control flow: every compile line has $(cfi_flag), and the C library's $(start_file) is unmarked, so no program here is"
        else
          echo "not protected ($feature): $line"; bad=1
        fi ;;
      *) echo "not protected ($feature): ${line:-no line '$check'}"; bad=1 ;;
    esac
  done
  return "$bad"
}

# The base root of the release, made once and kept (scripts/debian-root.sh).
base_root() {
  local tarball=$cache/$codename-$native.tar.gz
  [ -n "$codename" ] || { note "/etc/os-release names no VERSION_CODENAME"; return 1; }
  if [ -f "$tarball" ] && [ -n "$(find "$tarball" -mtime -7)" ]; then
    note "kept from an earlier run: $tarball"
    return 0
  fi
  VARNET_QA_CACHE=$cache "$top/scripts/debian-root.sh" "$codename" || { note "mmdebstrap failed"; return 1; }
  note "made $tarball ($(du -h "$tarball" | cut -f1))"
}
base_tarball() { echo "$cache/$codename-$native.tar.gz"; }

run_piuparts() {
  piuparts --basetgz="$(base_tarball)" --keep-sources-list --tmpdir="$work" \
    --log-file="$logs/piuparts-full.log" "${debs[@]}" || { note "piuparts failed: $logs/piuparts-full.log"; return 1; }
  grep -q '^.*PASS: All tests' "$logs/piuparts-full.log" || { note "piuparts did not say PASS"; return 1; }
  note "install and purge of $(echo "${debs[@]##*/}") pass, nothing left behind"
}

# reprotest's variations that cannot run here, each with why; the rest of +all runs.
# in_reprotest COMMAND...: COMMAND where reprotest runs: where the packages were
# built, whose toolchain must make the same bytes again.
in_reprotest() {
  in_build "$@"
}
reprotest_blocked() {
  echo "user_group: needs a second build user and sudo (with a host argument that Debian 12's sudo refuses)"
  # Without sudo, reprotest varies the host and domain names in a user namespace of its own.
  in_reprotest unshare -r --uts true 2>/dev/null ||
    echo "domain_host: no user namespace here (unshare -r --uts fails: a chroot, or user namespaces turned off)"
  local probe=$rwork/disorderfs
  mkdir -p "$probe/from" "$probe/to"
  if in_reprotest disorderfs -q "${probe#"$rroot"}/from" "${probe#"$rroot"}/to" 2>/dev/null; then
    in_reprotest fusermount -u "${probe#"$rroot"}/to" 2>/dev/null || umount "$probe/to"
  else
    echo "fileordering: disorderfs cannot mount here (no FUSE device)"
  fi
}
run_reprotest() {
  local blocked vary=+all rwork=$work rroot= rdsc=$dsc store f
  if [ -n "$broot" ]; then
    # In the build root, with reprotest and the tools of its variations.
    rroot=$broot
    rwork=$broot/qa
    mkdir -p "$rwork"
    in_build DEBIAN_FRONTEND=noninteractive sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends reprotest faketime disorderfs' ||
      { note "reprotest cannot be installed in the build root"; return 1; }
    cp "$dsc" "$rwork/" && for f in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* //p' "$dsc"); do cp "$dist/$f" "$rwork/"; done || return 1
    rdsc=/qa/${dsc##*/}
    echo "in $codename's build root ($(cat "$broot/etc/debian_version"))"
  fi
  store=$rwork/reprotest
  blocked=$(reprotest_blocked)
  echo "variations not run:"
  echo "$blocked" | sed 's/^/  /'
  for f in $(echo "$blocked" | cut -d: -f1); do vary="$vary,-$f"; done
  echo "reprotest --vary=$vary"
  # The control build gets the build's own job count; the variation of CPU
  # counts then gives the second build another.
  in_reprotest sh -c "cd ${rwork#"$rroot"} && reprotest --vary=$vary --min-cpus=$(echo "$DEB_BUILD_OPTIONS" | sed -n 's/.*parallel=\([0-9]*\).*/\1/p') --store-dir=${store#"$rroot"} $rdsc -- null" ||
    { note "reprotest: not reproducible with --vary=$vary"; return 1; }
  # The store keeps the control build's files; the experiment's equal them, or reprotest failed.
  for f in "${debs[@]}"; do
    cmp "$store/control/source-root/${f##*/}" "$f" ||
      { note "reprotest's build of ${f##*/} differs from this build's"; return 1; }
  done
  note "reproducible with --vary=$vary, identical to $(echo "${debs[@]##*/}")"
}

# The autopkgtest, in a throwaway copy of the base root. A package for another
# architecture is tested in a root that has that architecture added, with
# qemu-user, and its test Depends name the package for that architecture
# (a plain name means this machine's).
run_autopkgtest() {
  local root=$work/autopkgtest-root src=$work/testsrc setup="apt-get update -qq" extra=()
  mkdir -p "$root"
  tar -C "$root" --same-owner --numeric-owner -xzf "$(base_tarball)" || return 1
  # A system has its /proc: Mesa reads /proc/cpuinfo, and says so on stderr when it cannot.
  mount -t proc proc "$root/proc" || return 1
  mounted+=("$root/proc")
  rm -rf "$src" "$logs/autopkgtest" && dpkg-source -x "$dsc" "$src" >/dev/null || return 1
  if [ "$arch" != "$native" ]; then
    setup="dpkg --add-architecture $arch && apt-get update -qq && apt-get install -y -qq --no-install-recommends qemu-user"
    sed -E "s/^Depends: (varnet|varnet-screensaver),/Depends: \1:$arch,/" "$src/debian/tests/control" >"$work/control-$arch"
    extra=(--override-control="$work/control-$arch")
  fi
  autopkgtest --output-dir="$logs/autopkgtest" --setup-commands="$setup" -B "${extra[@]}" \
    "${debs[@]}" "$src/" -- chroot "$root"
  local status=$?
  local results
  results=$(tr '\n' ';' <"$logs/autopkgtest/summary" 2>/dev/null | sed 's/  */ /g')
  [ "$status" -eq 0 ] || { note "autopkgtest failed (status $status): $results"; return 1; }
  note "$results"
}

echo "qa of $base on $(. /etc/os-release && echo "$PRETTY_NAME"); logs in $logs"
step build build
if [ ! -f "$deb" ] || [ ! -f "$saver_deb" ]; then
  for s in lintian blhc hardening-check piuparts reprotest autopkgtest; do skip "$s" "no package was built"; done
  exit 1
fi
step lintian run_lintian
step blhc run_blhc
step hardening-check run_hardening
step base-root base_root
if [ "$arch" = "$native" ]; then
  step piuparts run_piuparts
  step reprotest run_reprotest
else
  skip piuparts "installs and purges in a root of $arch, whose programs cannot run here without binfmt"
  skip reprotest "its builds are native ones; the cross build's reproducibility is the native reprotest's"
fi
step autopkgtest run_autopkgtest
[ "$failed" -eq 0 ] || { echo "qa: some steps failed (logs in $logs)"; exit 1; }
echo "qa: every step passed"
