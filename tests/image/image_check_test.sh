#!/bin/bash
# The image check on the shipped program and pack tool, and on images made
# broken on purpose, each of which it must refuse.
# Usage: image_check_test.sh PROGRAM PROGRAM_AS_LINKED PACK_TOOL
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dlls=$("$root/tools/wine-i386-dlls.sh") || exit 1
check() { /usr/bin/python3 "$here/check_image.py" --wine-dlls "$dlls" "$@"; }
status=0
fail() { echo "FAIL: $*"; status=1; }

echo "== the shipped images"
check --symbols "$1=$2" "$1=gui" "$3=console" || fail "the shipped images"

# The program brings its own terminate handler (app/terminate_handler.cpp),
# so that libstdc++'s, and with it the C++ name demangler, stays out of it.
# (grep reads all of nm's output: -q would end nm early, which pipefail counts as failure.)
has_demangler() { i686-w64-mingw32-nm "$1" | grep ' ___cxa_demangle$' >/dev/null; }
echo "== the shipped program without the name demangler"
! has_demangler "$2" || fail "the shipped program holds the name demangler: its own terminate handler does not stand in for libstdc++'s"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cc=i686-w64-mingw32-gcc
printf 'LIBRARY user32.dll\nEXPORTS\nMessageBoxW@16\n' > user32.def
i686-w64-mingw32-dlltool -m i386 -k -d user32.def -D user32.dll -y libuser32_delay.a
printf 'LIBRARY kernel32.dll\nEXPORTS\nNoSuchFunctionInKernel32@0\n' > missing.def
i686-w64-mingw32-dlltool -m i386 -k -d missing.def -D kernel32.dll -l libmissing.a

# A delay-loaded function called straight through its import slot (the
# form a dllimport declaration gives): the slot is never filled.
cat > slot.c <<'C'
__declspec(dllimport) int __stdcall MessageBoxW(void*, const unsigned short*, const unsigned short*, unsigned);
int main(void) { return MessageBoxW(0, 0, 0, 0); }
C
# A function that Wine's DLL does not export.
cat > missing.c <<'C'
__declspec(dllimport) int __stdcall NoSuchFunctionInKernel32(void);
int main(void) { return NoSuchFunctionInKernel32(); }
C
$cc -O2 -o slot.exe slot.c -L. -luser32_delay || fail "building slot.exe"
# A C++ program with libstdc++'s own terminate handler.
printf 'int main() { throw 1; }\n' > throws.cpp
i686-w64-mingw32-g++-posix -static -o throws.exe throws.cpp || fail "building throws.exe"
$cc -O2 -o missing.exe missing.c -L. -lmissing || fail "building missing.exe"
cp slot.exe console.exe

expect_refused() {  # NAME PATTERN ARGS...
  local name=$1 pattern=$2; shift 2
  echo "== $name"
  local out
  out=$(check "$@"); local rc=$?
  printf '%s\n' "$out"
  [ $rc -ne 0 ] || fail "$name: accepted"
  grep -q -- "$pattern" <<<"$out" || fail "$name: no fault matching '$pattern'"
}
expect_refused "call through a slot nothing fills" "a slot that nothing fills" slot.exe=console
expect_refused "import Wine lacks" "NoSuchFunctionInKernel32 is not exported" missing.exe=console
echo "== libstdc++'s terminate handler"
has_demangler throws.exe || fail "libstdc++'s terminate handler: the name demangler was not found"
expect_refused "wrong subsystem" "subsystem 3, not gui" console.exe=gui
# A stripped image's delay-load imports are found only through the image as
# linked, and only when that is the same image.
i686-w64-mingw32-strip -o stripped.exe slot.exe || fail "stripping slot.exe"
expect_refused "stripped, no symbols" "no symbol table" stripped.exe=console
expect_refused "symbols of another image" "is not this image as linked" --symbols stripped.exe=missing.exe stripped.exe=console
echo "== stripped, with its symbols"
out=$(check --symbols stripped.exe=slot.exe stripped.exe=console)
printf '%s\n' "$out"
grep -q "a slot that nothing fills" <<<"$out" || fail "stripped, with its symbols: the slot fault was not found"
[ $status -eq 0 ] && echo "image check: all cases as expected"
exit $status
