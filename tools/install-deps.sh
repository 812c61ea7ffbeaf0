#!/bin/bash
# Installs, with apt-get and only when missing, what building and testing
# Tessara needs on Debian 12. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(cmake make g++ python3 zlib1g-dev googletest clang libclang-rt-14-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
          wine wine64 xvfb xauth zip unzip procps python3-pefile osslsigncode openssl
          # the patch benchmark's peers and the delta benchmark's yardstick,
          # which the suite's smoke runs of the benchmarks build and run
          nsis wixl msitools p7zip-full zstd)
# Where the kernel runs no 32-bit programs, qemu-user runs them for it, so
# that the shipped 32-bit program is what the tests run on every machine.
# Where it runs them, nothing of this is installed.
if ! "$here/can-run-32bit.sh"; then
  "$here/qemu-i386-setup.sh" ||
    echo "install-deps: no way to run 32-bit code here; only TESSARA_WINE_ARCH=x86_64 can test" >&2
fi
if "$here/can-run-32bit.sh"; then packages+=(wine32:i386); fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  case " ${missing[*]} " in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
  esac
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The image check reads Wine's 32-bit DLLs as files on every machine. Where
# Wine's 32-bit half cannot be installed, its DLLs are unpacked from the
# package instead.
if ! "$here/wine-i386-dlls.sh" >/dev/null 2>&1; then
  echo "unpacking Wine's 32-bit DLLs for the image check"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  cache=/var/cache/tessara
  rm -rf "$cache/libwine-i386" && mkdir -p "$cache/libwine-i386"
  (cd "$cache" && rm -f libwine_*_i386.deb && apt-get download -qq libwine:i386 &&
     dpkg-deb -x libwine_*_i386.deb libwine-i386 && rm -f libwine_*_i386.deb)
fi

# Zstandard (binary deltas, ZIP method 93) is built by CMake from Debian's own
# source package, fetched once into a cache outside the repository.
"$here/zstd-source.sh"
