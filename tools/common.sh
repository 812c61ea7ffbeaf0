# Sourced by the scripts that build and run the program under Wine (the
# demo, the suite, the benchmarks, the screenshots and the build's own Wine
# wrapper): one home for the architecture that runs, the build trees, the
# Windows form of a path, the Wine settings of every run, the set-up of a new
# prefix, the sample product's registration and the packing of a patch of
# it. The X display is tools/xvfb.sh.

tessara_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tessara_root/tools/xvfb.sh"

# Sets `arch`, the Windows architecture whose build runs under Wine here, and
# `runs_as`, how its code runs ("natively" or "under qemu-user"): i686, the
# shipped 32-bit program, wherever 32-bit code runs (natively, or through
# qemu-user, which tools/install-deps.sh sets up where the kernel runs none);
# x86_64, a stand-in built from the same sources, with TESSARA_WINE_ARCH=x86_64.
# Where no 32-bit code runs at all it fails with a word on standard error,
# unless a NOTE is given: then the stand-in runs, and the note says what is
# left out.  tessara_pick_arch [NOTE]
tessara_pick_arch() {
  case "${TESSARA_WINE_ARCH:-}" in
    x86_64) arch=x86_64 ;;
    "")
      if "$tessara_root/tools/can-run-32bit.sh"; then
        arch=i686
      elif [ -n "${1:-}" ]; then
        arch=x86_64
        echo "note: this machine runs no 32-bit code: the x86_64 stand-in runs, and $1"
      else
        echo "this machine runs no 32-bit code (tools/install-deps.sh sets up qemu-user for that);" >&2
        echo "TESSARA_WINE_ARCH=x86_64 runs the x86_64 stand-in instead" >&2
        return 1
      fi ;;
    *) echo "TESSARA_WINE_ARCH may only be x86_64" >&2; return 1 ;;
  esac
  runs_as=natively
  if [ "$arch" = i686 ] && [ "$(head -1 /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null)" = enabled ]; then
    # A binfmt_misc handler, which the kernel asks before its own loader.
    runs_as="under qemu-user"
  fi
}

# What ran, in words, after tessara_pick_arch: "the shipped 32-bit program
# (i686 build), under qemu-user" or "the x86_64 stand-in, natively".
tessara_what_runs() {
  if [ "$arch" = i686 ]; then echo "the shipped 32-bit program (i686 build), $runs_as"
  else echo "the $arch stand-in, $runs_as"; fi
}

# The build tree of ARCH: one per architecture, shared by the suite, the
# demo and the benchmarks, so that the same sources are built once.
tessara_build_dir() { printf '%s/build/%s' "$tessara_root" "$1"; }

# Configures the build tree of ARCH (Release, warnings as errors, tests
# included) and builds TARGETS in it (everything when none are named).
# Sets `build` to the tree. Configure output is dropped; a failure's is not.
# A tree of another architecture reads the image of the shipped 32-bit
# program from the i686 tree (tests/image).
#   tessara_build ARCH [TARGET...]
tessara_build() {
  local want=$1 targets=() shipped=()
  shift
  build=$(tessara_build_dir "$want")
  [ $# = 0 ] || targets=(--target "$@")
  [ "$want" = i686 ] || shipped=(-DTESSARA_SHIPPED_BUILD="$(tessara_build_dir i686)")
  cmake -S "$tessara_root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$tessara_root/cmake/mingw-$want.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTESSARA_WERROR=ON -DBUILD_TESTING=ON "${shipped[@]}" >/dev/null || return 1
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

# Runs a 64-bit Wine program (reg, say) in the prefix PREFIX through Wine's
# 64-bit loader: natively, where 32-bit code would be emulated.
#   tessara_wine64 PREFIX PROGRAM [ARG...]
tessara_wine64() {
  (
    tessara_wine_env
    export WINEPREFIX=$1 WINELOADER=/usr/lib/wine/wine64
    shift
    "${tessara_fixed_layout[@]}" /usr/lib/wine/wine64 "$@"
  )
}

# Makes the prefix WINEPREFIX with the Wine loader WINE and sets it up for
# runs that nobody watches; a prefix set up already is left as it is. Returns
# non-zero, with the step that failed and Wine's words on standard error,
# when the prefix cannot be made or set up.
# Callers that hold a lock on a descriptor close it for Wine, whose server
# outlives this call.  tessara_prefix_setup WINE
tessara_prefix_setup() {
  local log status=0
  [ -f "$WINEPREFIX/.tessara-ready" ] && return 0
  log=$(mktemp)
  _tessara_prefix_make "$1" "$log" || status=1
  if [ $status = 0 ]; then
    touch "$WINEPREFIX/.tessara-ready"
  else
    tail -30 "$log" >&2
  fi
  rm -f "$log"
  return $status
}

# The steps of tessara_prefix_setup, their output in LOG.
_tessara_prefix_make() {
  local wine=$1 log=$2 view
  _tessara_prefix_step() {
    "$@" >>"$log" 2>&1 ||
      { echo "tessara: the Wine prefix $WINEPREFIX could not be set up: '$*' failed; Wine said:" >&2; return 1; }
  }
  _tessara_prefix_step env WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i || return 1
  _tessara_prefix_step wineserver -w || return 1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "tessara: the Wine prefix $WINEPREFIX could not be made (wineboot left no system.reg); Wine said:" >&2
    return 1
  fi
  # There is no window manager under Xvfb: Wine would wait 2 s for one each
  # time a window with a caption is hidden.
  _tessara_prefix_step "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f || return 1
  # A crash ends the program at once. Wine would start its debugger, which
  # shows a crash dialog that nobody clicks under Xvfb, and even without the
  # dialog can take minutes over a 64-bit backtrace: the debugger named here
  # does not exist, so none starts (both registry views, for 64-bit and
  # 32-bit programs); the dialog is off as well.
  for view in 64 32; do
    _tessara_prefix_step "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /t REG_SZ /d 'tessara-no-debugger.exe %ld %ld' /f /reg:$view || return 1
  done
  _tessara_prefix_step "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
}

# Keeps the Wine server of WINEPREFIX running until `wineserver -k`, started
# by LAUNCHER (taskset -c N, say) when one is named. A server that the last
# program left running is let end first: a second cannot start beside it.
# Fails, with a word on standard error, when none can be kept.
#   tessara_keep_server [LAUNCHER...]
tessara_keep_server() {
  local out status=0
  wineserver -w
  # Its words go to a file: the server keeps a pipe open as long as it runs.
  out=$(mktemp)
  "$@" wineserver -p >"$out" 2>&1 || status=$?
  [ $status = 0 ] ||
    echo "tessara: the Wine server of $WINEPREFIX could not be kept running (status $status): $(cat "$out")" >&2
  rm -f "$out"
  return $status
}

# The sample product of the demo and the benchmarks: a description of it
# (both variants of a patch carry it) that finds its install folder through
# the App Paths value below, which tessara_register_sample sets.
tessara_sample_description=$tessara_root/tools/sample-product.ini
tessara_sample_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\QXTideWatch.exe'

# Registers the sample product as installed in FOLDER (a Windows path) in the
# prefix PREFIX. Fails with Wine's words on standard error.
#   tessara_register_sample PREFIX FOLDER
tessara_register_sample() {
  local out status=0
  # Its words go to a file: a pipe would stay open as long as the Wine
  # processes that this first program of a session may start, which inherit
  # its output.
  out=$(mktemp)
  tessara_wine64 "$1" reg add "$tessara_sample_key" /v Path /t REG_SZ /d "$2" /f /reg:64 >"$out" 2>&1 || status=$?
  [ $status = 0 ] || echo "tessara: the sample product's App Paths value could not be set in $1: $(cat "$out")" >&2
  rm -f "$out"
  return $status
}

# Packs a patch program of the sample product: the program of BUILD, the
# patch folder PAYLOAD (which holds QX-Folder), the archive's top folder AP1
# and the sample product's description in both variants, written to OUT;
# further tessara-pack options follow OUT. The pack tool is BUILD's, run by
# its Wine wrapper, unless --packer names another build's (the 64-bit pack
# tool for a 32-bit program, say).
#   tessara_pack [--packer PACK_BUILD] BUILD PAYLOAD OUT [OPTION...]
tessara_pack() {
  local packer=
  if [ "$1" = --packer ]; then packer=$2; shift 2; fi
  local build=$1 payload=$2 out=$3
  shift 3
  packer=${packer:-$build}
  "$packer/wine-run.sh" "$packer/tools/pack/tessara-pack.exe" --stub "$(win "$build/app/Tessara.exe")" \
    --payload "$(win "$payload")" --zip-name AP1 \
    --description-neutral "$(win "$tessara_sample_description")" \
    --description-1028 "$(win "$tessara_sample_description")" --out "$(win "$out")" "$@"
}
