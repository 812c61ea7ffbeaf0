# Sourced: xvfb_start starts a private X display and exports DISPLAY for it,
# with XVFB_PID set to its server. The server picks a free number itself
# (-displayfd) and says it only once it takes connections: a number picked
# here could be taken by another run at the same moment, and a server given
# a fixed time to start may not be listening yet on a loaded machine.
# Returns non-zero, with a line on standard error, when none starts.
# xvfb_start detached: the server runs in a session of its own, so that it
# outlives the process group of the caller (a test that ctest ends, say).
xvfb_start() {
  local numfile n="" i launch=()
  [ "${1:-}" = detached ] && launch=(setsid)
  numfile=$(mktemp)
  "${launch[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" </dev/null >/dev/null 2>&1 &
  XVFB_PID=$!
  for i in $(seq 600); do  # 60 s at the most
    n=$(head -n 1 "$numfile" 2>/dev/null || true)
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numfile"
  if [ -z "$n" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
    echo "xvfb: no X display could be started" >&2
    return 1
  fi
  export DISPLAY=":$n"
}
