# Sourced: one X display and one warm Wine server for a whole test run.
# wine_session_start BUILD_DIR exports DISPLAY and WINEPREFIX for it.
source "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb.sh"

wine_session_start() {
  local build=$1
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  xvfb_start || return 1
  TESSARA_XVFB_PID=$XVFB_PID
  # Make the prefix now (through the build's wrapper) and keep its server up.
  "$build/wine-run.sh" cmd.exe /c exit 0 >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 || true
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${TESSARA_XVFB_PID:-}" ] && kill "$TESSARA_XVFB_PID" 2>/dev/null
  TESSARA_XVFB_PID=""
  return 0
}
