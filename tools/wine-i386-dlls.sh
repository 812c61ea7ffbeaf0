#!/bin/bash
# Prints the folder of Wine's 32-bit DLLs (PE files), which the image check
# reads as files. Installed with Wine's 32-bit half where this machine runs
# 32-bit code; elsewhere unpacked from Debian's package by install-deps.sh,
# never installed, since nothing here could run it.
for d in /usr/lib/i386-linux-gnu/wine/i386-windows /var/cache/tessara/libwine-i386/usr/lib/i386-linux-gnu/wine/i386-windows; do
  if [ -f "$d/user32.dll" ]; then echo "$d"; exit 0; fi
done
echo "wine-i386-dlls: Wine's 32-bit DLLs not found; run tools/install-deps.sh" >&2
exit 1
