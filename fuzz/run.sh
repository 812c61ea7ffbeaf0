#!/bin/bash
# Builds the fuzz targets natively and runs each for SECONDS (default 120),
# or only those named after it: fuzz/run.sh SECONDS [TARGET...]. With
# FUZZ_RUNS set, each runs that many inputs instead, however long it takes
# (SECONDS is then ignored). Each target's figures end its output: inputs
# run, seconds, inputs a second, peak memory.
# Seeds: small archives made by zip(1), ZIP64 archives (fuzz/zip64_seeds.py),
# one of Zstandard entries (made with zstd(1), where it is installed), real
# deltas against a base (delta_seeds) and trailers of the usual forms.
set -euo pipefail
seconds=${1:-120}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARA_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target zip_reader_fuzz trailer_fuzz delta_fuzz delta_seeds >/dev/null

corpus="$build/corpus"
mkdir -p "$corpus/zip" "$corpus/trailer" "$corpus/delta"
if [ -z "$(ls -A "$corpus/zip")" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/AP1/QX-Folder/sub"
  printf 'hello\r\n' > "$work/AP1/QX-Folder/a.txt"
  seq 1 2000 > "$work/AP1/QX-Folder/sub/b.txt"
  (cd "$work" && zip -qr "$corpus/zip/deflate.zip" AP1 && zip -qr0 "$corpus/zip/stored.zip" AP1)
fi
# Rewritten on every run, so that an older corpus gets the current one.
if command -v zstd >/dev/null; then
  python3 "$root/fuzz/zstd_seed.py" "$corpus/zip/zstd.zip"
else
  echo "note: no zstd program: no seed of Zstandard entries" >&2
fi
# ZIP64 seeds, also rewritten on every run: zip(1)'s forced ZIP64 (end
# record, locator, local blocks; a streamed entry with a data descriptor),
# and archives that carry every ZIP64 record and field.
if [ ! -e "$corpus/zip/zip64-forced.zip" ]; then
  work64=$(mktemp -d)
  mkdir -p "$work64/AP1/QX-Folder"
  printf 'hello\r\n' > "$work64/AP1/QX-Folder/a.txt"
  seq 1 2000 > "$work64/AP1/QX-Folder/b.txt"
  (cd "$work64" && zip -qr -fz "$corpus/zip/zip64-forced.zip" AP1 && printf 'streamed' | zip -q -fz "$corpus/zip/zip64-streamed.zip" -)
  rm -rf "$work64"
fi
python3 "$root/fuzz/zip64_seeds.py" "$corpus/zip"

# Delta seeds: real deltas against the target's base.
[ -n "$(ls -A "$corpus/delta")" ] || "$build/fuzz/delta_seeds" "$corpus/delta"

# Trailer seeds are rewritten on every run, so that an older corpus gets new ones.
printf '000000001841152\0' > "$corpus/trailer/plain"
printf '        1841152\0' > "$corpus/trailer/blanks"
printf -- '-00000000000100\0' > "$corpus/trailer/negative"
# Trailer, a 0x3000-byte file, a chunk, then the well-formed PE32 / PE32+
# headers (0x400 bytes given) with a certificate table at 0x2800 that ends
# at the file's end.
printf '000000000006000\0\x00\x30\x00\x00\x10\x27\x00\x00\x01\x00\x04\x18\x01\x00\x28\x00\x00\x1c\x01\x00\x08\x00\x00' \
  > "$corpus/trailer/signed-pe32"
printf '000000000006000\0\x00\x30\x00\x00\x10\x27\x00\x00\x03\x00\x04\x28\x01\x00\x28\x00\x00\x2c\x01\x00\x08\x00\x00' \
  > "$corpus/trailer/signed-pe32plus"

status=0
targets=("${@:2}")
[ ${#targets[@]} -gt 0 ] || targets=(zip_reader_fuzz trailer_fuzz delta_fuzz)
for target in "${targets[@]}"; do
  dir="$corpus/${target%_fuzz}"
  [ "$target" = trailer_fuzz ] && dir="$corpus/trailer"
  [ "$target" = zip_reader_fuzz ] && dir="$corpus/zip"
  [ "$target" = delta_fuzz ] && dir="$corpus/delta"
  if [ -n "${FUZZ_RUNS:-}" ]; then
    limit=(-runs="$FUZZ_RUNS")
    echo "== $target for $FUZZ_RUNS inputs"
  else
    limit=(-max_total_time="$seconds")
    echo "== $target for ${seconds}s"
  fi
  started=$SECONDS
  (cd "$build" && "./fuzz/$target" "${limit[@]}" -max_len=70000 -print_final_stats=1 "$dir") \
    2>&1 | grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|==.*ERROR|SUMMARY)' \
    || status=1
  echo "seconds: $((SECONDS - started))"
done
exit $status
