#!/usr/bin/python3
"""The benchmark scripts' own rules, without Wine: the results table never
passes an emulated figure off as a native one, and fails when our program
or the Wine floor has no good figure; the summary sets the payloads side by
side; the scripts say what is wrong when an argument or their folder is.
(The suite runs every script whole, once, in its smoke mode.)"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TABLE = os.path.join(ROOT, "bench", "peer_table.py")
HEADER = "payload\tpeer\tkind\truns\tmedian_s\tmin_s\tmax_s\tpeak_rss_mib\tstatus\n"


def row(peer, kind, median, peak, status="ok"):
    return "small\t%s\t%s\t5\t%s\t%s\t%s\t%s\t%s\n" % (peer, kind, median, median, median, peak, status)


GOOD = [row("wine-floor", "wine", 0.5, 20.0), row("cp-r", "native", 0.01, 2.0),
        row("unzip", "native", 0.02, 3.0), row("nsis-zlib", "wine", 2.0, 24.0),
        row("msi", "wine", 3.0, 30.0), row("tessara", "wine", 1.0, 12.0)]
QEMU = "tessara wine-floor nsis-zlib msi"


def table(rows, emulated="", how="under qemu-user", ours=None):
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as f:
        f.write(HEADER + "".join(rows))
    try:
        p = subprocess.run([sys.executable, TABLE, "--emulated", emulated, "--how", how] +
                           (["--ours", ours] if ours else []) + [f.name],
                           capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    cells = {}
    for line in p.stdout.splitlines():
        if line.startswith("| ") and not line.startswith("| peer "):
            c = [x.strip() for x in line.strip("|").split("|")]
            cells[c[0]] = {"runs": c[2], "x cp-r": c[7], "x wine": c[8], "status": c[9]}
    return p.returncode, p.stdout, cells


class TableTest(unittest.TestCase):
    def test_ratios_only_between_figures_taken_the_same_way(self):
        # (emulated peers, peer) -> (code runs, x cp-r, x wine)
        cases = [
            (QEMU, "tessara", ("emulated", "-", "2.0")),
            (QEMU, "nsis-zlib", ("emulated", "-", "4.0")),
            (QEMU, "msi", ("emulated", "-", "6.0")),
            (QEMU, "unzip", ("native", "2.0", "-")),
            (QEMU, "cp-r", ("native", "1.0", "-")),
            ("", "tessara", ("native", "100.0", "2.0")),
            ("", "wine-floor", ("native", "50.0", "1.0")),
            # Only our program emulated: no ratio to the native Wine floor.
            ("tessara", "tessara", ("emulated", "-", "-")),
        ]
        for emulated, peer, want in cases:
            with self.subTest(emulated=emulated, peer=peer):
                rc, out, cells = table(GOOD, emulated)
                self.assertEqual(rc, 0, out)
                c = cells[peer]
                self.assertEqual((c["runs"], c["x cp-r"], c["x wine"]), want, out)

    def test_the_headline_and_the_comparison_say_how_the_figures_were_taken(self):
        rc, out, _ = table(GOOD, QEMU)
        self.assertIn("payload small  (emulated: under qemu-user; no native figures)", out)
        self.assertIn("tessara beside nsis-zlib (both emulated under qemu-user): 1.000 s / 2.000 s, time 0.50 x", out)
        rc, out, _ = table(GOOD)
        self.assertNotIn("emulated", out)
        self.assertIn("tessara beside nsis-zlib (both native)", out)
        # Without a good NSIS figure, the Wine floor.
        rc, out, _ = table([r for r in GOOD if "nsis" not in r])
        self.assertIn("tessara beside wine-floor (both native): 1.000 s / 0.500 s, time 2.00 x", out)
        # Only ours emulated: the two are not set side by side.
        rc, out, _ = table(GOOD, "tessara")
        self.assertIn("tessara beside nsis-zlib: not shown (one ran emulated, the other natively)", out)

    def test_no_good_figure_of_ours_or_of_the_wine_floor_fails(self):
        failed = "nan"
        cases = [
            ("tessara failed", [r for r in GOOD if "tessara" not in r] + [row("tessara", "wine", failed, failed, "FAIL(rc=3)")],
             "tessara: FAIL(rc=3)"),
            ("tessara missing", [r for r in GOOD if "tessara" not in r], "tessara: did not run"),
            ("floor failed", [r for r in GOOD if "wine-floor" not in r] + [row("wine-floor", "wine", failed, failed, "TIMEOUT(1800s)")],
             "wine-floor: TIMEOUT(1800s)"),
        ]
        for name, rows, said in cases:
            with self.subTest(name):
                rc, out, cells = table(rows, QEMU)
                self.assertEqual(rc, 1, out)
                self.assertIn(said, out)
        # Both of our patches, each beside the same installer; either one
        # without a good figure fails the table.
        both = "tessara tessara-zstd"
        rc, out, _ = table(GOOD + [row("tessara-zstd", "wine", 0.6, 11.0)], QEMU + " tessara-zstd", ours=both)
        self.assertEqual(rc, 0, out)
        self.assertIn("tessara beside nsis-zlib (both emulated under qemu-user): 1.000 s / 2.000 s, time 0.50 x", out)
        self.assertIn("tessara-zstd beside nsis-zlib (both emulated under qemu-user): 0.600 s / 2.000 s, time 0.30 x",
                      out)
        rc, out, _ = table(GOOD, QEMU, ours=both)
        self.assertEqual(rc, 1, out)
        self.assertIn("tessara-zstd: did not run", out)
        # Another peer's failure is shown, not fatal.
        rc, out, cells = table([r for r in GOOD if "msi" not in r] + [row("msi", "wine", failed, failed, "FAIL(rc=1603)")], QEMU)
        self.assertEqual(rc, 0, out)
        self.assertEqual(cells["msi"]["status"], "FAIL(rc=1603)")


class SummaryTest(unittest.TestCase):
    def test_the_payloads_side_by_side(self):
        files = []
        try:
            for payload, rows in (("large", GOOD), ("large-over", [r for r in GOOD if "msi" not in r])):
                with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as f:
                    f.write(HEADER + "".join(r.replace("small", payload, 1) for r in rows))
                files.append(f.name)
            p = subprocess.run([sys.executable, TABLE, "--summary", "--ours", "tessara"] + files,
                               capture_output=True, text=True)
        finally:
            for name in files:
                os.unlink(name)
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = {line.split("|")[1].strip(): [c.strip() for c in line.split("|")[2:-1]]
                 for line in p.stdout.splitlines() if line.startswith("| ")}
        self.assertEqual(lines["peer"], ["large", "large-over"])
        self.assertEqual(lines["msi"], ["3.000 / 30.0", "-"])
        self.assertEqual(lines["tessara"], ["1.000 / 12.0", "1.000 / 12.0"])
        self.assertEqual(lines["tessara / nsis-zlib"], ["0.50 x", "0.50 x"])


class ScriptTest(unittest.TestCase):
    """Failures met before any building: each says what failed."""

    def run_script(self, name, args, env_extra):
        env = dict(os.environ, **env_extra)
        return subprocess.run(["bash", os.path.join(ROOT, "bench", name)] + args, env=env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)

    def test_what_failed_is_said(self):
        with tempfile.TemporaryDirectory() as tmp:
            blocked = os.path.join(tmp, "a-file")
            open(blocked, "w").close()
            cases = [
                # (script, arguments, environment, exit status, message)
                ("patch-bench.sh", ["tiny"], {}, 1, "patch-bench: usage: bench/patch-bench.sh"),
                ("patch-bench.sh", ["large-under"], {}, 1, "patch-bench: usage:"),
                ("patch-bench.sh", ["--smoke", "large"], {}, 1, "patch-bench: usage:"),
                ("container-bench.sh", ["12x"], {}, 1, "container-bench: usage:"),
                ("container-bench.sh", ["5"], {}, 1, "container-bench: the payload must have 10 MB at least"),
                ("zip64-bench.sh", ["small"], {}, 1, "zip64-bench: usage: bench/zip64-bench.sh"),
                ("zip64-bench.sh", ["--smoke", "big"], {}, 1, "zip64-bench: usage:"),
                ("delta-bench.sh", ["--smoke", "--big"], {}, 1, "delta-bench: usage:"),
                ("delta-bench.sh", ["--smoke", "--pack-build", tmp], {}, 1, "delta-bench: usage:"),
            ]
            # Every script makes its folder for the big files first.
            for script in ("patch-bench.sh", "container-bench.sh", "delta-bench.sh", "zip64-bench.sh"):
                cases.append((script, ["--smoke"], {"BENCH_ROOT": blocked + "/bench"}, 1,
                              "%s: cannot make %s/bench" % (script[:-3], blocked)))
            for script, args, env, status, said in cases:
                with self.subTest(script=script, args=args):
                    p = self.run_script(script, args, env)
                    self.assertEqual(p.returncode, status, p.stdout + p.stderr)
                    self.assertIn(said, p.stderr)


if __name__ == "__main__":
    unittest.main()
