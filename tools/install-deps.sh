#!/bin/bash
# Installs, with apt-get and only when missing, what building and testing
# Tessara needs on Debian 12. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(cmake make g++ python3 zlib1g-dev googletest clang libclang-rt-14-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
          wine wine64 xvfb xauth zip unzip procps)
# Wine's 32-bit half only where the kernel can run 32-bit programs.
want_wine32=0
if "$here/can-run-32bit.sh"; then want_wine32=1; fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "$want_wine32" = 1 ] && ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  missing+=(wine32:i386)
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
