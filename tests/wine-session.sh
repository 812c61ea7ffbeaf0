# Sourced: one X display and one warm Wine server for a whole test run.
# wine_session_start BUILD_DIR exports DISPLAY and WINEPREFIX for it.

wine_session_start() {
  local build=$1
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  local n
  for n in $(seq 91 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    TESSARA_XVFB_PID=$!
    sleep 0.5
    if kill -0 "$TESSARA_XVFB_PID" 2>/dev/null; then export DISPLAY=":$n"; break; fi
  done
  # Make the prefix now (through the build's wrapper) and keep its server up.
  "$build/wine-run.sh" cmd.exe /c exit 0 >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 || true
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${TESSARA_XVFB_PID:-}" ] && kill "$TESSARA_XVFB_PID" 2>/dev/null
  return 0
}
