#!/bin/bash
# Takes the README's screenshots under Xvfb from the GUI tests: the
# install-path dialog and the success state of an interactive run. The tests
# stop at those moments (TESSARA_SCREENSHOT_DIR) until the picture is taken.
# The success state needs a build that holds every part of the program.
# Usage: tools/screenshots.sh [BUILD_DIR]   (a test build; else the x86_64 one)
set -euo pipefail
source "$(dirname "$0")/common.sh"
root=$tessara_root
if [ $# -ge 1 ]; then
  build=$1
  cmake --build "$build" -j2 --target progress_dialog_test
else
  tessara_build x86_64 progress_dialog_test
fi

source "$root/tests/wine-session.sh"
wine_session_start "$build"
trap wine_session_stop EXIT
# Wine draws its own title bars (there is no window manager under Xvfb).
"$build/wine-run.sh" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null

shots=$(mktemp -d)
TESSARA_SCREENSHOT_DIR=$(win "$shots")
export TESSARA_SCREENSHOT_DIR
"$build/wine-run.sh" "$build/tests/bin/progress_dialog_test.exe" \
  --gtest_filter='*SilentRunStillAsks*:*InteractiveSuccess*' &
tests=$!
while kill -0 "$tests" 2>/dev/null; do
  for ready in "$shots"/*.ready; do
    [ -e "$ready" ] || continue
    name=$(basename "$ready" .ready)
    import -window root -trim +repage "$root/docs/$name.png"
    echo "docs/$name.png"
    rm "$ready"
    touch "$shots/$name.done"
  done
  sleep 0.2
done
wait "$tests" || echo "some tests failed or were skipped; see above" >&2
rm -rf "$shots"
