# Sourced by the benchmark scripts: where the harness and the big files are,
# which build of the patch program runs and how, one X display, one Wine
# prefix, and a message for every failure.
# The sourcing script sets `root` (the repository) first.

source "$root/tools/common.sh"

bench_name=$(basename "$0" .sh)
say() { echo "$bench_name: $*"; }
die() { echo "$bench_name: $*" >&2; exit 1; }

# A failed command ends the script with its own name on the way out, so that
# no failure is silent (set -e alone ends it without a word).
set -E
trap 'bench_status=$?; echo "$bench_name: failed (status $bench_status): $BASH_COMMAND (line $LINENO)" >&2' ERR

# Runs a step whose output only matters when it fails: kept in a log, shown
# then. run_step WHAT LOG COMMAND...
run_step() {
  local what=$1 log=$2
  shift 2
  if ! "$@" >"$log" 2>&1; then
    tail -40 "$log" >&2
    die "$what failed (whole output: $log)"
  fi
}

# The peer harness: BENCH_PEERS_HOME, or where CI lays it, beside the clone.
bench_find_harness() {
  harness=${BENCH_PEERS_HOME:-$root/../shared/bench-peers}
  [ -x "$harness/run-peers.sh" ] ||
    die "no benchmark harness at $harness (lay it at ../shared/bench-peers beside the clone, or set BENCH_PEERS_HOME)"
  harness=$(cd "$harness" && pwd)
}

# Everything big (payloads, built peers, the prefix, results) goes below
# BENCH_ROOT, made here when it is not there yet.
bench_make_root() {
  export BENCH_ROOT=${BENCH_ROOT:-/tmp/bench}
  mkdir -p "$BENCH_ROOT" || die "cannot make $BENCH_ROOT"
  BENCH_ROOT=$(cd "$BENCH_ROOT" && pwd)
  bench_prefix=$BENCH_ROOT/wineprefix
}

# Sets `arch` (the Windows architecture of the patch program that runs) and
# `runs_as` (how its code runs: "natively" or "under qemu-user"). The shipped
# 32-bit program wherever 32-bit code runs; the x86_64 stand-in on request,
# or, with a note, where no 32-bit code runs at all (WHAT_IS_LEFT_OUT ends
# it).  bench_pick_arch [WHAT_IS_LEFT_OUT]
bench_pick_arch() {
  if arch=$("$root/tools/wine-arch.sh" 2>/dev/null); then
    :
  elif [ -n "${TESSARA_WINE_ARCH:-}" ]; then
    "$root/tools/wine-arch.sh" >/dev/null  # says what is wrong with the value
    exit 1
  else
    arch=x86_64
    say "note: this machine runs no 32-bit code: the x86_64 stand-in runs${1:+, and $1}"
  fi
  if [ "$arch" = i686 ]; then runs_as=$("$root/tools/how-32bit-runs.sh"); else runs_as=natively; fi
}

# Sets `build` to a Release build of the patch program and the packer for
# ARCH: the one named by --build (the suite passes its own), else the
# build tree of ARCH that the suite and the demo use too, built here.
bench_build() {
  local want=$1 given=${2:-} what="Tessara, tessara-pack${3:+ and $3}"
  if [ -n "$given" ]; then
    build=$(cd "$given" 2>/dev/null && pwd) || die "no build at $given"
    grep -q "^CMAKE_TOOLCHAIN_FILE:.*mingw-$want.cmake$" "$build/CMakeCache.txt" 2>/dev/null ||
      die "$build is no $want build"
    run_step "building $what in $build" "$build/bench-build.log" \
      cmake --build "$build" -j2 --target Tessara tessara-pack "${@:3}"
    return
  fi
  build=$(tessara_build_dir "$want")
  say "building $what ($want, Release) in $build"
  mkdir -p "$build"
  run_step "building $what in $build" "$build/bench-build.log" \
    tessara_build "$want" Tessara tessara-pack "${@:3}"
}

# One X display of our own; exports DISPLAY and BENCH_DISPLAY (which the
# harness then uses), and sets xvfb_pid.
bench_start_xvfb() {
  xvfb_start || die "no X display could be started (Xvfb)"
  xvfb_pid=$XVFB_PID
  export BENCH_DISPLAY=$DISPLAY
}

# The benchmark's Wine prefix, made (once) and set up by the build's own
# wrapper as the tests' prefixes are: no window manager to wait for, no
# debugger or crash dialog on a crash. Ends with its server gone, so that the
# harness starts its own (pinned, kept warm).
# With `prefix_from` set (--prefix-from), a prefix not made yet starts as a
# copy of that one: making one takes minutes where 32-bit code is emulated.
bench_make_prefix() {
  if [ -n "${prefix_from:-}" ] && [ ! -e "$bench_prefix" ]; then
    [ -f "$prefix_from/system.reg" ] || die "no Wine prefix at $prefix_from"
    rm -rf "$bench_prefix.copy"
    cp -a "$prefix_from" "$bench_prefix.copy" || die "cannot copy the Wine prefix $prefix_from"
    mv "$bench_prefix.copy" "$bench_prefix"
  fi
  [ -f "$bench_prefix/.tessara-ready" ] && return 0
  say "making the Wine prefix $bench_prefix"
  run_step "making the Wine prefix $bench_prefix" "$BENCH_ROOT/prefix.log" \
    env TESSARA_WINEPREFIX="$bench_prefix" "$build/wine-run.sh" cmd.exe /c exit 0
  WINEPREFIX=$bench_prefix wineserver -w
}

# The setting of a benchmark that times programs under Wine itself: its
# folder below BENCH_ROOT (`work`), the harness's timer built there
# (`peakrun`), a scratch folder removed on exit (`scratch`), the X display
# and the Wine prefix (TESSARA_WINEPREFIX, for the build's wine-run.sh).
#   bench_timed_session NAME
bench_timed_session() {
  work=$BENCH_ROOT/$1
  mkdir -p "$work"
  peakrun=$work/peakrun
  run_step "building the harness's timer" "$work/peakrun.log" cc -O2 -o "$peakrun" "$harness/src/peakrun.c"
  scratch=$(mktemp -d "$work/run.XXXXXX")
  trap 'bench_stop; rm -rf "$scratch"' EXIT
  bench_start_xvfb
  bench_make_prefix
  export TESSARA_WINEPREFIX=$bench_prefix
}

# Runs a 64-bit Wine program (reg, say) in the benchmark's prefix through
# Wine's 64-bit loader: natively, where 32-bit code would be emulated.
wine64_run() {
  (
    tessara_wine_env
    WINEPREFIX=$bench_prefix WINELOADER=/usr/lib/wine/wine64 "${tessara_fixed_layout[@]}" /usr/lib/wine/wine64 "$@"
  )
}

# Ends what bench_start_xvfb and the prefix's server left running.
bench_stop() {
  WINEPREFIX=$bench_prefix wineserver -k >/dev/null 2>&1 || true
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  return 0
}
