#!/bin/bash
# Runs whole patch programs past the classic ZIP limits, each packed by
# tessara-pack, run silently under Wine against a real install folder, then
# checked byte for byte, with its time and peak memory:
#   big   one entry of 4.5 GiB (zeros: the patch itself stays small)
#   many  70,000 entries
#   huge  an archive past 4 GiB (4.2 GiB that does not compress, then a
#         small file whose offset lies past 4 GiB); long, and not in `all`
# and a patch of one small file beside them, whose peak memory is the floor.
#   bench/zip64-bench.sh [--build DIR] [--prefix-from DIR] [big|many|huge|all] ...   (default: all)
#   bench/zip64-bench.sh --smoke [--build DIR] [--prefix-from DIR]
#                  (what the suite runs: the floor and a "many" of 2,000
#                  entries, which crosses no limit; proves the script works,
#                  no measurement: the cases themselves take many minutes
#                  under qemu-user)
# The shipped 32-bit program wherever 32-bit code runs (emulated under
# qemu-user), the x86_64 stand-in elsewhere or with TESSARA_WINE_ARCH=x86_64.
# The big files go below BENCH_ROOT (default build/bench); about 10 GB free
# are needed for big, 20 GB for huge. The timer is bench/peak_tree.c.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"

usage() { die "usage: bench/zip64-bench.sh [--smoke] [--build DIR] [--prefix-from DIR] [big|many|huge|all] ..."; }
given_build= prefix_from= cases=() smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 ;;
    --build) [ $# -ge 2 ] || usage; given_build=$2; shift ;;
    --prefix-from) [ $# -ge 2 ] || usage; prefix_from=$2; shift ;;
    big|many|huge) cases+=("$1") ;;
    all) cases+=(big many) ;;
    *) usage ;;
  esac
  shift
done
# The entries of the "many" case: past the classic limit of 65,535.
many_entries=70000
if [ $smoke = 1 ]; then
  [ ${#cases[@]} = 0 ] || usage
  cases=(many) many_entries=2000
fi
[ ${#cases[@]} -gt 0 ] || cases=(big many)

bench_make_root
[ -n "$given_build" ] || "$root/tools/install-deps.sh"
bench_pick_arch
echo "== zip64-bench: whole patch runs of the $arch build past the classic ZIP limits: ${cases[*]}$([ $smoke = 1 ] && echo " (smoke run: $many_entries entries, no measurement)")"
if [ "$runs_as" = "under qemu-user" ]; then
  echo "   32-bit code runs under qemu-user on this machine: the patch program and the packer run"
  echo "   emulated; times and peak memory (which holds qemu's own) are no native figures."
fi
bench_build "$arch" "$given_build"
bench_timed_session zip64
tessara_register_sample "$bench_prefix" 'C:\bench\zip64-target\QX-Folder' || die "the sample product cannot be registered"
target=$bench_prefix/drive_c/bench/zip64-target

seconds_since() { echo $(( $(date +%s) - $1 )); }

# The bytes of a payload's files. Summed by awk in a double, and printed
# whole: its default format writes a sum past 2^31 in exponent form, which
# printf %d refuses.
payload_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# Packs, runs and checks one payload folder: patch_case NAME PAYLOAD
patch_case() {
  local name=$1 payload=$2 d=$scratch/$1 t
  mkdir -p "$d"
  t=$(date +%s)
  # Deflated, as when these figures were first taken: the limits are the
  # archive's, whichever method, and Zstandard at its default level would
  # spend most of the run packing gigabytes.
  run_step "packing the $name patch" "$d/pack.log" tessara_pack "$build" "$payload" "$d/Patch.exe" --method deflate
  local packed
  packed=$(seconds_since "$t")
  "$build/wine-run.sh" "$build/tools/pack/tessara-pack.exe" --inspect "$(win "$d/Patch.exe")" | tr -d '\r' \
    >"$d/inspect.txt" || die "the $name patch cannot be inspected"
  rm -rf "$target" && mkdir -p "$target/QX-Folder"
  "$timer" "$d/peak" "$build/wine-run.sh" "$d/Patch.exe" /s >/dev/null 2>&1 || true
  local ms kib code
  read -r ms kib _ <"$d/peak"
  code=$(tr -d '\r' <"$d/Patch.log" 2>/dev/null | sed -n 's/^ErrorCode=//p')
  [ "$code" = 0 ] || die "the $name patch did not succeed (ErrorCode ${code:-missing}; its log: $d/Patch.log)"
  t=$(date +%s)
  diff -r "$payload/QX-Folder" "$target/QX-Folder" >/dev/null || die "the $name patch installed other bytes"
  local files
  files=$(find "$target/QX-Folder" -type f | wc -l)
  printf '%-6s %7d files %14d bytes  patch %12d bytes  pack %5d s  run %7d ms  peak %8d KiB  (checked in %d s)\n' \
    "$name" "$files" "$(payload_bytes "$payload")" \
    "$(stat -c %s "$d/Patch.exe")" "$packed" \
    $((ms / 1000000)) "$kib" "$(seconds_since "$t")"
  grep -E '^(archive size|entries):' "$d/inspect.txt" | sed 's/^/         inspect: /'
  sort -k2,2n "$d/inspect.txt" | grep -E '^  (deflate|stored) ' | tail -1 | sed 's/^ */         largest entry: /'
  rm -rf "$target" "$d"
}

floor=$scratch/payload-floor
mkdir -p "$floor/QX-Folder" && printf 'one small file\r\n' >"$floor/QX-Folder/small.txt"
patch_case floor "$floor"
rm -rf "$floor"

for c in "${cases[@]}"; do
  payload=$scratch/payload-$c
  mkdir -p "$payload/QX-Folder"
  case $c in
    big)
      # 4.5 GiB of zeros, written as a sparse file: no disk for the source.
      truncate -s $((4608 * 1024 * 1024)) "$payload/QX-Folder/zeros.bin"
      printf 'after the big one\r\n' >"$payload/QX-Folder/z-after.txt" ;;
    many)
      python3 - "$payload/QX-Folder" "$many_entries" <<'PY'
import os, sys
top = sys.argv[1]
for i in range(int(sys.argv[2])):
    folder = os.path.join(top, "d%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder)
    with open(os.path.join(folder, "f%05d.txt" % i), "w") as f:
        f.write("file %d\r\n" % i)
PY
      ;;
    huge)
      head -c $((4200 * 1024 * 1024)) /dev/urandom >"$payload/QX-Folder/a-noise.bin"
      printf 'past 4 GiB\r\n' >"$payload/QX-Folder/b-after.txt" ;;
  esac
  patch_case "$c" "$payload"
  rm -rf "$payload"
done
