#!/bin/bash
# Exit 0 when this machine runs 32-bit x86 programs (which Wine's 32-bit half
# needs), natively or through a registered emulator; non-zero when it does
# not. Tries a tiny static 32-bit ELF that exits with 0. Written with printf
# alone, so that it answers on a bare Debian base before anything is
# installed.
set -u
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
{
  # ELF header: 32-bit, little-endian, executable, i386, entry 0x08048054,
  # one program header at offset 52.
  printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000'
  printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000'
  printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000'
  printf '\000\000\000\000'
  # Program header: one loadable, readable and executable segment of 93
  # bytes (the whole file) at 0x08048000.
  printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010'
  printf '\135\000\000\000\135\000\000\000\005\000\000\000\000\020\000\000'
  # Code: mov eax, 1; xor ebx, ebx; int 0x80 (exit(0)).
  printf '\270\001\000\000\000\061\333\315\200'
} > "$probe"
if [ "$(stat -c %s "$probe")" != 93 ]; then
  echo "can-run-32bit: the probe was not written whole" >&2
  exit 2
fi
chmod +x "$probe"
"$probe" 2>/dev/null
