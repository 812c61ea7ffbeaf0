#!/bin/bash
# Prints how this machine runs 32-bit x86 programs: "natively", "under
# qemu-user" (a binfmt_misc handler, which the kernel asks before its own
# loader), or "not at all".
here=$(cd "$(dirname "$0")" && pwd)
if ! "$here/can-run-32bit.sh"; then echo "not at all"; exit 0; fi
if [ "$(head -1 /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null)" = enabled ]; then
  echo "under qemu-user"
else
  echo "natively"
fi
