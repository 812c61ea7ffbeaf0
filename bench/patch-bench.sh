#!/bin/bash
# Times a silent run of a Tessara patch program beside the installers that a
# patch author would pick instead, on the same generated payloads, in one
# warm Wine prefix, in interleaved rounds, each install checked; prints a
# table per payload with the ratio of every peer to the floors, and ours
# beside the NSIS installer. Ours twice: the patch packed with --method
# deflate ("tessara") and as tessara-pack packs by default, Zstandard
# ("tessara-zstd"). The README's "Benchmarks" says what each peer is.
#   bench/patch-bench.sh [PAYLOAD ...]   (default: small)
#     PAYLOAD: small, large, many: into an empty install folder;
#              small-over, large-over, many-over: over an earlier install of
#              the same files, so that every file is replaced;
#              all: small large many large-over many-over
#   bench/patch-bench.sh --smoke         (what the suite runs: small and
#                 small-over, one round of every peer, no warm-up; proves the
#                 script, the peers and the checks work; no measurement)
#   --build DIR        take Tessara and the packer from this build (else build/ARCH)
#   --prefix-from DIR  start a Wine prefix not made yet as a copy of this one
# Knobs: BENCH_RUNS (timed rounds, 5), BENCH_WARMUP (untimed rounds, 1),
# BENCH_PEERS (which peers, in this order; default all), BENCH_NSIS (the NSIS
# compressors: "zlib lzma"; lzma-solid and bzip2 as well), BENCH_CPU (the CPU
# of every timed run: the last one; "none"), BENCH_SETTLE (pause before each
# run, 1 s), BENCH_TIMEOUT (per run, 1800 s), BENCH_ZSTD_LEVEL (packs the
# Zstandard patch at that level; packing is not timed), BENCH_ROOT (where the
# big files go: build/bench). One benchmark at a time per BENCH_ROOT: they
# share its Wine prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"

usage() { die "usage: bench/patch-bench.sh [--smoke] [--build DIR] [--prefix-from DIR] [small|large|many|small-over|large-over|many-over|all] ..."; }
smoke=0 given_build= prefix_from= payloads=()
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 ;;
    --build) [ $# -ge 2 ] || usage; given_build=$2; shift ;;
    --prefix-from) [ $# -ge 2 ] || usage; prefix_from=$2; shift ;;
    small|large|many|small-over|large-over|many-over) payloads+=("$1") ;;
    all) payloads+=(small large many large-over many-over) ;;
    *) usage ;;
  esac
  shift
done
runs=${BENCH_RUNS:-5} warmup=${BENCH_WARMUP:-1} settle_s=${BENCH_SETTLE:-1}
if [ $smoke = 1 ]; then
  [ ${#payloads[@]} = 0 ] || usage
  payloads=(small small-over) runs=1 warmup=0 settle_s=0
fi
[ ${#payloads[@]} -gt 0 ] || payloads=(small)
bases=()
for p in "${payloads[@]}"; do
  [[ " ${bases[*]} " == *" ${p%-over} "* ]] || bases+=("${p%-over}")
done

bench_make_root
# A given build was made on a machine set up already (the suite's own).
[ -n "$given_build" ] || "$root/tools/install-deps.sh"
bench_pick_arch "the NSIS installers (32-bit programs) are left out"

# The peers, in the order of each round. The NSIS installers are 32-bit
# programs: only where 32-bit code runs.
nsis=${BENCH_NSIS:-zlib lzma}
"$root/tools/can-run-32bit.sh" || nsis=
default_peers="wine-floor cp-r unzip 7z"
for c in $nsis; do default_peers+=" nsis-$c"; done
default_peers+=" msi tessara tessara-zstd"
peers=${BENCH_PEERS:-$default_peers}
# Whose code runs emulated where 32-bit code runs under qemu-user: our
# 32-bit program, the Wine floor, the NSIS installers and msiexec ("wine
# msiexec" starts the 32-bit one). Only the native tools run natively.
emulated=
if [ "$runs_as" = "under qemu-user" ]; then
  emulated="tessara tessara-zstd wine-floor msi"
  for c in $nsis; do emulated+=" nsis-$c"; done
fi

echo "== patch-bench: Tessara ($arch) beside the peer installers, payloads: ${payloads[*]}$([ $smoke = 1 ] && echo ' (smoke run: no measurement)')"
if [ "$runs_as" = "under qemu-user" ]; then
  echo "   32-bit code runs under qemu-user on this machine: Tessara, the Wine floor, the NSIS installers"
  echo "   and msiexec run emulated, and no figure of theirs in the first tables is a native one."
  [ $smoke = 1 ] || echo "   The last tables are the x86_64 stand-in's against the native floors."
fi

bench_build "$arch" "$given_build" tessara-wine-floor tessara-desktop-keeper
bench_timer
bench_start_xvfb
bench_make_prefix
target=$bench_prefix/drive_c/bench/target
results=$BENCH_ROOT/results
mkdir -p "$results" "$BENCH_ROOT/payload" "$BENCH_ROOT/peers"
stamp=$(date +%Y%m%d-%H%M%S)

# The payloads and the peers' installers (each made again only when its
# source changed).
for b in "${bases[@]}"; do
  run_step "making the $b payload" "$BENCH_ROOT/payload/$b.log" \
    python3 "$root/bench/payloads.py" make "$BENCH_ROOT/payload" "$b"
  no_msi=()
  [[ " $peers " == *" msi "* ]] || no_msi=(--no-msi)
  run_step "building the peers of the $b payload" "$BENCH_ROOT/peers/$b.log" \
    python3 "$root/bench/peer_builds.py" "$BENCH_ROOT/payload" "$b" "$BENCH_ROOT/peers/$b" --nsis "$nsis" "${no_msi[@]}"
done

# Our two patches of each payload, packed untimed by BUILD into WHERE/BASE
# (deflate/Patch.exe, zstd/Patch.exe); packed again only when the program,
# the packer, the payload or the level changed.  pack_ours BUILD WHERE
pack_ours() {
  local from=$1 where=$2 b want
  for b in "${bases[@]}"; do
    want=$(cat "$from/app/Tessara.exe" "$from/tools/pack/tessara-pack.exe" "$BENCH_ROOT/payload/$b.stamp" \
             "$tessara_sample_description" <(echo "${BENCH_ZSTD_LEVEL:-}") | sha256sum)
    [ "$(cat "$where/$b/packed" 2>/dev/null)" != "$want" ] || continue
    rm -rf "${where:?}/$b" && mkdir -p "$where/$b/deflate" "$where/$b/zstd"
    say "packing the $b patches"
    run_step "packing the $b patch" "$where/$b/pack.log" \
      tessara_pack "$from" "$BENCH_ROOT/payload/$b" "$where/$b/deflate/Patch.exe" --method deflate
    run_step "packing the $b patch with Zstandard" "$where/$b/zstd/pack.log" \
      tessara_pack "$from" "$BENCH_ROOT/payload/$b" "$where/$b/zstd/Patch.exe" --method zstd \
        ${BENCH_ZSTD_LEVEL:+--level "$BENCH_ZSTD_LEVEL"}
    echo "$want" >"$where/$b/packed"
  done
}

# The session of the timed runs: the prefix's server and services on the
# CPU of the timed runs, warmed by one untimed run of the floor, and a
# program that keeps the prefix's desktop up between runs.
#   session_start BUILD WINE...   /  session_stop
cpu=${BENCH_CPU:-$(( $(nproc) - 1 ))}
[ "$(nproc)" -ge 2 ] || cpu=none
pin=()
[ "$cpu" = none ] || pin=(taskset -c "$cpu")
keeper_pid=
session_start() {
  local from=$1
  shift
  wine=("$@")
  export WINEPREFIX=$bench_prefix
  tessara_wine_env
  tessara_keep_server "${pin[@]}" || die "no Wine session in $bench_prefix"
  run_step "the first run of the Wine floor" "$BENCH_ROOT/warm.log" "${tessara_fixed_layout[@]}" "${pin[@]}" \
    "${wine[@]}" "$from/bench/tessara-wine-floor.exe" 'C:\windows\win.ini' 'C:\windows\temp\floor.ini'
  "${tessara_fixed_layout[@]}" "${pin[@]}" "${wine[@]}" "$from/bench/tessara-desktop-keeper.exe" \
    >/dev/null 2>&1 </dev/null &
  keeper_pid=$!
}
session_stop() {
  [ -z "$keeper_pid" ] || kill "$keeper_pid" 2>/dev/null || true
  keeper_pid=
  WINEPREFIX=$bench_prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$bench_prefix wineserver -w >/dev/null 2>&1 || true
}
trap 'session_stop; bench_stop' EXIT

# One round of runs of every payload: rounds FROM OURS_ROOT "PEERS"
# "EMULATED" LABEL; sets `tsvs` to the result files.
rounds() {
  local from=$1 ours=$2 which=$3 marked=$4 label=$5 p b over
  tsvs=()
  for p in "${payloads[@]}"; do
    b=${p%-over} over=()
    [ "$p" = "$b" ] || over=(--over)
    local out=$results/$stamp-$label-$p.tsv
    "${tessara_fixed_layout[@]}" python3 "$root/bench/peer_rounds.py" --payload "$b" "${over[@]}" \
      --payloads "$BENCH_ROOT/payload" --peer-builds "$BENCH_ROOT/peers/$b" --target "$target" \
      --wine "${wine[*]}" --floor "$from/bench/tessara-wine-floor.exe" --timer "$timer" \
      --ours "tessara=$ours/$b/deflate/Patch.exe" --ours "tessara-zstd=$ours/$b/zstd/Patch.exe" \
      --peers "$which" --out "$out" --runs "$runs" --warmup "$warmup" --cpu "$cpu" --settle "$settle_s" \
      --timeout "${BENCH_TIMEOUT:-1800}" --emulated "$marked" ||
      die "the runs of the $p payload failed (their log: ${out%.tsv}.log)"
    tsvs+=("$out")
  done
}

# Prints the table of each result file and one of all; fails when ours or
# the Wine floor has no good figure in one.  tables "EMULATED" TSV...
tables() {
  local marked=$1 tsv status=0
  shift
  for tsv in "$@"; do
    echo
    python3 "$root/bench/peer_table.py" --emulated "$marked" --how "$runs_as" --ours "tessara tessara-zstd" "$tsv" ||
      status=1
  done
  echo
  python3 "$root/bench/peer_table.py" --summary --ours "tessara tessara-zstd" "$@"
  [ $status = 0 ] || die "Tessara or the Wine floor did not run well (see the tables, and the logs beside $1)"
}

# The first tables: the program this machine ships to, beside every peer it
# can run.
pack_ours "$build" "$BENCH_ROOT/ours/$arch"
tessara_register_sample "$bench_prefix" 'C:\bench\target\QX-Folder' || die "the sample product cannot be registered"
wine_loader=(wine)
[ "$arch" = i686 ] || { export WINELOADER=/usr/lib/wine/wine64; wine_loader=(/usr/lib/wine/wine64); }
session_start "$build" "${wine_loader[@]}"
rounds "$build" "$BENCH_ROOT/ours/$arch" "$peers" "$emulated" "$arch"
echo
echo "== Tessara ($arch, code runs $runs_as) beside the peers"
tables "$emulated" "${tsvs[@]}"

# Where the time of our run goes: one more run of the deflated patch per
# payload, untimed, with its trace lines stamped, in the still warm prefix,
# on the CPU of the timed runs.
echo
for p in "${payloads[@]}"; do
  b=${p%-over}
  rm -rf "$target" && mkdir -p "$target"
  if [ "$p" = "$b" ]; then mkdir -p "$target/QX-Folder"; else cp -a "$BENCH_ROOT/payload/$b/QX-Folder" "$target/"; fi
  patch=$BENCH_ROOT/ours/$arch/$b/deflate/Patch.exe
  rm -f "${patch%.exe}.log"
  "${tessara_fixed_layout[@]}" python3 "$root/bench/phase_breakdown.py" "$p$([ -n "$emulated" ] && echo ", emulated $runs_as")" \
    -- "${pin[@]}" "${wine[@]}" "$patch" /s
done
rm -rf "$target"
session_stop

# Under qemu-user, the x86_64 stand-in against the native floors: the only
# figures of this run taken with the patch program's code running natively.
if [ "$runs_as" = "under qemu-user" ] && [ $smoke = 0 ]; then
  bench_build x86_64 "" tessara-wine-floor tessara-desktop-keeper
  pack_ours "$build" "$BENCH_ROOT/ours/x86_64"
  export WINELOADER=/usr/lib/wine/wine64
  session_start "$build" /usr/lib/wine/wine64
  rounds "$build" "$BENCH_ROOT/ours/x86_64" "wine-floor cp-r tessara tessara-zstd" "" x86_64
  session_stop
  unset WINELOADER
  echo
  echo "== the x86_64 stand-in (code runs natively) against the native floors"
  tables "" "${tsvs[@]}"
fi
