#!/bin/bash
# Patches that carry deltas beside patches that carry whole files, on
# consecutive releases of real Windows programs (fetched by name with
# `npm pack`; the smoke run makes a small pair itself). For each pair it
# prints the sizes of both patch programs, the delta entries against what the
# zstd command line makes of the same files
# (`zstd -19 --long=31 --patch-from=OLD NEW`), the time to pack the delta
# patch against the command line's, the install time and peak memory of both
# patches, run one after the other on the old release, and the delta's peak
# against its bound (its largest base plus 64 MiB above Wine's own floor,
# the peak of a patch of one small file). The full patch is packed as
# tessara-pack packs by default (whole files as Zstandard) and, as the
# yardstick of the delta's share, with deflate -9.
#   bench/delta-bench.sh [--build DIR] [--pack-build DIR] [--prefix-from DIR] [--big]
#   bench/delta-bench.sh --smoke [--build DIR] [--prefix-from DIR]
#                     (what the suite runs: one small release pair made here
#                     instead of the fetched ones, packed by the program's own
#                     build; proves the script works and needs no network; no
#                     measurement)
#   --big             instead of the releases: one file of 512 MiB (the largest
#                     that a delta makes), pseudo-random with scattered edits, a
#                     block moved in and one out; the delta patch's install
#                     checked byte for byte and its peak memory above Wine's
#                     floor set against the bound (the base's size plus 64
#                     MiB), beside the full patch.
#                     About 3 GB free below BENCH_ROOT; long under qemu-user.
#   --build DIR       the patch program from this build (else build/ARCH)
#   --pack-build DIR  tessara-pack from this x86_64 build (else build/bench-x86_64-pack):
#                     authors make deltas with the 64-bit pack tool, which has
#                     the memory that Zstandard's strongest levels want
# Peak memory is the largest resident set of any process of the run
# (bench/peak_tree.c): it counts the mapped base and one chunk of the file
# being made, besides Wine's own (and, under qemu-user, the emulator's): that
# floor is the peak of a patch of one small file, measured once, and a
# delta's bound is set above it. The release pairs are the `pairs` list
# below, one line each: fetched ("npm PACKAGE OLD NEW") or made here
# ("made NAME", see made_pair).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"

usage() { die "usage: bench/delta-bench.sh [--smoke] [--build DIR] [--pack-build DIR] [--prefix-from DIR] [--big]"; }
given_build= pack_build= prefix_from= big= smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --big) big=1 ;;
    --smoke) smoke=1 ;;
    --build) [ $# -ge 2 ] || usage; given_build=$2; shift ;;
    --pack-build) [ $# -ge 2 ] || usage; pack_build=$2; shift ;;
    --prefix-from) [ $# -ge 2 ] || usage; prefix_from=$2; shift ;;
    *) usage ;;
  esac
  shift
done

# The release pairs: "npm PACKAGE OLD_VERSION NEW_VERSION" (fetched once with
# npm pack) or "made NAME" (made here by made_pair). The last two are large
# native modules: a 46 MiB one (its base above the part of a base that one
# chunk of a delta draws on) and a 110 MiB one (above 64 MiB).
pairs=("npm @esbuild/win32-ia32 0.27.4 0.27.5"
       "npm @esbuild/win32-ia32 0.27.5 0.27.6"
       "npm @img/sharp-win32-ia32 0.34.4 0.34.5"
       "npm @rspack/binding-win32-x64-msvc 2.3.6 2.3.7"
       "npm @next/swc-win32-x64-msvc 16.5.1 16.5.2")
if [ $smoke = 1 ]; then
  [ -z "$big" ] && [ -z "$pack_build" ] || usage
  pairs=("made small")
fi

bench_make_root
[ -n "$given_build" ] || "$root/tools/install-deps.sh"
if [ -z "$big" ]; then
  [ $smoke = 1 ] || command -v npm >/dev/null || die "npm is needed to fetch the releases"
  command -v zstd >/dev/null || die "the zstd command line is needed for the comparison"
fi
bench_pick_arch
echo "== delta-bench: delta patches against full ones${big:+, one file of 512 MiB} ($arch patch program, run $runs_as)$([ $smoke = 1 ] && echo ' (smoke run: no measurement)')"
bench_build "$arch" "$given_build"
# The smoke run packs with the program's own build: no second build tree.
[ $smoke = 0 ] || pack_build=$build
if [ -z "$pack_build" ]; then
  pack_build=$root/build/bench-x86_64-pack
  say "building tessara-pack (x86_64, Release) in $pack_build"
  run_step "configuring $pack_build" "$BENCH_ROOT/delta-pack-configure.log" \
    cmake -S "$root" -B "$pack_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
fi
run_step "building tessara-pack in $pack_build" "$BENCH_ROOT/delta-pack-build.log" \
  cmake --build "$pack_build" -j2 --target tessara-pack

bench_timed_session delta
mkdir -p "$work/npm"

# The method number of a delta entry, from its one home in the sources.
delta_method=$(sed -n 's/^constexpr uint16_t kMethodDelta = \(0x[0-9A-Fa-f]*\);.*/\1/p' "$root/container/delta_format.h")
[ -n "$delta_method" ] || die "no kMethodDelta in container/delta_format.h"

# Packs a patch of the sample product with the pack tool of pack_build.
#   pack PAYLOAD OUT [OPTION...]
pack() { tessara_pack --packer "$pack_build" "$build" "$@"; }

# A release's files: the package folder of its npm tarball (fetched once).
release() {  # name version; prints the folder
  local name=$1 version=$2 dir="$work/npm/${1//\//_}-$2"
  if [ ! -d "$dir/package" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    local tgz
    tgz=$(cd "$dir" && npm pack --silent "$name@$version" 2>"$dir/npm.log") || die "npm pack $name@$version failed"
    tar -xzf "$dir/$tgz" -C "$dir" && rm -f "$dir/$tgz"
  fi
  echo "$dir/package"
}

# A release pair made here, in OUT/old and OUT/new (made once): a
# program-like file changed in places, one shifted by an insertion, one
# unchanged, a text changed, and a file that only the new release has.
#   made_pair NAME OUT
made_pair() {
  [ "$1" = small ] || die "no made release pair $1"
  [ -d "$2/new" ] && return 0
  rm -rf "$2" && mkdir -p "$2"
  python3 - "$root/bench" "$2" <<'PY'
import os, random, sys
sys.path.insert(0, sys.argv[1])
import payloads
out = sys.argv[2]
rng = random.Random("delta-bench:made:small")
lines = payloads.text_lines(rng, 256)
strings = b"".join(lines[:128])
old = {"QXTide.Core.dll": payloads.program_bytes(rng, 1 << 20, 0.6, strings),
       "QXTide.Data.bin": payloads.program_bytes(rng, 384 << 10, 0.4, strings),
       "QXTide.Fonts.bin": rng.randbytes(128 << 10),
       "readme.txt": payloads.text_bytes(rng, 20000, lines)}
new = dict(old)
core = bytearray(old["QXTide.Core.dll"])
for _ in range(40):  # scattered edits
    at = rng.randrange(len(core) - 64)
    core[at:at + 64] = rng.randbytes(64)
new["QXTide.Core.dll"] = bytes(core)
data = old["QXTide.Data.bin"]
new["QXTide.Data.bin"] = data[:100000] + rng.randbytes(3000) + data[100000:]
new["readme.txt"] = old["readme.txt"].replace(b"tide", b"TIDE", 50)
new["QXTide.Plugin.dll"] = payloads.program_bytes(rng, 200 << 10, 0.5, strings)
for release, files in (("old", old), ("new", new)):
    os.makedirs(os.path.join(out, release))
    for name, data in files.items():
        with open(os.path.join(out, release, name), "wb") as f:
            f.write(data)
PY
}

# The delta entries of a patch program (method delta_method): their count
# and stored bytes, "<count> <bytes>"; with --names, the path of each below
# QX-Folder instead.  delta_entries [--names] PATCH
delta_entries() {
  python3 - "$delta_method" "$@" <<'PY'
import sys, zipfile
method, names = int(sys.argv[1], 16), sys.argv[2] == "--names"
with zipfile.ZipFile(sys.argv[-1]) as z:
    d = [i for i in z.infolist() if i.compress_type == method]
if names:
    for i in d:
        print(i.filename.split("/", 2)[2])
else:
    print(len(d), sum(i.compress_size for i in d))
PY
}

seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

# What the zstd command line makes of the same files, and how long it took
# (wall seconds, one file after the other): "<bytes> <seconds>".
zstd_patches() {  # old new files...
  local old=$1 new=$2 total=0 f t
  shift 2
  t=$(date +%s.%N)
  for f in "$@"; do
    zstd -q -f -19 --long=31 --patch-from="$old/$f" "$new/$f" -o "$scratch/cli.zst" 2>/dev/null ||
      die "zstd --patch-from failed on $f"
    total=$((total + $(stat -c %s "$scratch/cli.zst")))
  done
  echo "$total $(seconds_since "$t")"
}

product_win='C:\Program Files\QX-Tide Watch'
product="$bench_prefix/drive_c/Program Files/QX-Tide Watch"
tessara_register_sample "$bench_prefix" "$product_win" || die "the sample product cannot be registered"

# Installs a patch program over a fresh copy of the old release; prints
# "<ms> <peak KiB>" and checks every file of the new release (a patch
# removes nothing: files that only the old release has stay).
install_run() {  # patch old new
  rm -rf "$product" && mkdir -p "$product" && cp -a "$2/." "$product/"
  local out="$scratch/peak" status=0
  "$timer" "$out" "$build/wine-run.sh" "$1" /s >/dev/null || status=$?
  [ $status = 0 ] || die "$(basename "$1") ended with $status"
  (cd "$3" && find . -type f) | while read -r f; do
    cmp -s "$3/$f" "$product/$f" || die "$(basename "$1") did not install ${f#./} of the new release"
  done || return 1
  awk '{ printf "%d %d\n", $1 / 1000000, $2 }' "$out"
}

# Wine's own floor: the peak KiB of installing a patch of one small file.
floor_peak() {
  local d=$scratch/floor line ms peak
  mkdir -p "$d/payload/QX-Folder" "$d/old"
  printf 'one small file\r\n' >"$d/payload/QX-Folder/small.txt"
  run_step "packing a patch of one small file" "$d/pack.log" pack "$d/payload" "$d/floor.exe"
  line=$(install_run "$d/floor.exe" "$d/old" "$d/payload/QX-Folder") || return 1
  read -r ms peak <<<"$line"
  rm -rf "$d"
  echo "$peak"
}

# The upper end: a file of exactly 512 MiB and its base of the same size,
# carried whole, as a delta, and beside them a patch of one small file.
big_case() {
  local d=$scratch/big old new t
  old=$d/old new=$d/payload/QX-Folder
  mkdir -p "$old" "$new" "$d/dist"
  say "making the base and the new file (512 MiB each)"
  python3 - "$old/big.bin" "$new/big.bin" <<'PY'
import random, sys
size = 512 << 20
rng = random.Random(20)
base = b"".join(rng.randbytes(1 << 20) for _ in range(size >> 20))
new = bytearray(base)
for _ in range(64):  # scattered edits of 100 bytes
    at = rng.randrange(size - 100)
    new[at:at + 100] = rng.randbytes(100)
# 4 KiB moved in at 100 MiB and 4 KiB taken out at 400 MiB: what lies
# between is shifted, and the size stays at the limit.
new[400 << 20:(400 << 20) + 4096] = b""
new[100 << 20:100 << 20] = rng.randbytes(4096)
assert len(new) == size
open(sys.argv[1], "wb").write(base)
open(sys.argv[2], "wb").write(new)
PY
  local -A pack_s
  local kind
  for kind in full delta; do
    local payload=$d/payload extra=()
    [ $kind != delta ] || extra=(--base "$(win "$old")")
    t=$(date +%s)
    run_step "packing the $kind patch" "$d/pack-$kind.log" pack "$payload" "$d/dist/$kind.exe" "${extra[@]}"
    pack_s[$kind]=$(( $(date +%s) - t ))
  done
  read -r count entries <<<"$(delta_entries "$d/dist/delta.exe")"
  [ "$count" = 1 ] || die "the delta patch carries big.bin whole (its pack output: $d/pack-delta.log)"

  printf '%-6s %12s %7s %11s %10s\n' patch bytes pack-s install-ms peak-KiB
  local line ms peak delta_peak floor
  floor=$(floor_peak) || exit 1
  printf '%-6s %12s %7s %11s %10d\n' floor - - - "$floor"
  for kind in full delta; do
    line=$(install_run "$d/dist/$kind.exe" "$old" "$new") || exit 1
    read -r ms peak <<<"$line"
    printf '%-6s %12d %7d %11d %10d\n' $kind "$(stat -c %s "$d/dist/$kind.exe")" "${pack_s[$kind]}" "$ms" "$peak"
    [ $kind != delta ] || delta_peak=$peak
  done
  local bound=$(( $(stat -c %s "$old/big.bin") / 1024 + 64 * 1024 ))
  echo "delta entry: $entries bytes for a file of $(stat -c %s "$new/big.bin") bytes; installed byte for byte"
  local above=$(( delta_peak - floor ))
  if [ "$above" -le "$bound" ]; then
    echo "delta peak $delta_peak KiB, $above KiB above the floor: within the bound of $bound KiB (the base's size plus 64 MiB)"
  else
    echo "delta peak $delta_peak KiB, $above KiB above the floor: ABOVE the bound of $bound KiB (the base's size plus 64 MiB)"
  fi
  [ "$runs_as" != "under qemu-user" ] ||
    echo "Install times and peaks are of the 32-bit program under qemu-user: emulated, not native figures."
  rm -rf "$d"
  [ "$above" -le "$bound" ]
}
if [ -n "$big" ]; then
  big_case
  exit
fi

# The bytes of a patch program behind its stub: the archive and the trailer.
payload_bytes() {
  python3 - "$1" <<'PY'
import os, sys
with open(sys.argv[1], "rb") as f:
    f.seek(-16, os.SEEK_END)
    offset = int(f.read(15))
print(os.path.getsize(sys.argv[1]) - offset)
PY
}
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f %%", 100 * a / b }'; }

floor=$(floor_peak) || exit 1
echo "floor: a patch of one small file peaks at $floor KiB"
for pair in "${pairs[@]}"; do
  read -r source name from to <<<"$pair"
  case $source in
    npm)
      old=$(release "$name" "$from")
      new=$(release "$name" "$to") ;;
    made)
      made_pair "$name" "$work/made/$name"
      old=$work/made/$name/old new=$work/made/$name/new from=old to=new ;;
    *) die "no release source $source (npm or made)" ;;
  esac
  d="$scratch/${name//\//_}-$to"
  mkdir -p "$d/payload/QX-Folder" "$d/dist"
  cp -a "$new/." "$d/payload/QX-Folder/"
  # The whole-file patches as the tool packs them by default (Zstandard) and
  # as it did before (deflate), and the delta patch, whose other files go
  # as the default packs them.
  run_step "packing the full patch of $name $to" "$d/pack-full.log" pack "$d/payload" "$d/dist/Full.exe"
  run_step "packing the deflated full patch of $name $to" "$d/pack-deflate.log" \
    pack "$d/payload" "$d/dist/Deflate.exe" --method deflate --level 9
  t=$(date +%s.%N)
  run_step "packing the delta patch of $name $to" "$d/pack-delta.log" \
    pack "$d/payload" "$d/dist/Delta.exe" --base "$(win "$old")"
  pack_s=$(seconds_since "$t")
  full=$(stat -c %s "$d/dist/Full.exe")
  deflated=$(stat -c %s "$d/dist/Deflate.exe")
  delta=$(stat -c %s "$d/dist/Delta.exe")
  full_payload=$(payload_bytes "$d/dist/Full.exe")
  deflated_payload=$(payload_bytes "$d/dist/Deflate.exe")
  delta_payload=$(payload_bytes "$d/dist/Delta.exe")
  read -r count entries <<<"$(delta_entries "$d/dist/Delta.exe")"
  [ "$count" -gt 0 ] || die "the delta patch of $name $to carries no delta (its pack output: $d/pack-delta.log)"
  # The files carried as deltas: those with a base that differ from it or not.
  mapfile -t files < <(delta_entries --names "$d/dist/Delta.exe")
  read -r cli cli_s <<<"$(zstd_patches "$old" "$new" "${files[@]}")"
  # The bound of a delta's install above the floor: its largest base
  # mapped, plus 64 MiB.
  largest=0
  for f in "${files[@]}"; do largest=$(( $(stat -c %s "$old/$f") > largest ? $(stat -c %s "$old/$f") : largest )); done
  bound=$(( largest / 1024 + 64 * 1024 ))
  line=$(install_run "$d/dist/Full.exe" "$old" "$new") || exit 1
  read -r full_ms full_peak <<<"$line"
  line=$(install_run "$d/dist/Delta.exe" "$old" "$new") || exit 1
  read -r delta_ms delta_peak <<<"$line"
  echo
  echo "$name $from>$to ($count deltas)"
  printf '  patch programs   full %d B (zstd), full %d B (deflate -9), delta %d B\n' "$full" "$deflated" "$delta"
  printf '  delta share      whole programs: %s of full (zstd), %s of full (deflate -9)\n' \
    "$(pct "$delta" "$full")" "$(pct "$delta" "$deflated")"
  printf '                   behind the program (archives): %s of full (zstd), %s of full (deflate -9)\n' \
    "$(pct "$delta_payload" "$full_payload")" "$(pct "$delta_payload" "$deflated_payload")"
  printf '  delta entries    %d B; zstd command line %d B; %.2f x\n' "$entries" "$cli" \
    "$(awk -v a="$entries" -v b="$cli" 'BEGIN { print (b > 0 ? a / b : 0) }')"
  printf '  pack             delta patch %s s (%d processors); zstd command line %s s\n' "$pack_s" "$(nproc)" "$cli_s"
  printf '  install          full (zstd) %d ms, peak %d KiB; delta %d ms, peak %d KiB\n' "$full_ms" "$full_peak" \
    "$delta_ms" "$delta_peak"
  printf '  delta peak       %d KiB above the floor: %s the bound of %d KiB (its largest base, %d bytes, plus 64 MiB)\n' \
    $((delta_peak - floor)) "$([ $((delta_peak - floor)) -le "$bound" ] && echo within || echo ABOVE)" "$bound" "$largest"
  rm -rf "$d"
done
echo
echo "Whole programs: the patch programs' sizes, stub included (every patch carries the same program)."
echo "Behind the program: the archive and its trailer only. Delta entries: their stored bytes, against"
echo "zstd -19 --long=31 --patch-from on the same files. Pack times: wall seconds of the x86_64 pack tool"
echo "making the whole delta patch, and of the command line making the same files' deltas one by one."
echo "Install times: one run each on the old release."
[ "$runs_as" != "under qemu-user" ] ||
  echo "Install times and peaks are of the 32-bit program under qemu-user: emulated, not native figures."
