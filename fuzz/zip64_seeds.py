#!/usr/bin/env python3
"""Writes ZIP64 seed archives for the ZIP reader's fuzz target into a folder:
every ZIP64 record and field, in archives small enough for the fuzzer. The
values fit their classic fields; the records carry them all the same."""
import struct
import sys
import zlib
from pathlib import Path

MARK32 = 0xFFFFFFFF


def archive(entries, zip64_end=True, classic_counts=False):
    """entries: (name, data, method, central fields in the ZIP64 block, local block)."""
    body, directory = b"", b""
    for name, data, method, fields, local_block in entries:
        name = name.encode()
        stored = data if method == 0 else zlib.compress(data, 9)[2:-4]
        crc = zlib.crc32(data)
        offset = len(body)
        local_extra = struct.pack("<HHQQ", 1, 16, len(data), len(stored)) if local_block else b""
        sizes = (MARK32, MARK32) if local_block else (len(stored), len(data))
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0x6000, 0x5821, crc, *sizes,
                            len(name), len(local_extra)) + name + local_extra + stored
        block = b""
        for field, value in (("size", len(data)), ("compressed", len(stored)), ("offset", offset)):
            if field in fields:
                block += struct.pack("<Q", value)
        if "disk" in fields:
            block += struct.pack("<I", 0)
        extra = struct.pack("<HH", 1, len(block)) + block if fields else b""
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, method, 0x6000, 0x5821, crc,
                                 MARK32 if "compressed" in fields else len(stored),
                                 MARK32 if "size" in fields else len(data), len(name), len(extra), 0,
                                 0xFFFF if "disk" in fields else 0, 0, 0x20,
                                 MARK32 if "offset" in fields else offset) + name + extra
    out = body + directory
    count = len(entries)
    if zip64_end:
        record = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(directory), len(body))
        out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        classic = (count, count) if classic_counts else (0xFFFF, 0xFFFF)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, *classic, MARK32, MARK32, 0)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(directory), len(body), 0)
    return out


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    text = b"".join(b"line %d\r\n" % i for i in range(300))
    every = {"size", "compressed", "offset", "disk"}
    seeds = {
        "zip64-every-field": [("AP1/QX-Folder/a.txt", text, 8, every, True),
                              ("AP1/QX-Folder/b.bin", b"hello", 0, every, True)],
        "zip64-central-only": [("AP1/a.txt", text, 8, {"size", "compressed"}, False),
                               ("AP1/b.txt", b"x" * 100, 0, {"offset"}, False)],
        "zip64-local-only": [("AP1/a.txt", text, 8, set(), True)],
    }
    for name, entries in seeds.items():
        (folder / name).write_bytes(archive(entries))
    (folder / "zip64-classic-counts").write_bytes(
        archive([("AP1/a.txt", text, 8, {"disk"}, False)], classic_counts=True))
    (folder / "zip64-extra-no-end").write_bytes(archive([("AP1/a.txt", text, 0, every, True)], zip64_end=False))


if __name__ == "__main__":
    main()
