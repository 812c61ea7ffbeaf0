#!/bin/bash
# Times a silent run of a Tessara patch program beside the peer installers of
# the shared benchmark harness (same payloads, same warm Wine server, same
# interleaved rounds, same verification of the installed tree), and prints
# the harness's table with the ratio of every peer to ours.
#   bench/patch-bench.sh [small|large|many|all] ...      (default: small)
# Knobs: BENCH_RUNS, BENCH_PEERS and the rest of the harness's (see
# run-peers.sh there); BENCH_PEERS_HOME points at the harness.
# Not part of CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
harness=${BENCH_PEERS_HOME:-$root/../shared/bench-peers}
[ -x "$harness/run-peers.sh" ] || { echo "no benchmark harness at $harness" >&2; exit 1; }
[ $# -gt 0 ] || set -- small
"$root/tools/install-deps.sh"

arch=$("$root/tools/wine-arch.sh")
build="$root/build/bench-$arch"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target Tessara tessara-pack >/dev/null

if [ "$arch" != i686 ]; then
  # This machine runs no 32-bit code: Wine's 64-bit loader stands in for
  # "wine" everywhere, and the NSIS installers (always 32-bit) cannot run.
  shim=$(mktemp -d)
  trap 'rm -rf "$shim"' EXIT
  for name in wine wine-stable; do
    printf '#!/bin/sh\nexport WINELOADER=/usr/lib/wine/wine64\nexec /usr/lib/wine/wine64 "$@"\n' > "$shim/$name"
    chmod +x "$shim/$name"
  done
  export PATH="$shim:$PATH"
  export BENCH_PEERS=${BENCH_PEERS:-"wine-floor cp-r unzip 7z msi"}
  echo "note: no 32-bit code on this machine: the $arch build runs, the 32-bit peers are left out"
fi

# The payloads and peers first (the harness reuses what is up to date), then
# one patch program per payload, packed untimed.
"$harness/build-peers.sh" "$@"
bench_root=${BENCH_ROOT:-/tmp/bench}
if [ "$arch" != i686 ]; then
  # The Wine floor and the desktop keeper, rebuilt from the harness's own
  # sources for the architecture this machine runs (the harness keeps them
  # while their sources do not change).
  x86_64-w64-mingw32-gcc -O2 -s -mwindows -municode -o "$bench_root/build/copyfile.exe" "$harness/src/copyfile.c"
  x86_64-w64-mingw32-gcc -O2 -s -mwindows -o "$bench_root/build/keepwarm.exe" "$harness/src/keepwarm.c"
fi
export TESSARA_BENCH="$bench_root/tessara"
payloads=("$@")
[ "$1" = all ] && payloads=(small large many)
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
for p in "${payloads[@]}"; do
  mkdir -p "$TESSARA_BENCH/$p"
  WINEPREFIX="$build/wineprefix" "$build/wine-run.sh" "$build/tools/pack/tessara-pack.exe" \
    --stub "$(win "$build/app/Tessara.exe")" --payload "$(win "$bench_root/payload/$p")" \
    --zip-name AP1 --out "$(win "$TESSARA_BENCH/$p/Patch.exe")" >/dev/null
done

# Untimed before each run: the install folder that the built-in description
# finds through its App Paths value must exist (the copy goes into it), and
# the previous run's log goes. The harness's Xvfb has no window manager, and
# Wine would wait 2 s for one whenever a window with a caption is hidden (on
# Windows that is instant; the silent peers show no window at all): the
# prefix is told that no window manager manages windows. A crash ends the
# run at once instead of waiting on a crash dialog.
export PROJECT_NAME=tessara PROJECT_KIND=wine
export PROJECT_CMD='wine "$TESSARA_BENCH/$BENCH_PAYLOAD/Patch.exe" /s'
export PROJECT_PREP='mkdir -p "$BENCH_TARGET/QX-Folder" && rm -f "$TESSARA_BENCH/$BENCH_PAYLOAD/Patch.log" && wine reg add "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\QXTideWatch.exe" /v Path /t REG_SZ /d "$BENCH_TARGET_WIN\QX-Folder" /f /reg:64 >/dev/null && wine reg add "HKCU\Software\Wine\X11 Driver" /v Managed /t REG_SZ /d N /f >/dev/null && wine reg add "HKCU\Software\Wine\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null'
"$harness/run-peers.sh" "$@"
