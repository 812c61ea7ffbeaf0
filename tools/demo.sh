#!/bin/bash
# Main job: builds the program, runs it silently under Wine in a private
# prefix and prints what happened.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
arch=$("$root/tools/wine-arch.sh")
build="$root/build/demo-$arch"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target Tessara
source "$root/tests/wine-session.sh"
wine_session_start "$build"
trap wine_session_stop EXIT
set +e
"$build/wine-run.sh" "$build/app/Tessara.exe" /s
status=$?
set -e
echo "exit status: $status"
