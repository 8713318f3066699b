#!/usr/bin/env bash
# scripts/deps.sh reads what dpkg has installed as dpkg reports it, on a
# made-up machine: stand-ins for dpkg, dpkg-query, dpkg-checkbuilddeps,
# apt-get, id and sudo come
# first on PATH, so nothing is installed and the real package database is
# never read. The machine is amd64 with arm64 added, as after
# `make test ARCH=arm64`, and runs as an ordinary user without sudo.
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
run_set="g++ cmake pkgconf libglut-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0 libx11-dev"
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
# nothing to do, so no root is needed. Its packages are read from the script.
: >"$installed"
for p in crossbuild-essential-arm64 cmake qemu-user xvfb xauth xdotool x11-utils openbox strace \
  desktop-file-utils appstream man-db; do
  echo "$p amd64" >>"$installed"
done
for p in pkgconf libglut-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0 libx11-dev \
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

finish
