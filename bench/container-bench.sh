#!/bin/bash
# Times the payload export and the archive extraction of a generated payload
# (default 300 MB) under Wine, beside native `unzip -q` of the same archive
# and `cp` of the same bytes, with the peak memory of each. Also runs the
# Wine operations on a payload a tenth of the size: their peak memory must be
# the same.
#   bench/container-bench.sh [--build DIR] [MEGABYTES]
#   bench/container-bench.sh --smoke    (what the suite runs: 10 MB once, to
#                                        prove the script works; no measurement)
#   --build DIR   take the programs from this build (else build/ARCH)
#   --prefix-from DIR  start a Wine prefix not made yet as a copy of this one
# The shipped 32-bit code wherever 32-bit code runs (under qemu-user its
# figures are emulated ones), the x86_64 stand-in elsewhere or with
# TESSARA_WINE_ARCH=x86_64. The timer is bench/peak_tree.c, built here; the
# big files go below BENCH_ROOT (default build/bench), whose Wine prefix the
# benchmarks share: one at a time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"

usage() { die "usage: bench/container-bench.sh [--smoke] [--build DIR] [--prefix-from DIR] [MEGABYTES]"; }
megabytes= given_build= prefix_from= smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 ;;
    --build) [ $# -ge 2 ] || usage; given_build=$2; shift ;;
    --prefix-from) [ $# -ge 2 ] || usage; prefix_from=$2; shift ;;
    *[!0-9]*|"") usage ;;
    *) megabytes=$1 ;;
  esac
  shift
done
if [ $smoke = 1 ]; then [ -z "$megabytes" ] || usage; megabytes=10; fi
megabytes=${megabytes:-300}
[ "$megabytes" -ge 10 ] || die "the payload must have 10 MB at least (its tenth is run too)"

bench_make_root
# A given build was made on a machine set up already (the suite's own).
[ -n "$given_build" ] || "$root/tools/install-deps.sh"
bench_pick_arch
echo "== container-bench: export and extraction of the $arch build, $megabytes MB$([ $smoke = 1 ] && echo ' (smoke run: no measurement)')"
if [ "$runs_as" = "under qemu-user" ]; then
  echo "   32-bit code runs under qemu-user on this machine: every figure taken under Wine here is an"
  echo "   emulated one, not a native one (TESSARA_WINE_ARCH=x86_64 times the x86_64 stand-in natively)."
fi

bench_build "$arch" "$given_build" tessara-container-bench
driver=$build/bench/tessara-container-bench.exe
bench_timed_session container
wine_run() { "$build/wine-run.sh" "$@"; }

# One operation of the driver: prints "<milliseconds> <peak working set KiB>
# <result>". driver_run export|extract|idle ARGS...
driver_run() {
  local out
  out=$(wine_run "$driver" "$@" | tr -d '\r') || die "the driver failed: $1 $*"
  [ -n "$out" ] || die "the driver printed nothing: $*"
  echo "$out"
}

# 30 files: half incompressible, half text that deflates to about three quarters.
make_payload() {  # folder megabytes
  local dir="$1/QX-Folder" size=$(( $2 * 1000000 / 30 )) i
  mkdir -p "$dir/bin" "$dir/text"
  for ((i = 0; i < 30; i++)); do
    if (( i % 2 == 0 )); then head -c "$size" /dev/urandom > "$dir/bin/f$i.dll"
    else head -c $(( size * 3 / 4 )) /dev/urandom | base64 -w 76 > "$dir/text/f$i.xml"
         truncate -s "$size" "$dir/text/f$i.xml"; fi
  done
}

peak() {  # label command... ; prints "<wall ms> <max rss KiB>"
  local out="$scratch/peak.$1"; shift
  "$timer" "$out" "$@" >/dev/null || die "under the timer, failed: $*"
  awk '{ printf "%d %d\n", $1 / 1000000, $2 }' "$out"
}

mbps() { awk -v b="$1" -v ms="$2" 'BEGIN { if (ms < 1) ms = 1; printf "%8.1f", b / 1048576 / (ms / 1000) }'; }

run_size() {  # megabytes
  local mb=$1 d="$scratch/$1" line ms kib result pms pkib
  mkdir -p "$d"
  make_payload "$d/payload" "$mb"
  # Deflated: native unzip, the comparison, does not take Zstandard entries.
  run_step "packing the $mb MB patch" "$scratch/pack.log" tessara_pack "$build" "$d/payload" "$d/Patch.exe" --method deflate
  local payload_bytes archive_bytes
  payload_bytes=$(du -sb "$d/payload" | cut -f1)

  line=$(driver_run export "$(win "$d/AP1.zip")" "$(win "$d/Patch.exe")")
  read -r ms kib result <<<"$line"
  [ "$result" = 0 ] || die "the export failed: Windows error $result"
  archive_bytes=$(stat -c %s "$d/AP1.zip")
  line=$(peak export "$build/wine-run.sh" "$driver" export "$(win "$d/AP1b.zip")" "$(win "$d/Patch.exe")")
  read -r pms pkib <<<"$line"
  printf '%-34s %6d MB %8d ms %s MB/s  peak %6d KiB (process tree %d KiB)\n' "export under Wine ($mb MB payload)" \
    $((archive_bytes / 1000000)) "$ms" "$(mbps "$archive_bytes" "$ms")" "$kib" "$pkib"

  line=$(driver_run extract "$(win "$d/AP1.zip")" "$(win "$d/out")")
  read -r ms kib result <<<"$line"
  [ "$result" = 1 ] || die "the extraction failed: result $result"
  diff -r "$d/payload" "$d/out/AP1" >/dev/null || die "the extracted files differ from the payload"
  rm -rf "$d/out"
  line=$(peak extract "$build/wine-run.sh" "$driver" extract "$(win "$d/AP1.zip")" "$(win "$d/out")")
  read -r pms pkib <<<"$line"
  printf '%-34s %6d MB %8d ms %s MB/s  peak %6d KiB (process tree %d KiB)\n' "extraction under Wine ($mb MB payload)" \
    $((payload_bytes / 1000000)) "$ms" "$(mbps "$payload_bytes" "$ms")" "$kib" "$pkib"
  rm -rf "$d/out" "$d/AP1b.zip"

  if [ "$mb" = "$megabytes" ]; then
    line=$(peak unzip unzip -q "$d/AP1.zip" -d "$d/native")
    read -r ms kib <<<"$line"
    printf '%-34s %6d MB %8d ms %s MB/s  peak %6d KiB\n' "native unzip -q" $((payload_bytes / 1000000)) "$ms" \
      "$(mbps "$payload_bytes" "$ms")" "$kib"
    rm -rf "$d/native"
    line=$(peak cp cp "$d/AP1.zip" "$d/copy.zip")
    read -r ms kib <<<"$line"
    printf '%-34s %6d MB %8d ms %s MB/s  peak %6d KiB\n' "native cp of the archive" $((archive_bytes / 1000000)) "$ms" \
      "$(mbps "$archive_bytes" "$ms")" "$kib"
  fi
  rm -rf "$d"
}

line=$(driver_run idle)
read -r _ idle _ <<<"$line"
echo "Wine process doing nothing: peak working set $idle KiB"
# (A smoke run leaves out the tenth: the same steps again.)
[ $smoke = 1 ] || run_size $((megabytes / 10))
run_size "$megabytes"
