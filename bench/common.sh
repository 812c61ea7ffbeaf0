# Sourced by the benchmark scripts: where the big files go, which build of
# the patch program runs and how, the timer, one X display, one Wine prefix,
# and a message for every failure. Everything they read lies in this
# repository or is made by them below BENCH_ROOT.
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

# Everything big (payloads, built peers, the prefix, results) goes below
# BENCH_ROOT (default: build/bench in the repository), made here when it is
# not there yet.
bench_make_root() {
  export BENCH_ROOT=${BENCH_ROOT:-$root/build/bench}
  mkdir -p "$BENCH_ROOT" 2>/dev/null || die "cannot make $BENCH_ROOT"
  BENCH_ROOT=$(cd "$BENCH_ROOT" && pwd)
  bench_prefix=$BENCH_ROOT/wineprefix
}

# Sets `arch` and `runs_as` (tools/common.sh); where no 32-bit code runs at
# all, the x86_64 stand-in runs, and WHAT_IS_LEFT_OUT says what that costs.
#   bench_pick_arch [WHAT_IS_LEFT_OUT]
bench_pick_arch() {
  tessara_pick_arch "${1:-nothing else changes}" || exit 1
}

# Sets `build` to a Release build of the patch program and the packer for
# ARCH, with TARGETS besides: the one named by --build (the suite passes its
# own), else the build tree of ARCH that the suite and the demo use too,
# built here.  bench_build ARCH [GIVEN_BUILD] [TARGET...]
bench_build() {
  local want=$1 given=${2:-} what="Tessara, tessara-pack" t
  for t in "${@:3}"; do what+=", $t"; done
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

# The timer (bench/peak_tree.c), built below BENCH_ROOT: sets `timer`.
bench_timer() {
  timer=$BENCH_ROOT/peak_tree
  run_step "building the timer" "$BENCH_ROOT/peak_tree.log" cc -O2 -o "$timer" "$root/bench/peak_tree.c"
}

# One X display of our own; exports DISPLAY and sets xvfb_pid.
bench_start_xvfb() {
  xvfb_start || die "no X display could be started (Xvfb)"
  xvfb_pid=$XVFB_PID
}

# The benchmark's Wine prefix, made (once) and set up by the build's own
# wrapper as the tests' prefixes are: no window manager to wait for, no
# debugger or crash dialog on a crash. Ends with its server gone.
# With `prefix_from` set (--prefix-from), a prefix not made yet starts as a
# copy of that one: making one takes minutes where 32-bit code is emulated.
bench_make_prefix() {
  if [ -n "${prefix_from:-}" ] && [ ! -e "$bench_prefix" ]; then
    [ -f "$prefix_from/system.reg" ] || die "no Wine prefix at $prefix_from"
    rm -rf "$bench_prefix.copy"
    cp -a "$prefix_from" "$bench_prefix.copy" || die "cannot copy the Wine prefix $prefix_from"
    mv "$bench_prefix.copy" "$bench_prefix"
  fi
  export TESSARA_WINEPREFIX=$bench_prefix
  [ -f "$bench_prefix/.tessara-ready" ] && return 0
  say "making the Wine prefix $bench_prefix"
  run_step "making the Wine prefix $bench_prefix" "$BENCH_ROOT/prefix.log" \
    "$build/wine-run.sh" cmd.exe /c exit 0
  WINEPREFIX=$bench_prefix wineserver -w
}

# The setting of a benchmark that times programs under Wine itself: its
# folder below BENCH_ROOT (`work`), the timer (`timer`), a scratch folder
# removed on exit (`scratch`), the X display and the Wine prefix
# (TESSARA_WINEPREFIX, for the build's wine-run.sh), its server kept warm.
#   bench_timed_session NAME
bench_timed_session() {
  work=$BENCH_ROOT/$1
  mkdir -p "$work"
  bench_timer
  scratch=$(mktemp -d "$work/run.XXXXXX")
  trap 'bench_stop; rm -rf "$scratch"' EXIT
  bench_start_xvfb
  bench_make_prefix
  WINEPREFIX=$bench_prefix tessara_keep_server || die "no Wine session in $bench_prefix"  # ended by bench_stop
}

# Ends what bench_start_xvfb and the prefix's server left running.
bench_stop() {
  WINEPREFIX=$bench_prefix wineserver -k >/dev/null 2>&1 || true
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  return 0
}
