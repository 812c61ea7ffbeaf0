# Sourced by the scripts that build and run the program under Wine (the
# demo, the suite, the benchmarks, the screenshots and the build's own Wine
# wrapper): one home for the build trees, the Windows form of a path, the
# Wine settings of every run and the set-up of a new prefix. The X display
# is tools/xvfb.sh, the architecture tools/wine-arch.sh.

tessara_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tessara_root/tools/xvfb.sh"

# The build tree of ARCH: one per architecture, shared by the suite, the
# demo and the benchmarks, so that the same sources are built once.
tessara_build_dir() { printf '%s/build/%s' "$tessara_root" "$1"; }

# Configures the build tree of ARCH (Release, warnings as errors, tests
# included) and builds TARGETS in it (everything when none are named).
# Sets `build` to the tree. Configure output is dropped; a failure's is not.
#   tessara_build ARCH [TARGET...]
tessara_build() {
  local want=$1 targets=()
  shift
  build=$(tessara_build_dir "$want")
  [ $# = 0 ] || targets=(--target "$@")
  cmake -S "$tessara_root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$tessara_root/cmake/mingw-$want.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTESSARA_WERROR=ON -DBUILD_TESTING=ON \
    -DTESSARA_SHIPPED_BUILD="$(tessara_build_dir i686)" >/dev/null || return 1
  cmake --build "$build" -j "$(nproc)" "${targets[@]}"
}

# The Windows form of a path of this machine (drive Z:).
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# Wine's loader as Debian ships it comes without the preloader, which would
# keep the low addresses that Wine needs free before anything else is
# mapped. The kernel puts the loader's heap anywhere in the gigabyte above
# it, so now and then a new process finds the heap where its shared user data
# page (0x7ffe0000) must go, dies before it starts ("failed to map the
# shared user data"), and its parent's CreateProcess fails with error 1359.
# Without address randomisation the heap always starts right behind the
# loader, far below that page. Wine's processes start each other, so a
# session started so keeps the setting throughout. tessara_fixed_layout is
# the command that starts a program so; empty where this shell runs so
# already, or where the kernel refuses it (Wine then runs as it is).
tessara_fixed_layout=()
if (( (16#$(cat /proc/self/personality 2>/dev/null || echo 0) & 16#0040000) == 0 )) &&
   setarch "$(uname -m)" -R true 2>/dev/null; then
  tessara_fixed_layout=(setarch "$(uname -m)" -R)
fi

# The Wine settings of every run, unless the caller set its own: no debug
# channels, and neither the .NET nor the HTML engine offered to install.
tessara_wine_env() {
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
}

# Makes the prefix WINEPREFIX with the Wine loader WINE and sets it up for
# runs that nobody watches; a prefix set up already is left as it is.
# Callers that hold a lock on a descriptor close it for Wine, whose server
# outlives this call.  tessara_prefix_setup WINE
tessara_prefix_setup() {
  local wine=$1 view
  [ -f "$WINEPREFIX/.tessara-ready" ] && return 0
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >/dev/null 2>&1
  wineserver -w
  # There is no window manager under Xvfb: Wine would wait 2 s for one each
  # time a window with a caption is hidden.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  # A crash ends the program at once. Wine would start its debugger, which
  # shows a crash dialog that nobody clicks under Xvfb, and even without the
  # dialog can take minutes over a 64-bit backtrace: the debugger named here
  # does not exist, so none starts (both registry views, for 64-bit and
  # 32-bit programs); the dialog is off as well.
  for view in 64 32; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
      /d 'tessara-no-debugger.exe %ld %ld' /f /reg:$view >/dev/null 2>&1
  done
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  touch "$WINEPREFIX/.tessara-ready"
}
