#!/bin/bash
# The whole test suite: installs what it needs, builds, and runs every test
# under Wine with a private prefix and a private X display.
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
if [ "$arch" = i686 ]; then
  echo "summary: the tests ran the shipped 32-bit program (i686 build), $("$root/tools/how-32bit-runs.sh")"
else
  echo "summary: the shipped 32-bit program was NOT run (TESSARA_WINE_ARCH=$arch):"
  echo "         it was built with warnings as errors and checked from its files; the tests ran the $arch build"
fi
exit $status
