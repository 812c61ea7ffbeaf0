#!/bin/bash
# Prints the Windows architecture that this machine runs under Wine: i686,
# the shipped 32-bit program, wherever 32-bit code runs (natively, or through
# qemu-user, which tools/install-deps.sh sets up where the kernel runs none).
# TESSARA_WINE_ARCH=x86_64 takes the x86_64 stand-in instead, on any machine.
here=$(cd "$(dirname "$0")" && pwd)
case "${TESSARA_WINE_ARCH:-}" in
  x86_64) echo x86_64; exit 0 ;;
  "") ;;
  *) echo "wine-arch: TESSARA_WINE_ARCH may only be x86_64" >&2; exit 1 ;;
esac
if "$here/can-run-32bit.sh"; then echo i686; exit 0; fi
echo "wine-arch: this machine runs no 32-bit code (tools/install-deps.sh sets up qemu-user for that);" >&2
echo "wine-arch: TESSARA_WINE_ARCH=x86_64 runs the x86_64 stand-in instead" >&2
exit 1
