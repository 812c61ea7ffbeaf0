#!/bin/bash
# Exit 0 when this machine's kernel runs 32-bit x86 programs (which Wine's
# 32-bit half needs), non-zero when it does not. Tries a tiny static 32-bit ELF that
# exits with 0.
set -u
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
python3 - "$probe" <<'PY'
import struct, sys
code = bytes([0xb8, 1, 0, 0, 0, 0x31, 0xdb, 0xcd, 0x80])  # exit(0) via int 0x80
base, ehsize, phsize = 0x08048000, 52, 32
entry = base + ehsize + phsize
eh = b'\x7fELF' + bytes([1, 1, 1, 0]) + bytes(8)
eh += struct.pack('<HHIIIIIHHHHHH', 2, 3, 1, entry, ehsize, 0, 0, ehsize, phsize, 1, 0, 0, 0)
size = ehsize + phsize + len(code)
ph = struct.pack('<IIIIIIII', 1, 0, base, base, size, size, 5, 0x1000)
open(sys.argv[1], 'wb').write(eh + ph + code)
PY
chmod +x "$probe"
"$probe" 2>/dev/null
