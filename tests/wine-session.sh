# Sourced: one X display and one warm Wine server for a whole run of the
# build's programs. wine_session_start BUILD_DIR [PREFIX] exports DISPLAY and
# the prefix (the build's own unless PREFIX is named) for it, and fails, with
# the reason on standard error, when either cannot be had.
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh"

wine_session_start() {
  local build=$1 out
  # Absolute: Wine takes no relative prefix, and the wrapper runs from any folder.
  WINEPREFIX=$(realpath -m "${2:-$build/wineprefix}")
  export WINEPREFIX
  export TESSARA_WINEPREFIX=$WINEPREFIX
  tessara_wine_env
  xvfb_start || return 1
  TESSARA_XVFB_PID=$XVFB_PID
  # Make the prefix now (through the build's wrapper) and keep its server up.
  if ! out=$("$build/wine-run.sh" cmd.exe /c exit 0 2>&1); then
    echo "$out" >&2
    echo "wine-session: no Wine session in $WINEPREFIX: a first program could not run there" >&2
    return 1
  fi
  tessara_keep_server
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${TESSARA_XVFB_PID:-}" ] && kill "$TESSARA_XVFB_PID" 2>/dev/null
  TESSARA_XVFB_PID=""
  return 0
}
