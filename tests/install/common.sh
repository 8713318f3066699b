# Shared by the install, package and release tests: failure bookkeeping, a scratch
# folder removed on exit, the AppStream id and the list of files an
# installation must hold.

# The AppStream id, a reverse domain name; the desktop entry and the metainfo
# are named after it, while the command, the man page and the icon are varnet.
app_id=org.example.varnet

failures=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnet-install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# fail MESSAGE...: records one failed check and says what it was.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# finish: ends the test, failed if any check failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# expected_files BINDIR MANDIR DATADIR: the files of the program varnet that
# an installation holds, relative to its prefix, sorted.
expected_files() {
  {
    echo "$1/varnet"
    echo "$2/man6/varnet.6"
    echo "$3/applications/$app_id.desktop"
    echo "$3/metainfo/$app_id.metainfo.xml"
    for n in 48 64 128 256; do
      echo "$3/icons/hicolor/${n}x${n}/apps/varnet.png"
    done
  } | LC_ALL=C sort
}

# The daemons' program folders, where the installation links the screen saver
# (MATE's on Debian 12, MATE's on Debian 13, Xfce's), relative to the prefix.
saver_folders="lib/mate-screensaver/mate-screensaver libexec/mate-screensaver libexec/xfce4-screensaver"

# saver_files BINDIR MANDIR DATADIR: the files and links of the screen saver,
# varnet-saver, that an installation holds, relative to its prefix, sorted.
saver_files() {
  {
    echo "$1/varnet-saver"
    echo "$2/man6/varnet-saver.6"
    echo "$3/applications/screensavers/varnet.desktop"
    local folder
    for folder in $saver_folders; do
      echo "$folder/varnet-saver"
    done
  } | LC_ALL=C sort
}

# files_under DIR: every file and link below DIR, relative to it, sorted.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n') | LC_ALL=C sort
}

# install_into BUILD PREFIX: installs the build into PREFIX, quietly unless it fails.
install_into() {
  local log="$scratch/install.log"
  if ! cmake --install "$1" --prefix "$2" >"$log" 2>&1; then
    cat "$log" >&2
    fail "cmake --install $1 --prefix $2"
    return 1
  fi
}

# png_size FILE: prints "WIDTHxHEIGHT" from a PNG's header, or nothing if FILE
# does not start with the PNG signature and an IHDR chunk.
png_size() {
  local head
  head=$(od -An -tx1 -N24 -v "$1" | tr -d ' \n')
  [ "${head:0:16}" = "89504e470d0a1a0a" ] || return 0
  [ "${head:24:8}" = "49484452" ] || return 0
  echo "$((16#${head:32:8}))x$((16#${head:40:8}))"
}
