#!/bin/bash
# Main job: builds the program and a sample patch, sets up a sample installed
# product in a private Wine prefix (its folder and its App Paths value), runs
# the patch silently as an installer would, and prints the outcome and what
# was installed.
set -euo pipefail
source "$(dirname "$0")/common.sh"
root=$tessara_root
"$root/tools/install-deps.sh"
tessara_pick_arch
tessara_build "$arch" Tessara tessara-pack >/dev/null
echo "note: the demo runs $(tessara_what_runs)"

# A prefix of its own: the sample product never lands in the tests' one.
source "$root/tests/wine-session.sh"
wine_session_start "$build" "$build/demo-wineprefix"
trap wine_session_stop EXIT

# The sample patch: three files for the product's folder, and the sample
# product's description (tools/sample-product.ini).
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo/payload/QX-Folder/config" "$demo/dist"
head -c 200000 /dev/urandom > "$demo/payload/QX-Folder/QXTide.Core.dll"
printf '<settings>\r\n  <tide unit="m"/>\r\n</settings>\r\n' > "$demo/payload/QX-Folder/config/QXTide.Core.xml"
printf '[Version]\r\nProduct=QX-Tide Watch\r\nVersion=1.4.0.5\r\n' > "$demo/payload/QX-Folder/QXTideWatch_1.4.0.5.ini"
tessara_pack "$build" "$demo/payload" "$demo/dist/Patch.exe"

# The installed product: its folder, and the App Paths value that the
# description reads.
product_win='C:\Program Files\QX-Tide Watch'
product="$WINEPREFIX/drive_c/Program Files/QX-Tide Watch"
rm -rf "$product"
mkdir -p "$product"
echo "old" > "$product/QXTide.Core.dll"
tessara_register_sample "$WINEPREFIX" "$product_win"

echo
echo "== running: Patch.exe /s"
set +e
"$build/wine-run.sh" "$demo/dist/Patch.exe" /s
status=$?
set -e
echo "exit status: $status"
echo
echo "== result record ($(basename "$demo/dist/Patch.log")):"
tr -d '\r' < "$demo/dist/Patch.log" 2>/dev/null || echo "(no log file)"
echo
echo "== installed in $product_win:"
(cd "$product" && find . -type f -printf '%P  %s bytes\n' | sort)
cmp -s "$demo/payload/QX-Folder/QXTide.Core.dll" "$product/QXTide.Core.dll" &&
  echo "QXTide.Core.dll matches the patch" || echo "QXTide.Core.dll DIFFERS from the patch"
templates="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Templates"
left=$(cd "$templates" 2>/dev/null && ls -d AP1 AP1.zip info.ini 2>/dev/null || true)
echo "left in the Common Templates folder: ${left:-nothing}"
exit "$status"
