#!/bin/bash
# Times a silent run of a Tessara patch program beside the peer installers of
# the shared benchmark harness (same payloads, same warm Wine server, same
# interleaved rounds, same verification of the installed tree), and prints
# a table with the ratio of every peer to the floors and ours beside the
# installer a patch author would pick instead. Ours twice: the patch packed
# with --method deflate ("tessara", what tessara-pack packed by default
# before Zstandard) and with --method zstd ("tessara-zstd", the default now,
# as tessara-pack packs without --method).
#   bench/patch-bench.sh [small|large|many|all] ...    (default: small)
#   bench/patch-bench.sh --smoke                        (what the suite runs)
#   --build DIR   take Tessara and the packer from this build (else build/ARCH)
#   --prefix-from DIR  start a Wine prefix not made yet as a copy of this one
#   --smoke       one run of the small payload beside the Wine floor only, to
#                 prove the script works: its figures are no measurement
# Knobs: BENCH_ZSTD_LEVEL packs the Zstandard patch at that level instead of
# the pack tool's own (packing is not timed; unpacking takes about as long
# at any level); BENCH_RUNS, BENCH_PEERS and the rest of the harness's (see its
# run-peers.sh); BENCH_PEERS_HOME is the harness (default: ../shared/bench-peers
# beside the clone), BENCH_ROOT where the big files go (default: /tmp/bench).
# One benchmark at a time per BENCH_ROOT: they share its Wine prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"

usage() { die "usage: bench/patch-bench.sh [--smoke] [--build DIR] [--prefix-from DIR] [small|large|many|all] ..."; }
smoke=0 given_build= prefix_from= payloads=()
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 ;;
    --build) [ $# -ge 2 ] || usage; given_build=$2; shift ;;
    --prefix-from) [ $# -ge 2 ] || usage; prefix_from=$2; shift ;;
    small|large|many) payloads+=("$1") ;;
    all) payloads+=(small large many) ;;
    *) usage ;;
  esac
  shift
done
if [ $smoke = 1 ]; then
  [ ${#payloads[@]} = 0 ] || usage
  payloads=(small)
  export BENCH_RUNS=1 BENCH_WARMUP=0 BENCH_SETTLE=0 BENCH_PEERS=wine-floor BENCH_SKIP_MSI=1
  # A blank list: no NSIS installer is built (an empty one means the default).
  export NSIS_COMPRESSORS=" "
fi
[ ${#payloads[@]} -gt 0 ] || payloads=(small)

bench_find_harness
bench_make_root
# A given build was made on a machine set up already (the suite's own).
[ -n "$given_build" ] || "$root/tools/install-deps.sh"
bench_pick_arch "the NSIS installers (32-bit programs) are left out"

# Which peers' code runs emulated where 32-bit code runs under qemu-user: our
# 32-bit program, the Wine floor and the NSIS installers (32-bit programs
# too), and the MSI peer: "wine msiexec", started by Wine's 32-bit loader,
# is the 32-bit msiexec. Only the native tools run natively.
emulated_32bit="tessara tessara-zstd wine-floor nsis-zlib nsis-lzma nsis-lzma-solid nsis-bzip2 msi"
echo "== patch-bench: Tessara ($arch) beside the peer installers, payloads: ${payloads[*]}$([ $smoke = 1 ] && echo ' (smoke run: no measurement)')"
if [ "$runs_as" = "under qemu-user" ]; then
  echo "   32-bit code runs under qemu-user on this machine: Tessara, the Wine floor, the NSIS installers"
  echo "   and msiexec run emulated, and no figure of theirs in the first table is a native one."
  [ $smoke = 1 ] || echo "   The second table is the x86_64 stand-in against the native floors."
fi

bench_root=$BENCH_ROOT
finish() {
  bench_stop_wine_kept "$bench_root"
  bench_stop_wine_kept "$bench_root/x86_64"
  bench_stop
}
trap finish EXIT
bench_start_xvfb

# Stops the Wine processes that the harness left up for the phase breakdown
# (BENCH_KEEP_WINE=1) below ROOT.
bench_stop_wine_kept() {
  local pid
  [ -d "$1/run" ] || return 0
  pid=$(cat "$1/run/keepwarm.pid" 2>/dev/null || true)
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -f "$1/run/keepwarm.pid"
  WINEPREFIX=$bench_prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$bench_prefix wineserver -w >/dev/null 2>&1 || true
}

# Passes the harness's output on as it comes, line by line (awk would hold
# it back), without the harness's table, and marks each figure of a peer
# named in EMULATED.  mark_emulated "EMULATED PEERS"
mark_emulated() {
  local line first
  while IFS= read -r line; do
    case $line in "| "*|"|-"*|"payload "*) continue ;; esac
    read -r first _ <<<"$line" || true
    if [[ " $1 " == *" $first "* && $line == *" s "* ]]; then line+="   [emulated]"; fi
    printf '%s\n' "$line"
  done
}

# The harness times one program of the project per run, and the patch packed
# with Zstandard (the default) is to be timed in the same run as the
# deflated one. A copy of its run-peers.sh, beside links to the rest of it,
# takes a second one:
# PROJECT2_NAME, run as PROJECT2_CMD and otherwise like the first (same
# kind, preparation and check).  two_project_harness DIR (sets `harness2`)
two_project_harness() {
  local f
  harness2=$1
  mkdir -p "$harness2"
  for f in "$harness"/*; do
    [ "${f##*/}" = run-peers.sh ] || ln -sfn "$f" "$harness2/"
  done
  sed -e 's/^\( *\)"\${PROJECT_NAME:-project}")$/\1"${PROJECT_NAME:-project}"|"${PROJECT2_NAME:-}")/' \
      -e 's/^\( *\)cmd=\$PROJECT_CMD shell=1$/\1cmd=$PROJECT_CMD shell=1; [ "$peer" = "${PROJECT2_NAME:-}" ] \&\& cmd=$PROJECT2_CMD/' \
      -e 's/^\[ -n "\${PROJECT_CMD:-}" \] && PEERS="\$PEERS \${PROJECT_NAME:-project}"$/&${PROJECT2_NAME:+ $PROJECT2_NAME}/' \
      "$harness/run-peers.sh" >"$harness2/run-peers.sh"
  chmod +x "$harness2/run-peers.sh"
  [ "$(grep -c PROJECT2_ "$harness2/run-peers.sh")" = 3 ] ||
    die "the harness's run-peers.sh is not as this script knows it: no second project peer could be added"
}

# One run of the harness with our patch program as a peer, and its table:
#   peer_run BUILD RESULTS_ROOT "EMULATED PEERS"
# Sets `tsvs` to the result files of this run, one per payload.
peer_run() {
  local from=$1 where=$2 emulated=$3 p
  export BENCH_ROOT=$where BENCH_WINEPREFIX=$bench_prefix TESSARA_BENCH=$where/tessara
  mkdir -p "$where/run" "$where/results"

  # The payloads and peers first (the harness reuses what is up to date),
  # then one patch program per payload, packed untimed.
  "$harness/build-peers.sh" "${payloads[@]}" || die "the harness could not build the payloads and peers"
  # Two patches of each: deflated (named, no longer the default) and
  # Zstandard (zstd/Patch.exe, the default, named all the same).
  for p in "${payloads[@]}"; do
    mkdir -p "$TESSARA_BENCH/$p/zstd"
    run_step "packing the $p patch" "$TESSARA_BENCH/$p/pack.log" \
      env TESSARA_WINEPREFIX="$bench_prefix" "$from/wine-run.sh" "$from/tools/pack/tessara-pack.exe" \
        --stub "$(win "$from/app/Tessara.exe")" --payload "$(win "$where/payload/$p")" \
        --zip-name AP1 --method deflate --out "$(win "$TESSARA_BENCH/$p/Patch.exe")"
    run_step "packing the $p patch with Zstandard" "$TESSARA_BENCH/$p/zstd/pack.log" \
      env TESSARA_WINEPREFIX="$bench_prefix" "$from/wine-run.sh" "$from/tools/pack/tessara-pack.exe" \
        --stub "$(win "$from/app/Tessara.exe")" --payload "$(win "$where/payload/$p")" \
        --zip-name AP1 --method zstd ${BENCH_ZSTD_LEVEL:+--level "$BENCH_ZSTD_LEVEL"} \
        --out "$(win "$TESSARA_BENCH/$p/zstd/Patch.exe")"
  done
  # The install folder that the built-in description finds through its App
  # Paths value; set once, the install folder's path never changes.
  run_step "setting the App Paths value in $bench_prefix" "$where/run/app-paths.log" wine64_run reg add \
      'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\QXTideWatch.exe' \
      /v Path /t REG_SZ /d 'C:\bench\target\QX-Folder' /f /reg:64
  WINEPREFIX=$bench_prefix wineserver -w

  # Untimed before each run: the install folder must exist (the copy goes
  # into it), and the previous run's log goes.
  export PROJECT_NAME=tessara PROJECT_KIND=wine
  export PROJECT_CMD='wine "$TESSARA_BENCH/$BENCH_PAYLOAD/Patch.exe" /s'
  export PROJECT2_NAME=tessara-zstd
  export PROJECT2_CMD='wine "$TESSARA_BENCH/$BENCH_PAYLOAD/zstd/Patch.exe" /s'
  export PROJECT_PREP='mkdir -p "$BENCH_TARGET/QX-Folder" && rm -f "$TESSARA_BENCH/$BENCH_PAYLOAD/Patch.log" "$TESSARA_BENCH/$BENCH_PAYLOAD/zstd/Patch.log"'
  two_project_harness "$where/run/harness"
  touch "$where/run/patch-bench.started"
  # The harness's own table goes (ours follows, saying how each peer ran);
  # every figure of an emulated peer on the way is marked as such.
  BENCH_HOME=$harness "$harness2/run-peers.sh" "${payloads[@]}" 2>&1 | mark_emulated "$emulated" ||
    die "the harness's run failed (its log: $where/results)"

  tsvs=()
  for p in "${payloads[@]}"; do
    local tsv
    tsv=$(find "$where/results" -name "*-$p.tsv" -newer "$where/run/patch-bench.started" | sort | tail -1)
    [ -n "$tsv" ] || die "the harness left no results for the $p payload in $where/results"
    tsvs+=("$tsv")
  done
}

# Prints the table of each result file; fails when ours or the Wine floor
# has no good figure in one.
tables() {  # "EMULATED PEERS" TSV...
  local emulated=$1 tsv status=0
  shift
  for tsv in "$@"; do
    echo
    /usr/bin/python3 "$root/bench/peer_table.py" --emulated "$emulated" --how "$runs_as" \
      --ours "tessara tessara-zstd" "$tsv" || status=1
  done
  [ $status = 0 ] || die "Tessara or the Wine floor did not run well (see the tables and the logs beside $*)"
}

# The x86_64 stand-in's runs keep their own results root, whose Wine floor is
# built for x86_64, and take Wine's 64-bit loader for "wine": both then run
# natively. (A floor of the other architecture in the main root would pass
# for the harness's own, which it keeps while its source does not change.)
#   stand_in WHERE   (changes PATH: call it in the shell that runs the harness)
stand_in() {
  local where=$1 name
  mkdir -p "$bench_root/payload" "$where/shim" "$where/build"
  # The main run's payloads: the harness makes them once.
  [ -e "$where/payload" ] || ln -s ../payload "$where/payload"
  for name in wine wine-stable; do
    printf '#!/bin/sh\nexport WINELOADER=/usr/lib/wine/wine64\nexec /usr/lib/wine/wine64 "$@"\n' >"$where/shim/$name"
    chmod +x "$where/shim/$name"
  done
  export PATH="$where/shim:$PATH"
  BENCH_ROOT=$where "$harness/build-peers.sh" "${payloads[@]}" || die "the harness could not build the payloads and peers"
  run_step "building the x86_64 Wine floor" "$where/build/floor.log" \
    x86_64-w64-mingw32-gcc -O2 -s -mwindows -municode -o "$where/build/copyfile.exe" "$harness/src/copyfile.c"
  run_step "building the x86_64 desktop keeper" "$where/build/keepwarm.log" \
    x86_64-w64-mingw32-gcc -O2 -s -mwindows -o "$where/build/keepwarm.exe" "$harness/src/keepwarm.c"
}

# The first table: the program this machine ships to, beside every peer it
# can run. Where no 32-bit code runs at all, the x86_64 stand-in runs
# instead, without the 32-bit NSIS peers.
emulated=
[ "$runs_as" = "under qemu-user" ] && emulated=$emulated_32bit
bench_build "$arch" "$given_build"
bench_make_prefix
export BENCH_KEEP_WINE=1
if [ "$arch" = i686 ]; then
  main_root=$bench_root
else
  export BENCH_PEERS=${BENCH_PEERS:-"wine-floor cp-r unzip 7z msi"}
  main_root=$bench_root/x86_64
  stand_in "$main_root"
fi
peer_run "$build" "$main_root" "$emulated"
echo
echo "== Tessara ($arch, code runs $runs_as) beside the peers"
tables "$emulated" "${tsvs[@]}"

# Where the time goes: one more run of each patch, untimed, with its trace
# lines stamped, in the harness's still warm prefix after one warm-up run,
# on the processor the harness timed it on (its BENCH_CPU: the last one,
# unless "none").
echo
cpu=${BENCH_CPU:-$(( $(nproc) - 1 ))}
pin=()
if [ "$cpu" != none ] && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c "$cpu"); fi
target=$bench_prefix/drive_c/bench/target
for p in "${payloads[@]}"; do
  patch=$main_root/tessara/$p/Patch.exe
  # (A smoke run leaves out the warm-up run.)
  for traced in $([ $smoke = 1 ] || echo 0) 1; do
    rm -rf "$target" && mkdir -p "$target/QX-Folder"
    rm -f "${patch%.exe}.log"
    if [ $traced = 0 ]; then
      WINEPREFIX=$bench_prefix WINEDEBUG=-all "${pin[@]}" wine "$patch" /s || true
    else
      WINEPREFIX=$bench_prefix /usr/bin/python3 "$root/bench/phase_breakdown.py" "$p$([ -n "$emulated" ] && echo ", emulated $runs_as")" \
        -- "${pin[@]}" wine "$patch" /s
    fi
  done
done
rm -rf "$target"
bench_stop_wine_kept "$main_root"
unset BENCH_KEEP_WINE

# Under qemu-user, the x86_64 stand-in against the native floors: the only
# figures of this run taken with the patch program's code running natively.
if [ "$runs_as" = "under qemu-user" ] && [ $smoke = 0 ]; then
  bench_build x86_64 ""
  (
    export BENCH_PEERS="wine-floor cp-r" BENCH_SKIP_MSI=1 NSIS_COMPRESSORS=" "
    stand_in "$bench_root/x86_64"
    peer_run "$build" "$bench_root/x86_64" ""
    echo
    echo "== the x86_64 stand-in (code runs natively) against the native floors"
    tables "" "${tsvs[@]}"
  )
fi
