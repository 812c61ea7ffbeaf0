#!/usr/bin/python3
"""The benchmark's payloads, made the same way on every machine, and the check
that an install put one in place whole.

  payloads.py make ROOT NAME      ROOT/NAME/QX-Folder and ROOT/NAME.manifest
  payloads.py check MANIFEST DIR [--full] [--changed-after NANOSECONDS]

Payloads (each a QX-Folder, as a patch carries it):
  small   8 files, 2,500,000 bytes: six program-like binaries from nearly
          incompressible to mostly compressible, an XML file and an INI of
          870 bytes
  large   2,000 files, 300 MiB, in 248 nested folders: program-like,
          text and random files, 1 KiB to 8 MiB
  many    20,000 files of 1-4 KiB (text and program-like) in 200 folders

Every byte comes from a generator seeded with the payload's name and the
file's number, and every file and folder carries the same time, so that a
payload is the same on every machine and every run. The manifest has one
line per file: SHA-256, size, path below QX-Folder (sorted). A payload is
made again only when this file changed since it was made.
"""
import hashlib
import os
import random
import shutil
import sys

# Even seconds: ZIP keeps times to two seconds.
MTIME = 1714564800  # 2024-05-01 12:00:00 UTC
PAGE = 4096
# Program code has few distinct bytes per stretch: a page of 16 byte values
# deflates to about half.
CODE_BYTES = bytes(range(0x40, 0x50)) * 16
WORDS = ("tide", "watch", "harbour", "sensor", "level", "gauge", "station", "record", "value",
         "offset", "reading", "interval", "alarm", "config", "report", "channel", "buffer",
         "window", "update", "module", "service", "export", "format", "sample", "period")


def text_lines(rng, count):
    """Lines of a settings or log file: words, numbers and markup."""
    lines = []
    for i in range(count):
        words = " ".join(rng.choices(WORDS, k=rng.randrange(3, 9)))
        lines.append('  <item id="%d" name="%s" value="%d.%02d"/>\r\n' %
                     (i, words, rng.randrange(10000), rng.randrange(100)))
    return [line.encode() for line in lines]


def text_bytes(rng, size, pool):
    out = bytearray(b'<?xml version="1.0" encoding="utf-8"?>\r\n<settings>\r\n')
    while len(out) < size:
        out += b"".join(rng.choices(pool, k=256))
    return bytes(out[:size])


CODE_TABLE = bytes.maketrans(bytes(range(256)), CODE_BYTES)


def program_bytes(rng, size, compressible, strings):
    """A program-like file: pages of code (half compressible), of zeros with
    a few bytes (padding, tables), of STRINGS, and random ones (packed data),
    mixed as COMPRESSIBLE (0..1) says."""
    out = bytearray(b"MZ\x90\x00" + bytes(60))
    while len(out) < size:
        r = rng.random()
        if r >= compressible:
            out += rng.randbytes(PAGE)
        elif r < compressible * 0.6:
            out += rng.randbytes(PAGE).translate(CODE_TABLE)
        elif r < compressible * 0.85:
            page = bytearray(PAGE)
            page[:64] = rng.randbytes(64)
            out += page
        else:
            at = rng.randrange(len(strings) - PAGE)
            out += strings[at:at + PAGE]
    return bytes(out[:size])


def file_bytes(rng, kind, size, lines):
    """SIZE bytes of KIND ("random", "text" or "program:COMPRESSIBLE"), the
    text drawn from LINES."""
    if kind == "random":
        return rng.randbytes(size)
    if kind == "text":
        return text_bytes(rng, size, lines)
    return program_bytes(rng, size, float(kind.split(":")[1]), b"".join(lines[:128]))


def small_files():
    sizes = (700000, 550000, 450000, 350000, 250000, 150000)
    compressible = (0.05, 0.25, 0.45, 0.6, 0.75, 0.9)
    files = [("bin/QXTide.Module%d.dll" % i, "program:%s" % c, s)
             for i, (s, c) in enumerate(zip(sizes, compressible))]
    files.append(("config/settings.xml", "text", 2500000 - sum(sizes) - 870))
    files.append(("settings.ini", "text", 870))
    return files


def folders(rng, count):
    """COUNT nested folders: each new one below the top or below an earlier one
    (four levels at the most)."""
    made = [""]
    while len(made) < count + 1:
        parent = rng.choice(made)
        if parent.count("/") >= 3:
            continue
        made.append((parent + "/" if parent else "") + "%s%02d" % (rng.choice(WORDS), len(made)))
    return made[1:]


def large_files():
    rng = random.Random("large:layout")
    dirs = folders(rng, 248)
    total = 300 << 20
    # Sizes spread evenly on a log scale from 1 KiB to 8 MiB, scaled to the total.
    raw = [2 ** rng.uniform(10, 23) for _ in range(2000)]
    scale = total / sum(raw)
    sizes = [max(1, int(s * scale)) for s in raw]
    sizes[-1] += total - sum(sizes)
    kinds = ("program:0.5", "text", "random", "program:0.8", "program:0.2")
    files = []
    for i, size in enumerate(sizes):
        folder = dirs[i % len(dirs)]
        ext = {"text": "xml", "random": "dat"}.get(kinds[i % len(kinds)], "dll")
        files.append(("%s/file%04d.%s" % (folder, i, ext), kinds[i % len(kinds)], size))
    return files


def many_files():
    rng = random.Random("many:layout")
    files = []
    for i in range(20000):
        folder = "group%02d/part%02d" % (i // 2000, (i // 100) % 20)
        kind = "text" if i % 2 else "program:0.6"
        files.append(("%s/item%05d.%s" % (folder, i, "txt" if i % 2 else "bin"), kind, rng.randrange(1024, 4097)))
    return files


PAYLOADS = {"small": small_files, "large": large_files, "many": many_files}


def source_stamp():
    with open(os.path.abspath(__file__), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def make(root, name):
    """Makes ROOT/NAME (with QX-Folder) and ROOT/NAME.manifest unless they
    are there already from this generator."""
    folder, manifest, stamp = (os.path.join(root, name + s) for s in ("", ".manifest", ".stamp"))
    want = source_stamp()
    if os.path.exists(stamp) and open(stamp).read() == want and os.path.isdir(folder):
        return
    for old in (folder, folder + ".new", stamp):
        shutil.rmtree(old, ignore_errors=True) if os.path.isdir(old) else (os.path.exists(old) and os.unlink(old))
    top = os.path.join(folder + ".new", "QX-Folder")
    lines = []
    # One pool of text lines per payload: making it costs more than a small file.
    pool = text_lines(random.Random(name + ":text"), 512)
    for i, (path, kind, size) in enumerate(PAYLOADS[name]()):
        data = file_bytes(random.Random("%s:%d" % (name, i)), kind, size, pool)
        full = os.path.join(top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        os.utime(full, (MTIME, MTIME))
        lines.append("%s %d %s\n" % (hashlib.sha256(data).hexdigest(), len(data), path))
    for dirpath, _, _ in os.walk(top, topdown=False):
        os.utime(dirpath, (MTIME, MTIME))
    with open(manifest, "w") as f:
        f.writelines(sorted(lines, key=lambda line: line.split(" ", 2)[2]))
    os.rename(folder + ".new", folder)
    with open(stamp, "w") as f:
        f.write(want)


def read_manifest(manifest):
    entries = {}
    with open(manifest) as f:
        for line in f:
            digest, size, path = line.rstrip("\n").split(" ", 2)
            entries[path] = (digest, int(size))
    return entries


def check(manifest, folder, full=False, changed_after_ns=None):
    """None when FOLDER holds exactly the files of MANIFEST (sizes; with FULL,
    contents too) and, with CHANGED_AFTER_NS, each one's change time is
    later than that (an install over an earlier one replaced it); else what
    is wrong."""
    want = read_manifest(manifest)
    found = {}
    for dirpath, _, names in os.walk(folder):
        for n in names:
            full_path = os.path.join(dirpath, n)
            found[os.path.relpath(full_path, folder).replace(os.sep, "/")] = full_path
    missing = sorted(set(want) - set(found))
    extra = sorted(set(found) - set(want))
    if missing or extra:
        return "%d files missing (%s), %d not of the payload (%s)" % (
            len(missing), ", ".join(missing[:3]), len(extra), ", ".join(extra[:3]))
    for path, (digest, size) in sorted(want.items()):
        st = os.stat(found[path])
        if st.st_size != size:
            return "%s has %d bytes, not %d" % (path, st.st_size, size)
        # Any write, rename or new file sets the change time; a file that an
        # install left alone keeps the one of the preparation before it.
        if changed_after_ns is not None and st.st_ctime_ns <= changed_after_ns:
            return "%s was not replaced (unchanged since before the run)" % path
        if full:
            with open(found[path], "rb") as f:
                if hashlib.file_digest(f, "sha256").hexdigest() != digest:
                    return "%s has other bytes than the payload's" % path
    return None


def main(argv):
    if len(argv) == 3 and argv[0] == "make" and argv[2] in PAYLOADS:
        make(argv[1], argv[2])
        return 0
    if len(argv) >= 3 and argv[0] == "check":
        full = "--full" in argv
        since = int(argv[argv.index("--changed-after") + 1]) if "--changed-after" in argv else None
        problem = check(argv[1], argv[2], full, since)
        if problem:
            print(problem)
            return 1
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
