#!/bin/bash
# Times the payload export and the archive extraction of a generated payload
# (default 300 MB) under Wine, beside native `unzip -q` of the same archive
# and `cp` of the same bytes, with the peak memory of each. Also runs the
# Wine operations on a payload a tenth of the size: their peak memory must be
# the same. Not part of CI.
#   bench/container-bench.sh [MEGABYTES]
set -euo pipefail
megabytes=${1:-300}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-x86_64"
work=$(mktemp -d /tmp/tessara-bench.XXXXXX)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINELOADER=/usr/lib/wine/wine64
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
cleanup() { "$wineserver" -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target Tessara tessara-pack tessara_container >/dev/null
x86_64-w64-mingw32-g++-posix -O2 -std=c++17 -municode -static -I"$root" \
  "$root/bench/container_bench_driver.cpp" "$build/container/libtessara_container.a" \
  "$build/container/libtessara_container_rules.a" "$build/common/libtessara_common.a" \
  -lz -lshlwapi -lpsapi -o "$build/container-bench.exe"
cc -O2 -o "$build/peakrun" "$root/../shared/bench-peers/src/peakrun.c" 2>/dev/null ||
  cc -O2 -o "$build/peakrun" /work/shared/bench-peers/src/peakrun.c
"$build/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix
"$wineserver" -p || true  # kept warm (or already up); ended on exit

w() { echo "Z:${1//\//\\}"; }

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
  local out="$work/peak.$1"; shift
  "$build/peakrun" "$out" "$@" >/dev/null
  awk '{ printf "%d %d\n", $1 / 1000000, $2 }' "$out"
}

mbps() { awk -v b="$1" -v ms="$2" 'BEGIN { if (ms < 1) ms = 1; printf "%8.1f", b / 1048576 / (ms / 1000) }'; }

run_size() {  # megabytes
  local mb=$1 d="$work/$1"
  mkdir -p "$d"
  make_payload "$d/payload" "$mb"
  "$wine" "$build/tools/pack/tessara-pack.exe" --stub "$(w "$build/app/Tessara.exe")" \
    --payload "$(w "$d/payload")" --zip-name AP1 --out "$(w "$d/Patch.exe")" >/dev/null
  local payload_bytes archive_bytes
  payload_bytes=$(du -sb "$d/payload" | cut -f1)

  read -r ms kib result < <("$wine" "$build/container-bench.exe" export "$(w "$d/AP1.zip")" "$(w "$d/Patch.exe")" | tr -d "\r")
  [ "$result" = 0 ] || { echo "export failed: $result"; exit 1; }
  archive_bytes=$(stat -c %s "$d/AP1.zip")
  read -r pms pkib < <(peak export "$wine" "$build/container-bench.exe" export "$(w "$d/AP1b.zip")" "$(w "$d/Patch.exe")")
  printf '%-34s %6d MB %8d ms %s MB/s  peak %6d KiB (process tree %d KiB)\n' "export under Wine ($mb MB payload)" \
    $((archive_bytes / 1000000)) "$ms" "$(mbps "$archive_bytes" "$ms")" "$kib" "$pkib"

  read -r ms kib result < <("$wine" "$build/container-bench.exe" extract "$(w "$d/AP1.zip")" "$(w "$d/out")" | tr -d "\r")
  [ "$result" = 1 ] || { echo "extraction failed: $result"; exit 1; }
  cmp -s "$d/payload/QX-Folder/bin/f0.dll" "$d/out/AP1/QX-Folder/bin/f0.dll" || { echo "extracted file differs"; exit 1; }
  rm -rf "$d/out"
  read -r pms pkib < <(peak extract "$wine" "$build/container-bench.exe" extract "$(w "$d/AP1.zip")" "$(w "$d/out")")
  printf '%-34s %6d MB %8d ms %s MB/s  peak %6d KiB (process tree %d KiB)\n' "extraction under Wine ($mb MB payload)" \
    $((payload_bytes / 1000000)) "$ms" "$(mbps "$payload_bytes" "$ms")" "$kib" "$pkib"
  rm -rf "$d/out" "$d/AP1b.zip"

  if [ "$mb" = "$megabytes" ]; then
    read -r ms kib < <(peak unzip unzip -q "$d/AP1.zip" -d "$d/native")
    printf '%-34s %6d MB %8d ms %s MB/s  peak %6d KiB\n' "native unzip -q" $((payload_bytes / 1000000)) "$ms" \
      "$(mbps "$payload_bytes" "$ms")" "$kib"
    rm -rf "$d/native"
    read -r ms kib < <(peak cp cp "$d/AP1.zip" "$d/copy.zip")
    printf '%-34s %6d MB %8d ms %s MB/s  peak %6d KiB\n' "native cp of the archive" $((archive_bytes / 1000000)) "$ms" \
      "$(mbps "$archive_bytes" "$ms")" "$kib"
  fi
  rm -rf "$d"
}

read -r _ idle _ < <("$wine" "$build/container-bench.exe" idle | tr -d "\r")
echo "Wine process doing nothing: peak working set $idle KiB"
run_size $((megabytes / 10))
run_size "$megabytes"
