#!/usr/bin/python3
"""Proves from the built files what a program's start needs, without running it.

Usage: check_image.py --wine-dlls DIR [--objdump TOOL] [--nm TOOL]
                      [--symbols IMAGE=LINKED ...] IMAGE=SUBSYSTEM [IMAGE=SUBSYSTEM ...]

SUBSYSTEM is gui or console. For each image it checks:
  - the machine type is 32-bit x86 and the subsystem is the one named;
  - every imported function, plain or delay-loaded, is exported under that
    name (or ordinal) by the DLL of that name in DIR (Wine's i386 DLLs);
  - every call or jump through a fixed memory slot, and every other read of a
    slot in the import section, reads a slot that the loader fills (an import
    address entry) or one that holds, in the file, an address inside the
    image (a delay-load slot before its first call). A slot that holds
    neither is called through as it is: a jump to a wrong address.
GNU ld leaves the delay-import data directory empty, so delay-load
descriptors are found through their symbols. A shipped image is stripped:
--symbols names the image as linked, whose loaded sections must be the
same bytes, and whose symbol table serves instead. An image without symbols
and without such a file fails: its delay-load imports could not be checked.
Exit status 0 when every image passes, 1 otherwise; each fault is printed.
"""
import argparse
import os
import re
import struct
import subprocess
import sys

import pefile

MACHINE_I386 = 0x14C
SUBSYSTEMS = {"gui": 2, "console": 3}
DESCRIPTOR_SYMBOL = "__DELAY_IMPORT_DESCRIPTOR_"


class Image:
    def __init__(self, path):
        self.path = path
        self.pe = pefile.PE(path, fast_load=True)
        self.pe.parse_data_directories(directories=[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
        self.base = self.pe.OPTIONAL_HEADER.ImageBase
        self.size = self.pe.OPTIONAL_HEADER.SizeOfImage

    def inside(self, va):
        return self.base <= va < self.base + self.size

    def read(self, va, length):
        return self.pe.get_data(va - self.base, length)

    def dword(self, va):
        return struct.unpack("<I", self.read(va, 4))[0]

    def cstring(self, va):
        return self.pe.get_string_at_rva(va - self.base).decode("ascii", "replace")

    def section_of(self, va):
        rva = va - self.base
        for s in self.pe.sections:
            if s.VirtualAddress <= rva < s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData):
                return s
        return None


class WineDlls:
    def __init__(self, folder):
        self.folder = folder
        self.files = {name.lower(): name for name in os.listdir(folder)}
        self.cache = {}

    def exports(self, dll):
        key = dll.lower()
        if key not in self.cache:
            if key not in self.files:
                self.cache[key] = None
            else:
                pe = pefile.PE(os.path.join(self.folder, self.files[key]), fast_load=True)
                pe.parse_data_directories(directories=[
                    pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
                names, ordinals = set(), set()
                table = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
                for e in table.symbols if table else []:
                    ordinals.add(e.ordinal)
                    if e.name:
                        names.add(e.name.decode("ascii"))
                self.cache[key] = (names, ordinals)
        return self.cache[key]


def plain_imports(image):
    """(dll, name or ordinal, slot address) of the import directory."""
    for entry in getattr(image.pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("ascii")
        for imp in entry.imports:
            what = imp.name.decode("ascii") if imp.name else imp.ordinal
            yield dll, what, imp.address


def delay_descriptors(symbol_table):
    """Addresses of the delay-load descriptors in nm's listing."""
    for line in symbol_table.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2].startswith(DESCRIPTOR_SYMBOL):
            yield int(parts[0], 16)


def same_loaded_sections(image, linked_path):
    """Whether the linked image's loaded sections hold the image's bytes."""
    linked = pefile.PE(linked_path, fast_load=True)
    def loaded(pe):
        return [(s.Name, s.VirtualAddress, s.get_data()) for s in pe.sections
                if not s.Name.rstrip(b"\0").startswith(b"/") and s.Characteristics & 0x02000000 == 0]
    return loaded(image.pe) == loaded(linked)


def symbol_table_of(image, nm, symbols, faults):
    """nm's listing of the image's symbols (from the image as linked when it
    is stripped), or None after a fault."""
    if symbols != image.path and not same_loaded_sections(image, symbols):
        faults.append(f"the symbols file {symbols} is not this image as linked: its sections differ")
        return None
    symbol_table = subprocess.run([nm, symbols], capture_output=True, text=True).stdout
    if not symbol_table.strip():
        faults.append("no symbol table: its delay-load imports cannot be found (name the image as linked with --symbols)")
        return None
    return symbol_table


def code_end(image, symbol_table):
    """Where the code of the section that holds it ends: GNU ld puts the
    exception tables (.gcc_except_table) behind the code, in the same
    section. Their bytes are data, which the disassembler would read as
    instructions of any kind."""
    starts = [int(line.split()[0], 16) for line in (symbol_table or "").splitlines()
              if line.split()[-1:] == [".gcc_except_table"]]
    return min(starts) if starts else None


def delay_imports(image, symbol_table, faults):
    """(dll, name or ordinal) of every delay-load descriptor."""
    for va in delay_descriptors(symbol_table):
        attrs, name, _hmod, _iat, names_table = struct.unpack("<5I", image.read(va, 20))
        # Bit 0 set: the fields are relative addresses; clear: full addresses.
        fix = (lambda a: a + image.base) if attrs & 1 else (lambda a: a)
        if not image.inside(fix(name)) or not image.inside(fix(names_table)):
            faults.append(f"delay-load descriptor at {va:#x} points outside the image")
            continue
        dll = image.cstring(fix(name))
        entry = fix(names_table)
        while True:
            thunk = image.dword(entry)
            if thunk == 0:
                break
            if thunk & 0x80000000:
                yield dll, thunk & 0xFFFF
            else:
                yield dll, image.cstring(fix(thunk) + 2)  # past the hint
            entry += 4


# "call   *0x47b3a8", "jmp    *0x47b3a8": an absolute slot.
SLOT_CALL = re.compile(r"\t(call|jmp)\s+\*0x([0-9a-f]+)\s*$")
# Any other absolute memory operand: "mov    0x47b3a8,%eax" (not an
# immediate "$0x..", not a displacement "0x8(%esp)").
ABSOLUTE_OPERAND = re.compile(r"(?<![$\w])0x([0-9a-f]+)(?![0-9a-f(])")


def slot_reads(image, objdump, data_from):
    """(instruction address, slot address, kind) for each call or jump through
    an absolute slot and each absolute read of the import section, in the
    code before `data_from` (None: all of it) and in every other section."""
    import_dir = image.pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]]
    import_section = image.section_of(image.base + import_dir.VirtualAddress)
    proc = subprocess.run([objdump, "-d", "--no-show-raw-insn", image.path],
                          capture_output=True, text=True, check=True)
    for line in proc.stdout.splitlines():
        head, sep, insn = line.partition(":\t")
        if not sep:
            continue
        if data_from is not None and image.section_of(int(head, 16)) is image.section_of(data_from) \
                and int(head, 16) >= data_from:
            continue
        m = SLOT_CALL.search("\t" + insn)
        if m:
            yield head.strip(), int(m.group(2), 16), m.group(1)
            continue
        if import_section is None:
            continue
        for m in ABSOLUTE_OPERAND.finditer(insn):
            va = int(m.group(1), 16)
            if image.section_of(va) is import_section:
                yield head.strip(), va, "read"


def check(path, subsystem, dlls, objdump, nm, symbols):
    faults = []
    image = Image(path)
    name = os.path.basename(path)
    if image.pe.FILE_HEADER.Machine != MACHINE_I386:
        faults.append(f"machine type {image.pe.FILE_HEADER.Machine:#x}, not 32-bit x86 ({MACHINE_I386:#x})")
    if image.pe.OPTIONAL_HEADER.Subsystem != SUBSYSTEMS[subsystem]:
        faults.append(f"subsystem {image.pe.OPTIONAL_HEADER.Subsystem}, not {subsystem} ({SUBSYSTEMS[subsystem]})")

    plain = list(plain_imports(image))
    symbol_table = symbol_table_of(image, nm, symbols, faults)
    delayed = list(delay_imports(image, symbol_table, faults)) if symbol_table else []
    for kind, entries in (("import", [(d, w) for d, w, _ in plain]), ("delay-load import", delayed)):
        for dll, what in entries:
            exported = dlls.exports(dll)
            if exported is None:
                faults.append(f"{kind} from {dll}, which Wine does not ship for i386")
            elif (what not in exported[0]) if isinstance(what, str) else (what not in exported[1]):
                faults.append(f"{kind} {dll}!{what} is not exported by Wine's {dll}")

    loader_filled = {va for _, _, va in plain}
    checked = 0
    for where, slot, kind in slot_reads(image, objdump, code_end(image, symbol_table)):
        checked += 1
        if slot in loader_filled:
            continue
        if image.inside(slot) and image.section_of(slot) is not None:
            if image.inside(image.dword(slot)):
                continue
            faults.append(f"{where}: {kind} through {slot:#x}, a slot that nothing fills (holds {image.dword(slot):#x})")
        else:
            faults.append(f"{where}: {kind} through {slot:#x}, outside the image")

    dll_names = sorted({d for d, _ in delayed})
    print(f"{name}: {len(plain)} imports from {len({d for d, _, _ in plain})} DLLs, "
          f"{len(delayed)} delay-load imports from {', '.join(dll_names) or 'none'}, "
          f"{checked} slot reads: {'ok' if not faults else f'{len(faults)} faults'}")
    for f in faults[:40]:
        print(f"  {name}: {f}")
    if len(faults) > 40:
        print(f"  {name}: ... and {len(faults) - 40} more")
    return not faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine-dlls", required=True)
    ap.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    ap.add_argument("--nm", default="i686-w64-mingw32-nm")
    ap.add_argument("--symbols", action="append", default=[], metavar="IMAGE=LINKED")
    ap.add_argument("images", nargs="+", metavar="IMAGE=SUBSYSTEM")
    args = ap.parse_args()
    dlls = WineDlls(args.wine_dlls)
    symbols = dict(a.rpartition("=")[::2] for a in args.symbols)
    ok = True
    for image_arg in args.images:
        path, _, subsystem = image_arg.rpartition("=")
        if subsystem not in SUBSYSTEMS or not path:
            ap.error(f"{image_arg}: expected IMAGE=gui or IMAGE=console")
        ok = check(path, subsystem, dlls, args.objdump, args.nm, symbols.get(path, path)) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
