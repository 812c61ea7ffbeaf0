#!/usr/bin/python3
"""Writes a ZIP archive whose file entries are Zstandard frames (method 93),
made by the zstd program, as a seed for the ZIP reader's fuzz target.

Usage: zstd_seed.py OUT.zip
"""
import struct
import subprocess
import sys
import zlib

FILES = [
    ("AP1/QX-Folder/a.txt", b"hello\r\n"),
    ("AP1/QX-Folder/sub/b.txt", b"".join(b"%d\n" % i for i in range(1, 2001))),
    ("AP1/QX-Folder/sub/c.bin", bytes((i * 7919) % 251 for i in range(3000))),
]


def main():
    archive, directory = b"", b""
    for name, data in FILES:
        # The size given, as the pack tool gives it: one segment, whose
        # window is the file's size (the fuzz build takes no larger one).
        frame = subprocess.run(["zstd", "-q", "-c", "-19", "--no-check", "--stream-size=%d" % len(data)], input=data,
                               stdout=subprocess.PIPE, check=True).stdout
        crc = zlib.crc32(data)
        fields = struct.pack("<HHHHHIIIHH", 63, 0, 93, 0x6000, 0x5821, crc, len(frame), len(data),
                             len(name), 0)
        offset = len(archive)
        archive += struct.pack("<I", 0x04034B50) + fields + name.encode() + frame
        directory += (struct.pack("<IH", 0x02014B50, 20) + fields +
                      struct.pack("<HHHII", 0, 0, 0, 0x20, offset) + name.encode())
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(FILES), len(FILES), len(directory),
                      len(archive), 0)
    with open(sys.argv[1], "wb") as out:
        out.write(archive + directory + end)


if __name__ == "__main__":
    main()
