#!/bin/bash
# For a kernel that runs no 32-bit x86 code: installs qemu-user from Debian's
# bookworm-backports (Debian 12's own qemu takes MAP_FIXED_NOREPLACE as a hint,
# and Wine's 32-bit loader then cannot map its shared user data) and registers
# it with binfmt_misc for i386 programs. Safe to run again: a handler that is
# already registered is left as it is, and no other handler is touched.
set -euo pipefail

backports=/etc/apt/sources.list.d/tessara-bookworm-backports.sources
binfmt=/proc/sys/fs/binfmt_misc
qemu=/usr/bin/qemu-i386

fail() { echo "qemu-i386-setup: $*" >&2; exit 1; }

if [ ! -x "$qemu" ] || ! "$qemu" --version 2>/dev/null | grep -q 'version \(1[0-9]\|[2-9][0-9]\)\.'; then
  if [ ! -f "$backports" ]; then
    mirror=$("$(dirname "$0")/debian-mirror.sh") || fail "cannot name a mirror for bookworm-backports"
    cat > "$backports" <<EOF
Types: deb
URIs: $mirror
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
  echo "installing qemu-user from bookworm-backports (this kernel runs no 32-bit code)"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -t bookworm-backports qemu-user >/dev/null
  [ -x "$qemu" ] || fail "qemu-user was installed but $qemu is missing"
fi

if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" || fail "cannot mount binfmt_misc at $binfmt"
fi
if [ ! -e "$binfmt/qemu-i386" ]; then
  # qemu's usual i386 pair: a 32-bit little-endian ELF executable or shared
  # object for machine 3. F opens the emulator now, so it serves every root.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":qemu-i386:M::$magic:$mask:$qemu:F" > "$binfmt/register" ||
    fail "cannot register $qemu for i386 programs"
fi
