#!/usr/bin/python3
"""The scripts' shared helpers (tools/common.sh, tests/wine-session.sh),
without Wine: stand-ins for Wine's commands show that a prefix or a server
that cannot be had fails loudly, with Wine's own words, that the
architecture's choice refuses what it does not know, and that every patch
of the sample product is packed with the same command line."""
import os
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def bash(script, env_extra=None, path_first=None):
    """Runs SCRIPT after sourcing tools/common.sh; PATH_FIRST, when given,
    comes first on PATH (the stand-ins)."""
    env = dict(os.environ, **(env_extra or {}))
    if path_first:
        env["PATH"] = path_first + ":" + env["PATH"]
    return subprocess.run(["bash", "-c", 'source "$0/tools/common.sh"\n' + script, ROOT], env=env,
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)


def stand_in(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path


class PrefixSetupTest(unittest.TestCase):
    def test_a_prefix_that_cannot_be_made_fails_with_wines_words(self):
        # (what the stand-in for wine does, status, words on standard error)
        ok_boot = 'case "$1" in wineboot) mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg";; esac'
        cases = [
            ("boot fails", 'echo "wine: could not load kernel32.dll" >&2; exit 5', 1,
             ["'env WINEDLLOVERRIDES=mscoree,mshtml= WINE wineboot -i' failed", "could not load kernel32.dll"]),
            ("no registry made", "exit 0", 1, ["wineboot left no system.reg"]),
            ("reg fails", ok_boot + '\n[ "$1" != reg ] || { echo "reg: access denied" >&2; exit 1; }', 1,
             ["'WINE reg add HKCU\\Software\\Wine\\X11 Driver", "reg: access denied"]),
            ("all well", ok_boot, 0, []),
        ]
        for name, body, status, said in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                stand_in(tmp, "WINE", body)
                stand_in(tmp, "wineserver", "exit 0")
                prefix = os.path.join(tmp, "prefix")
                p = bash('tessara_prefix_setup WINE', {"WINEPREFIX": prefix}, path_first=tmp)
                self.assertEqual(p.returncode, status, p.stderr)
                for words in said:
                    self.assertIn(words, p.stderr)
                self.assertEqual(os.path.exists(os.path.join(prefix, ".tessara-ready")), status == 0)

    def test_a_server_that_cannot_be_kept_fails_with_its_words(self):
        with tempfile.TemporaryDirectory() as tmp:
            stand_in(tmp, "wineserver", '[ "$1" = -w ] && exit 0; echo "wineserver: no lock" >&2; exit 2')
            p = bash("tessara_keep_server", {"WINEPREFIX": tmp}, path_first=tmp)
            self.assertEqual(p.returncode, 2, p.stderr)
            self.assertIn("could not be kept running (status 2): wineserver: no lock", p.stderr)

    def test_a_session_whose_first_program_cannot_run_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            stand_in(tmp, "wine-run.sh", 'echo "wine-run: no Wine prefix at $WINEPREFIX" >&2; exit 1')
            p = subprocess.run(["bash", "-c", 'source "$0/tests/wine-session.sh"\nwine_session_start "$1"\n'
                                'status=$?\nwine_session_stop\nexit $status', ROOT, tmp],
                               capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
            self.assertEqual(p.returncode, 1, p.stderr)
            self.assertIn("wine-run: no Wine prefix at %s/wineprefix" % tmp, p.stderr)
            self.assertIn("wine-session: no Wine session in %s/wineprefix" % tmp, p.stderr)


class ArchitectureTest(unittest.TestCase):
    def test_the_choice_refuses_what_it_does_not_know(self):
        p = bash("tessara_pick_arch", {"TESSARA_WINE_ARCH": "arm64"})
        self.assertEqual(p.returncode, 1)
        self.assertIn("TESSARA_WINE_ARCH may only be x86_64", p.stderr)
        p = bash('tessara_pick_arch && echo "$arch, $runs_as; $(tessara_what_runs)"', {"TESSARA_WINE_ARCH": "x86_64"})
        self.assertEqual(p.stdout.strip(), "x86_64, natively; the x86_64 stand-in, natively")


class PackTest(unittest.TestCase):
    def test_every_patch_of_the_sample_product_is_packed_alike(self):
        with tempfile.TemporaryDirectory() as tmp:
            builds = {}
            for name in ("program", "packer"):
                builds[name] = os.path.join(tmp, name)
                os.makedirs(builds[name])
                stand_in(builds[name], "wine-run.sh", 'printf "%%s\\n" "%s: $*"' % name)
            def win(path):
                return "Z:" + path.replace("/", "\\")
            sample = win(os.path.join(ROOT, "tools", "sample-product.ini"))
            stub = win(os.path.join(builds["program"], "app", "Tessara.exe"))
            cases = [
                # (arguments, the packer that runs, the options after the common ones)
                ('"$1/program" /p/payload /p/out/Patch.exe', "program", ""),
                ('"$1/program" /p/payload /p/out/Patch.exe --method deflate', "program", " --method deflate"),
                ('--packer "$1/packer" "$1/program" /p/payload /p/out/Patch.exe --base \'Z:\\old\'', "packer",
                 " --base Z:\\old"),
            ]
            for args, packer, extra in cases:
                with self.subTest(args):
                    p = subprocess.run(["bash", "-c", 'source "$0/tools/common.sh"\ntessara_pack ' + args, ROOT, tmp],
                                       capture_output=True, text=True, timeout=60)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    tool = os.path.join(builds[packer], "tools", "pack", "tessara-pack.exe")
                    self.assertEqual(
                        p.stdout.strip(),
                        "%s: %s --stub %s --payload Z:\\p\\payload --zip-name AP1 --description-neutral %s "
                        "--description-1028 %s --out Z:\\p\\out\\Patch.exe%s" % (
                            packer, tool, stub, sample, sample, extra))


if __name__ == "__main__":
    unittest.main()
