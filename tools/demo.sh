#!/bin/bash
# Main job: builds the program and a sample patch, sets up a sample installed
# product in a private Wine prefix (its folder and its App Paths value), runs
# the patch silently as an installer would, and prints the outcome and what
# was installed.
set -euo pipefail
source "$(dirname "$0")/common.sh"
root=$tessara_root
"$root/tools/install-deps.sh"
arch=$("$root/tools/wine-arch.sh")
tessara_build "$arch" Tessara tessara-pack >/dev/null
if [ "$arch" = i686 ]; then echo "note: the demo runs the shipped 32-bit program, $("$root/tools/how-32bit-runs.sh")"
else echo "note: TESSARA_WINE_ARCH=$arch: the demo runs the $arch stand-in"; fi

# A prefix of its own: the sample product never lands in the tests' one.
source "$root/tests/wine-session.sh"
wine_session_start "$build" "$build/demo-wineprefix"
trap wine_session_stop EXIT
run() { "$build/wine-run.sh" "$@"; }

# The sample patch: three files for the product's folder.
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo/payload/QX-Folder/config" "$demo/dist"
head -c 200000 /dev/urandom > "$demo/payload/QX-Folder/QXTide.Core.dll"
printf '<settings>\r\n  <tide unit="m"/>\r\n</settings>\r\n' > "$demo/payload/QX-Folder/config/QXTide.Core.xml"
printf '[Version]\r\nProduct=QX-Tide Watch\r\nVersion=1.4.0.5\r\n' > "$demo/payload/QX-Folder/QXTideWatch_1.4.0.5.ini"
run "$build/tools/pack/tessara-pack.exe" --stub "$(win "$build/app/Tessara.exe")" \
  --payload "$(win "$demo/payload")" --zip-name AP1 --out "$(win "$demo/dist/Patch.exe")"

# The installed product: its folder, and the App Paths value that the
# built-in description reads.
product_win='C:\Program Files\QX-Tide Watch'
product="$WINEPREFIX/drive_c/Program Files/QX-Tide Watch"
rm -rf "$product"
mkdir -p "$product"
echo "old" > "$product/QXTide.Core.dll"
run reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\QXTideWatch.exe' \
  /v Path /t REG_SZ /d "$product_win" /f /reg:64 >/dev/null

echo
echo "== running: Patch.exe /s"
set +e
run "$demo/dist/Patch.exe" /s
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
