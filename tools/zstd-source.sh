#!/bin/bash
# Fetches Debian's source package of libzstd once and unpacks its upstream
# tree into a cache outside the repository, where CMake builds the library
# from (cmake/Zstd.cmake). Safe to run again: a complete cache is left as it is.
#
# The entry that lets apt fetch sources names Debian's main archive only: the
# security archive serves no sources, and with it in the entry apt would pick
# a newer version there that it cannot fetch.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${TESSARA_ZSTD_CACHE:-/var/cache/tessara/libzstd}
entry=/etc/apt/sources.list.d/tessara-bookworm-src.sources

fail() { echo "zstd-source: $*" >&2; exit 1; }

[ -f "$cache/source/lib/zstd.h" ] && exit 0

if [ ! -f "$entry" ]; then
  mirror=$("$here/debian-mirror.sh") || fail "cannot name a mirror for Debian's sources"
  cat > "$entry" <<EOS
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOS
  apt-get update -qq
fi

echo "fetching Debian's source package of libzstd into $cache"
rm -rf "$cache/download" "$cache/source.new"
mkdir -p "$cache/download" "$cache/source.new"
# apt's download user may not write to a root-owned folder; it then downloads
# as root and says so, which is what is wanted here.
(cd "$cache/download" && apt-get source --download-only -qq libzstd 2>&1 |
   grep -v "unsandboxed as root" || true)
orig=$(ls "$cache"/download/libzstd_*.orig.tar.* 2>/dev/null | head -1)
[ -n "$orig" ] || fail "apt-get source fetched no upstream tarball of libzstd"
tar -xf "$orig" -C "$cache/source.new" --strip-components=1
[ -f "$cache/source.new/lib/zstd.h" ] || fail "$orig holds no lib/zstd.h"
basename "$orig" > "$cache/source.new/TESSARA_FROM"
rm -rf "$cache/source"
mv "$cache/source.new" "$cache/source"
rm -rf "$cache/download"
