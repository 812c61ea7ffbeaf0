#!/usr/bin/python3
"""The patch benchmark's payloads and its runner, without Wine: a payload is
the same wherever it is made; the check of an install finds every kind of
wrong tree, and a file that an install over an earlier one left alone; the
runner times the native peers and marks a peer that fails or installs the
wrong tree. The Wine peers run in the suite's smoke run of patch-bench.sh.
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BENCH = os.path.join(ROOT, "bench")
sys.path.insert(0, BENCH)
import payloads  # noqa: E402

# A stand-in for Wine that the runner starts as "WINE PATCH.exe /s": what it
# does depends on the patch's name.
FAKE_WINE = r"""#!/bin/sh
source=$FAKE_SOURCE target=$FAKE_TARGET
case $(basename "$1" .exe) in
  good) cp -r "$source" "$target/" ;;
  nothing) ;;
  status3) exit 3 ;;
  one-byte) cp -r "$source" "$target/" && printf 'X' | dd of="$target/QX-Folder/settings.ini" bs=1 count=1 conv=notrunc 2>/dev/null ;;
  one-missing) cp -r "$source" "$target/" && rm "$target/QX-Folder/settings.ini" ;;
  one-extra) cp -r "$source" "$target/" && echo extra >"$target/QX-Folder/extra.txt" ;;
esac
"""


class PayloadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        payloads.make(cls.tmp, "small")
        cls.manifest = os.path.join(cls.tmp, "small.manifest")
        cls.source = os.path.join(cls.tmp, "small", "QX-Folder")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_the_same_payload_wherever_it_is_made(self):
        with tempfile.TemporaryDirectory() as other:
            payloads.make(other, "small")
            with open(self.manifest) as a, open(os.path.join(other, "small.manifest")) as b:
                self.assertEqual(a.read(), b.read())
        entries = payloads.read_manifest(self.manifest)
        self.assertEqual(len(entries), 8)
        self.assertEqual(sum(size for _, size in entries.values()), 2500000)
        self.assertEqual(entries["settings.ini"][1], 870)
        for path in entries:
            self.assertEqual(os.stat(os.path.join(self.source, path)).st_mtime, payloads.MTIME, path)

    def test_the_binaries_range_from_incompressible_to_mostly_compressible(self):
        import zlib
        ratios = []
        for i in range(6):
            with open(os.path.join(self.source, "bin", "QXTide.Module%d.dll" % i), "rb") as f:
                data = f.read()
            ratios.append(len(zlib.compress(data, 6)) / len(data))
        self.assertGreater(ratios[0], 0.9)
        self.assertLess(ratios[-1], 0.6)
        self.assertEqual(ratios, sorted(ratios, reverse=True))

    def test_the_check_finds_every_wrong_tree(self):
        def damage(kind, tree):
            if kind == "missing":
                os.unlink(os.path.join(tree, "settings.ini"))
            elif kind == "extra":
                open(os.path.join(tree, "bin", "extra.dll"), "w").close()
            elif kind == "shorter":
                with open(os.path.join(tree, "config", "settings.xml"), "r+b") as f:
                    f.truncate(100)
            elif kind == "other bytes":
                with open(os.path.join(tree, "bin", "QXTide.Module3.dll"), "r+b") as f:
                    f.seek(1000)
                    f.write(b"\0\1\2")
        # (damage, checked whole, problem found, words of the problem)
        cases = [
            (None, True, None),
            ("missing", False, "1 files missing (settings.ini)"),
            ("extra", False, "1 not of the payload (bin/extra.dll)"),
            ("shorter", False, "config/settings.xml has 100 bytes, not"),
            ("other bytes", False, None),  # sizes alone do not see it
            ("other bytes", True, "bin/QXTide.Module3.dll has other bytes than the payload's"),
        ]
        for kind, whole, said in cases:
            with self.subTest(kind=kind, whole=whole), tempfile.TemporaryDirectory() as tmp:
                tree = os.path.join(tmp, "QX-Folder")
                shutil.copytree(self.source, tree)
                if kind:
                    damage(kind, tree)
                problem = payloads.check(self.manifest, tree, full=whole)
                if said is None:
                    self.assertIsNone(problem)
                else:
                    self.assertIn(said, problem or "")

    def test_an_install_over_an_earlier_one_must_replace_every_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = os.path.join(tmp, "QX-Folder")
            shutil.copytree(self.source, tree)
            mark = os.path.join(tmp, "mark")
            open(mark, "w").close()
            since = os.stat(mark).st_ctime_ns
            time.sleep(0.02)
            problem = payloads.check(self.manifest, tree, changed_after_ns=since)
            self.assertIn("was not replaced", problem or "")
            # Every file written again, one left out: that one is named.
            for path in payloads.read_manifest(self.manifest):
                if path != "config/settings.xml":
                    shutil.copy(os.path.join(self.source, path), os.path.join(tree, path))
            self.assertEqual(payloads.check(self.manifest, tree, changed_after_ns=since),
                             "config/settings.xml was not replaced (unchanged since before the run)")
            shutil.copy(os.path.join(self.source, "config/settings.xml"), os.path.join(tree, "config/settings.xml"))
            self.assertIsNone(payloads.check(self.manifest, tree, full=True, changed_after_ns=since))


class RunnerTest(unittest.TestCase):
    """peer_rounds.py with the native peers and a stand-in for Wine."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.payloads = os.path.join(cls.tmp, "payload")
        payloads.make(cls.payloads, "small")
        cls.builds = os.path.join(cls.tmp, "peers")
        subprocess.run([sys.executable, os.path.join(BENCH, "peer_builds.py"), cls.payloads, "small", cls.builds,
                        "--nsis", "", "--no-msi"], check=True)
        cls.timer = os.path.join(cls.tmp, "peak_tree")
        subprocess.run(["cc", "-O2", "-o", cls.timer, os.path.join(BENCH, "peak_tree.c")], check=True)
        cls.wine = os.path.join(cls.tmp, "fake-wine")
        with open(cls.wine, "w") as f:
            f.write(FAKE_WINE)
        os.chmod(cls.wine, 0o755)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def rounds(self, peers, ours=(), over=False):
        """Runs the runner; returns {peer: (status, runs)} and its output."""
        target = os.path.join(self.tmp, "target")
        out = os.path.join(self.tmp, "results", "run.tsv")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        command = [sys.executable, os.path.join(BENCH, "peer_rounds.py"), "--payload", "small",
                   "--payloads", self.payloads, "--peer-builds", self.builds, "--target", target,
                   "--wine", self.wine, "--floor", "floor.exe", "--timer", self.timer, "--peers", " ".join(peers),
                   "--out", out, "--runs", "2", "--warmup", "1", "--settle", "0"]
        command += ["--over"] if over else []
        for name in ours:
            command += ["--ours", "%s=%s" % (name, os.path.join(self.tmp, name + ".exe"))]
        env = dict(os.environ, FAKE_SOURCE=os.path.join(self.payloads, "small", "QX-Folder"), FAKE_TARGET=target)
        p = subprocess.run(command, capture_output=True, text=True, env=env, timeout=300)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        with open(out) as f:
            rows = {r["peer"]: (r["status"], int(r["runs"]), r["payload"]) for r in csv.DictReader(f, delimiter="\t")}
        return rows, p.stdout

    def test_the_native_peers_and_a_good_install_run_every_round(self):
        for over in (False, True):
            with self.subTest(over=over):
                rows, out = self.rounds(["cp-r", "unzip", "7z", "good"], ours=["good"], over=over)
                label = "small-over" if over else "small"
                self.assertEqual(rows, {p: ("ok", 2, label) for p in ("cp-r", "unzip", "7z", "good")}, out)
                self.assertEqual(out.count("warm-up"), 4, out)

    def test_a_failed_or_wrong_install_is_marked_and_left_out(self):
        # (peer, install over an earlier one, status, words in the output)
        cases = [
            ("status3", False, "FAIL(rc=3)", "status3        FAIL(rc=3)"),
            ("nothing", False, "WRONG-TREE", "files missing"),
            ("nothing", True, "WRONG-TREE", "was not replaced"),
            ("one-byte", False, "WRONG-TREE", "settings.ini has other bytes than the payload's"),
            ("one-missing", True, "WRONG-TREE", "1 files missing (settings.ini)"),
            ("one-extra", False, "WRONG-TREE", "1 not of the payload (extra.txt)"),
        ]
        for peer, over, status, said in cases:
            with self.subTest(peer=peer, over=over):
                rows, out = self.rounds(["cp-r", peer], ours=[peer], over=over)
                self.assertEqual(rows[peer][:2], (status, 0), out)
                self.assertEqual(rows["cp-r"][:2], ("ok", 2), out)
                self.assertIn(said, out)
                # Left out after its first failure: one line of it, the warm-up's.
                self.assertEqual(sum(1 for line in out.splitlines() if " %s " % peer in line and "round" in line),
                                 0, out)


if __name__ == "__main__":
    unittest.main()
