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
# run at once: the prefix names a debugger that does not exist, so none
# starts (and no crash dialog waits for a click).
export PROJECT_NAME=tessara PROJECT_KIND=wine
export PROJECT_CMD='wine "$TESSARA_BENCH/$BENCH_PAYLOAD/Patch.exe" /s'
export PROJECT_PREP='mkdir -p "$BENCH_TARGET/QX-Folder" && rm -f "$TESSARA_BENCH/$BENCH_PAYLOAD/Patch.log" && wine reg add "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\QXTideWatch.exe" /v Path /t REG_SZ /d "$BENCH_TARGET_WIN\QX-Folder" /f /reg:64 >/dev/null && wine reg add "HKCU\Software\Wine\X11 Driver" /v Managed /t REG_SZ /d N /f >/dev/null && wine reg add "HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug" /v Debugger /t REG_SZ /d "tessara-no-debugger.exe %ld %ld" /f /reg:64 >/dev/null && wine reg add "HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug" /v Debugger /t REG_SZ /d "tessara-no-debugger.exe %ld %ld" /f /reg:32 >/dev/null'
# One X display of our own for the harness, kept with its warm Wine server
# after the timed runs for the phase breakdown below.
for n in $(seq 60 89); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 0.5
  kill -0 "$xvfb_pid" 2>/dev/null && { export BENCH_DISPLAY=":$n"; break; }
done
export BENCH_KEEP_WINE=1
finish() {
  kill "$(cat "$bench_root/run/keepwarm.pid" 2>/dev/null)" 2>/dev/null || true
  WINEPREFIX="$bench_root/wineprefix" wineserver -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "${shim:-}" ] && rm -rf "$shim"
  return 0
}
trap finish EXIT

stamp_before=$(ls "$bench_root/results" 2>/dev/null | tail -1)
"$harness/run-peers.sh" "$@"

# Tessara beside the installer a patch author would pick instead: the NSIS
# zlib installer, or where 32-bit code cannot run (no NSIS peer) the Wine
# start-up floor.
echo
echo "== tessara beside the peer it must match (medians of this run)"
for p in "${payloads[@]}"; do
  tsv=$(ls "$bench_root/results"/*-"$p".tsv 2>/dev/null | tail -1)
  [ -n "$tsv" ] && [ "$(basename "$tsv")" \> "$stamp_before" ] || { echo "$p: no results"; continue; }
  awk -F'\t' -v p="$p" '
    NR > 1 { median[$2] = $5; peak[$2] = $8 }
    END {
      peer = ("nsis-zlib" in median) ? "nsis-zlib" : "wine-floor"
      if (!("tessara" in median) || !(peer in median)) { printf "%s: tessara or %s missing\n", p, peer; exit }
      printf "%-6s tessara %7.3f s %5.1f MiB | %-10s %7.3f s %5.1f MiB | time ratio %.2f x, peak ratio %.2f x\n",
        p, median["tessara"], peak["tessara"], peer, median[peer], peak[peer],
        median["tessara"] / median[peer], peak["tessara"] / peak[peer]
    }' "$tsv"
done

# Where the time goes: one more run of each patch, untimed, with its trace
# lines stamped, in the harness's still warm prefix after one warm-up run,
# on the processor the harness timed it on (its BENCH_CPU: the last one,
# unless "none").
echo
export WINEPREFIX="$bench_root/wineprefix" DISPLAY="$BENCH_DISPLAY"
cpu=${BENCH_CPU:-$(( $(nproc) - 1 ))}
pin=()
if [ "$cpu" != none ] && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c "$cpu"); fi
for p in "${payloads[@]}"; do
  for traced in 0 1; do
    rm -rf "$WINEPREFIX/drive_c/bench/target" && mkdir -p "$WINEPREFIX/drive_c/bench/target/QX-Folder"
    rm -f "$TESSARA_BENCH/$p/Patch.log"
    if [ $traced = 0 ]; then
      WINEDEBUG=-all "${pin[@]}" wine "$TESSARA_BENCH/$p/Patch.exe" /s || true
    else
      /usr/bin/python3 "$root/bench/phase_breakdown.py" "$p" -- "${pin[@]}" wine "$TESSARA_BENCH/$p/Patch.exe" /s
    fi
  done
done
