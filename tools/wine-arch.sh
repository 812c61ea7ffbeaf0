#!/bin/bash
# Prints the Windows architecture that this machine runs under Wine:
# i686 (the shipped 32-bit program) where the kernel runs 32-bit code,
# x86_64 otherwise. TESSARA_WINE_ARCH=x86_64 takes the second path on any
# machine, to try what machines without 32-bit code do.
here=$(cd "$(dirname "$0")" && pwd)
case "${TESSARA_WINE_ARCH:-}" in
  x86_64) echo x86_64; exit 0 ;;
  "") ;;
  *) echo "wine-arch: TESSARA_WINE_ARCH may only be x86_64" >&2; exit 1 ;;
esac
if "$here/can-run-32bit.sh"; then echo i686; else echo x86_64; fi
