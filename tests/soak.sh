#!/bin/bash
# Runs the Wine tests N times in a row to find tests that fail only now and
# then. Builds once, then runs each round in a fresh prefix and on a fresh X
# display, as the suite makes them. At the end it prints every test that
# failed at least once, how often, and the output of its first failure.
# Not part of CI.
#   tests/soak.sh N           (logs in build/soak/round-K.log)
set -euo pipefail
rounds=${1:?usage: tests/soak.sh N}
source "$(dirname "$0")/suite-build.sh"
suite_build >/dev/null
source "$root/tests/wine-session.sh"

logs="$root/build/soak"
rm -rf "$logs" && mkdir -p "$logs"
trap wine_session_stop EXIT
started=$SECONDS
for ((k = 1; k <= rounds; k++)); do
  wine_session_stop
  rm -rf "$build/wineprefix"
  wine_session_start "$build"
  round_start=$SECONDS
  if ctest --test-dir "$build" --output-on-failure -j "$(nproc)" >"$logs/round-$k.log" 2>&1; then
    result=passed
  else
    result=FAILED
  fi
  # A display that went away takes every window test of the round with it:
  # say so, so that such a round is not read as flaky tests.
  display=""
  kill -0 "$TESSARA_XVFB_PID" 2>/dev/null || display=", its X display ($DISPLAY) had gone"
  echo "round $k of $rounds: $result ($((SECONDS - round_start)) s$display)"
done
wine_session_stop

# Failures by name: a test case of a test program ("Suite.Case"), or the
# test program itself when it failed without naming one (a crash, a time-out,
# a script).
failures() {  # log
  awk '
    /^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)/ { print $4; named[prog] = 1 }
    /Test +#[0-9]+: [^ ]+ \.+\*\*\*/ { prog = $0; sub(/.*Test +#[0-9]+: /, "", prog); sub(/ .*/, "", prog); failed[prog] = 1 }
    END { for (p in failed) if (!(p in named)) print p }' "$1" | sort -u
}
first_output() {  # log name
  awk -v name="$2" '
    $0 == "[ RUN      ] " name { show = 1 }
    show { print }
    show && index($0, "[  FAILED  ] " name " (") == 1 { exit }
    !show && $0 ~ ("Test +#[0-9]+: " name " \\.+\\*\\*\\*") { program = 1 }
    program { print; if (++n > 200) exit }' "$1"
}

echo
echo "== soak: $rounds rounds in $((SECONDS - started)) s"
declare -A count=() first=()
for ((k = 1; k <= rounds; k++)); do
  while read -r name; do
    [ -n "$name" ] || continue
    count[$name]=$(( ${count[$name]:-0} + 1 ))
    [ -n "${first[$name]:-}" ] || first[$name]=$k
  done < <(failures "$logs/round-$k.log")
done
if [ ${#count[@]} -eq 0 ]; then
  echo "no test failed in $rounds rounds"
  exit 0
fi
for name in "${!count[@]}"; do
  echo "$name: failed in ${count[$name]} of $rounds rounds"
done | sort
for name in "${!count[@]}"; do
  echo
  echo "== first failure of $name (round ${first[$name]}, $logs/round-${first[$name]}.log)"
  first_output "$logs/round-${first[$name]}.log" "$name"
done
exit 1
