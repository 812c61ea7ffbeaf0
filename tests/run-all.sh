#!/bin/bash
# The whole test suite: installs what it needs, builds, and runs every test
# under Wine with a private prefix and a private X display, then every
# benchmark script once in its smoke mode.
set -euo pipefail
source "$(dirname "$0")/suite-build.sh"
suite_build

source "$root/tests/wine-session.sh"
wine_session_start "$build"
trap wine_session_stop EXIT

status=0
rm -rf "$root/build/native/test-results" "$build/test-results"
ctest --test-dir "$root/build/native" --output-on-failure || status=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1
# ctest counts skips as passes: name them, and fail on any not allowed here.
python3 "$root/tests/skip_report.py" "$root/tests/skip-allowed.txt" "$arch" \
  "$root/build/native/test-results" "$build/test-results" || status=1
# The benchmark scripts, once each in their smoke mode (no figures judged,
# nothing fetched), with a results folder of their own and a Wine prefix
# copied from the tests' (making one takes minutes where 32-bit code is
# emulated): a fault in one fails the suite like any other.
for bench in patch-bench container-bench delta-bench zip64-bench; do
  started=$SECONDS
  if BENCH_ROOT="$build/bench-smoke" bash "$root/bench/$bench.sh" --smoke --build "$build" \
       --prefix-from "$build/wineprefix" </dev/null >"$build/$bench-smoke.log" 2>&1; then
    echo "bench/$bench.sh --smoke passed in $((SECONDS - started)) s (output: $build/$bench-smoke.log)"
  else
    cat "$build/$bench-smoke.log"
    echo "bench/$bench.sh --smoke FAILED"
    status=1
  fi
done
if [ "$arch" = i686 ]; then
  echo "summary: the tests ran $(tessara_what_runs)"
else
  echo "summary: the shipped 32-bit program was NOT run (TESSARA_WINE_ARCH=$arch):"
  echo "         it was built with warnings as errors and checked from its files; the tests ran the $arch build"
fi
exit $status
