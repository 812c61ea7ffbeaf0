#!/usr/bin/python3
"""Builds the installers that the patch benchmark sets beside ours, from one
payload made by payloads.py, into a folder of their own:

  payload.zip        zip -r -6 -X of QX-Folder (for unzip and 7z)
  nsis-zlib.exe ...  an NSIS installer per compressor: silent, installs
                     QX-Folder into C:\\bench\\target (File /r), as a patch
                     author who picks NSIS would write it; the .nsi beside it
  payload.msi        a Windows Installer package made by wixl: one component
                     per file below INSTALLDIR, the cabinet inside; the .wxs
                     beside it

  peer_builds.py PAYLOAD_ROOT NAME OUT [--nsis "zlib lzma"] [--no-msi]

Each is built again only when the payload or this file changed since.
"""
import argparse
import hashlib
import os
import subprocess
import sys
import uuid

TARGET_WIN = "C:\\bench\\target"
NSIS_COMPRESSORS = {"zlib": "zlib", "lzma": "lzma", "lzma-solid": "/SOLID lzma", "bzip2": "bzip2"}


def msi_product_code(name):
    """The MSI's product code for payload NAME: fixed, so that the benchmark
    can remove an earlier install of it by its code."""
    return "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, "tessara-bench/msi/" + name)).upper()


def nsis_script(payload, out, compressor):
    return "\n".join([
        "Unicode true",
        "Name \"QX-Tide Watch\"",
        "OutFile \"%s\"" % out,
        "SetCompressor %s" % NSIS_COMPRESSORS[compressor],
        "InstallDir \"%s\"" % TARGET_WIN,
        "SilentInstall silent",
        "RequestExecutionLevel user",
        "Section",
        "  SetOutPath \"$INSTDIR\"",
        "  File /r \"%s\"" % os.path.join(payload, "QX-Folder"),
        "SectionEnd",
        ""])


def msi_product(name):
    return """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="%s" Name="QX-Tide Watch (%s)" Language="1033" Version="1.4.0.5"
           Manufacturer="Tessara benchmark" UpgradeCode="%s">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="payload.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="INSTALLDIR" Name="bench"/>
    </Directory>
    <Feature Id="Payload" Level="1">
      <ComponentGroupRef Id="PayloadFiles"/>
    </Feature>
  </Product>
</Wix>
""" % (msi_product_code(name), name,
       "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, "tessara-bench/msi-upgrade/" + name)).upper())


def run(command, cwd=None, stdin=None):
    p = subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit("peer_builds: %s failed (status %d):\n%s%s" % (command[0], p.returncode, p.stdout[-3000:],
                                                               p.stderr[-3000:]))
    return p.stdout


def up_to_date(artifact, stamp):
    try:
        with open(artifact + ".stamp") as f:
            return f.read() == stamp and os.path.exists(artifact)
    except FileNotFoundError:
        return False


def built(artifact, stamp):
    with open(artifact + ".stamp", "w") as f:
        f.write(stamp)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("payload_root")
    ap.add_argument("name")
    ap.add_argument("out")
    ap.add_argument("--nsis", default="zlib lzma")
    ap.add_argument("--no-msi", action="store_true")
    a = ap.parse_args()
    payload = os.path.join(os.path.abspath(a.payload_root), a.name)
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(a.payload_root, a.name + ".stamp")) as f, open(os.path.abspath(__file__), "rb") as me:
        stamp = f.read() + " " + hashlib.sha256(me.read()).hexdigest()

    zip_file = os.path.join(out, "payload.zip")
    if not up_to_date(zip_file, stamp):
        if os.path.exists(zip_file):
            os.unlink(zip_file)
        run(["zip", "-q", "-r", "-6", "-X", zip_file, "QX-Folder"], cwd=payload)
        built(zip_file, stamp)

    for compressor in a.nsis.split():
        if compressor not in NSIS_COMPRESSORS:
            sys.exit("peer_builds: no NSIS compressor %s (%s)" % (compressor, ", ".join(NSIS_COMPRESSORS)))
        exe = os.path.join(out, "nsis-%s.exe" % compressor)
        if up_to_date(exe, stamp):
            continue
        script = exe[:-4] + ".nsi"
        with open(script, "w") as f:
            f.write(nsis_script(payload, exe, compressor))
        run(["makensis", "-V2", "-NOCD", script])
        built(exe, stamp)

    if not a.no_msi:
        msi = os.path.join(out, "payload.msi")
        if not up_to_date(msi, stamp):
            files = run(["find", "QX-Folder", "-type", "f"], cwd=payload)
            fragment = run(["wixl-heat", "--var", "var.SourceDir", "-p", "", "--directory-ref", "INSTALLDIR",
                            "--component-group", "PayloadFiles"], cwd=payload,
                           stdin="".join(sorted(files.splitlines(True))))
            with open(os.path.join(out, "payload-files.wxs"), "w") as f:
                f.write(fragment)
            with open(os.path.join(out, "payload.wxs"), "w") as f:
                f.write(msi_product(a.name))
            # wixl finds a file's source only by a path relative to where it runs.
            run(["wixl", "-D", "SourceDir=.", "-o", msi, os.path.join(out, "payload.wxs"),
                 os.path.join(out, "payload-files.wxs")], cwd=payload)
            built(msi, stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
