#!/bin/bash
# The whole test suite: installs what it needs, builds, and runs every test
# under Wine with a private prefix and a private X display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"

arch=$("$root/tools/wine-arch.sh")
build="$root/build/test-$arch"
jobs=$(nproc)

# The shipped 32-bit program always builds, with warnings as errors. Where
# this machine runs 32-bit code the test build is that build; elsewhere it is
# built apart, and the image check reads its files.
if [ "$arch" != i686 ]; then
  cmake -S "$root" -B "$root/build/i686" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTESSARA_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$root/build/i686" -j "$jobs"
  echo "note: TESSARA_WINE_ARCH=$arch: tests run the same sources built for $arch"
fi
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTESSARA_WERROR=ON -DTESSARA_SHIPPED_BUILD="$root/build/i686" >/dev/null
cmake --build "$build" -j "$jobs"

# Native build of the pure rules with sanitizers.
cmake -S "$root" -B "$root/build/native" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=Debug -DTESSARA_WERROR=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$root/build/native" -j "$jobs"

source "$root/tests/wine-session.sh"
wine_session_start "$build"
trap wine_session_stop EXIT

status=0
ctest --test-dir "$root/build/native" --output-on-failure || status=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=1
# The benchmark scripts, once each in their smoke mode (no figures judged),
# with a results folder of their own and a Wine prefix copied from the
# tests' (making one takes minutes where 32-bit code is emulated): a fault
# in one fails the suite like any other.
for bench in patch-bench container-bench; do
  started=$SECONDS
  if BENCH_ROOT="$build/bench" bash "$root/bench/$bench.sh" --smoke --build "$build" \
       --prefix-from "$build/wineprefix" </dev/null >"$build/$bench-smoke.log" 2>&1; then
    echo "bench/$bench.sh --smoke passed in $((SECONDS - started)) s (output: $build/$bench-smoke.log)"
  else
    cat "$build/$bench-smoke.log"
    echo "bench/$bench.sh --smoke FAILED"
    status=1
  fi
done
if [ "$arch" = i686 ]; then
  echo "summary: the tests ran the shipped 32-bit program (i686 build), $("$root/tools/how-32bit-runs.sh")"
else
  echo "summary: the shipped 32-bit program was NOT run (TESSARA_WINE_ARCH=$arch):"
  echo "         it was built with warnings as errors and checked from its files; the tests ran the $arch build"
fi
exit $status
