#!/usr/bin/env bash
# A Windows program as varnet.exe must be: a 64-bit x86 PE file (PE32+) for
# Windows' GUI subsystem (no console window opens with it) that imports from
# Windows' own DLLs alone, so that the one file runs on any 64-bit Windows
# with nothing installed beside it.
#   pe_check.sh PROGRAM.exe
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM.exe" >&2
  exit 2
fi
exe=$1
# Windows' own DLLs: the kernel, the window system, GDI, the GL and GLU that
# every Windows ships, the multimedia timers, the registry and the C runtime
# of the system (msvcrt.dll), all in System32 of every 64-bit Windows.
kSystemDlls="advapi32.dll gdi32.dll glu32.dll kernel32.dll msvcrt.dll opengl32.dll user32.dll winmm.dll"
objdump=x86_64-w64-mingw32-objdump
failures=0
fail() { echo "pe_check: $exe: $*" >&2; failures=$((failures + 1)); }

headers=$($objdump -p "$exe" 2>&1) || { fail "not a PE file: $headers"; exit 1; }
echo "$headers" | grep -q 'file format pei-x86-64' || fail "not a 64-bit x86 PE file: $(echo "$headers" | grep -m1 'file format')"
echo "$headers" | grep -Eq '^Magic[[:space:]]+020b' || fail "not PE32+: $(echo "$headers" | grep -m1 '^Magic')"
echo "$headers" | grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' ||
  fail "not a GUI program (a console window would open with it): $(echo "$headers" | grep -m1 '^Subsystem')"
dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || fail "imports no DLL at all"
for dll in $dlls; do
  case " $kSystemDlls " in
    *" $dll "*) ;;
    *) fail "needs $dll, which is not Windows' own" ;;
  esac
done
[ "$failures" -eq 0 ] || exit 1
echo "pe_check: $exe: a 64-bit GUI program that needs only Windows' DLLs ($(echo $dlls | tr ' ' ','))"
