#!/usr/bin/python3
"""Times the installers of one payload side by side: ours and the peers that
peer_builds.py made, and the floors. Every peer installs the same QX-Folder
into the same folder; each run is checked; the figures go to a table file
that peer_table.py prints.

  peer_rounds.py --payload NAME [--over] --payloads DIR --peer-builds DIR
                 --target DIR --wine "COMMAND" --floor EXE --timer PEAK_TREE
                 [--ours NAME=PATCH.exe]... --peers "PEER ..." --out TSV
                 [--runs N] [--warmup N] [--cpu N|none] [--settle S]
                 [--timeout S] [--emulated "PEER ..."]

Peers (the target's Windows form is C:\\bench\\target):
  wine-floor   the Wine floor: one CopyFileW in a GUI program, no install
  cp-r         cp -r of QX-Folder (the floor of writing the files)
  unzip, 7z    the native unpackers, of payload.zip
  nsis-COMP    the NSIS installer of that compressor, /S
  msi          msiexec /i of payload.msi, /qn, INSTALLDIR set (removed by its
               product code before each run)
  ours         each --ours NAME: the patch program, /s (the install folder
               QX-Folder exists before each run: the product is installed)

How: each run starts from a fresh target (with --over, one that already holds
the whole payload, copied there untimed, so that the run replaces every
file; the msi peer does not take part, see the README), then the disk is let
settle (sync; unless --settle is 0, no writes for 0.4 s, at most 10 s of
waiting for that, then --settle seconds). --warmup untimed
rounds, then --runs timed rounds; each round runs every peer once, in turn,
so that drift and the load of a shared machine fall on all alike. Each timed
command runs on CPU --cpu (the Wine server and the prefix's services are
started there by the caller) and this runner on the others. The timer
(peak_tree) gives the wall time and the peak resident memory of the largest
process of the run's whole tree. After a peer's first run the installed tree
is checked against the payload's manifest byte for byte, after the others by
names and sizes, and with --over each file must have been replaced. A peer
that fails, runs past --timeout or installs the wrong tree is marked so and
left out of the later rounds.
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import payloads  # noqa: E402
from peer_builds import msi_product_code  # noqa: E402

TARGET_WIN = "C:\\bench\\target"
HEADER = ("payload", "peer", "kind", "runs", "median_s", "min_s", "max_s", "peak_rss_mib", "status")


def win(path):
    return "Z:" + path.replace("/", "\\")


class Peer:
    """A command to time; CLEAN runs untimed before the target is made
    afresh, READY after."""

    def __init__(self, name, kind, command, clean=None, ready=None, installs=True):
        self.name, self.kind, self.command, self.clean, self.ready = name, kind, command, clean, ready
        self.installs = installs  # puts the payload in place (else only the floor's file)
        self.status, self.seconds, self.peaks, self.checked_whole = "ok", [], [], False


def known_peers(a, base):
    """Every peer that can run for payload BASE, by name."""
    source = os.path.join(a.payloads, base, "QX-Folder")
    zip_file = os.path.join(a.peer_builds, "payload.zip")
    wine = shlex.split(a.wine)
    target = a.target
    peers = {
        "wine-floor": Peer("wine-floor", "wine", wine + [a.floor, win(a.floor_source), TARGET_WIN + "\\floor.txt"],
                           installs=False),
        "cp-r": Peer("cp-r", "native", ["cp", "-r", source, target + "/"]),
        "unzip": Peer("unzip", "native", ["unzip", "-q", "-o", zip_file, "-d", target]),
        "7z": Peer("7z", "native", ["7z", "x", "-y", "-bd", "-bso0", "-bsp0", "-o" + target, zip_file]),
    }
    for f in sorted(os.listdir(a.peer_builds)):
        if f.startswith("nsis-") and f.endswith(".exe"):
            peers[f[:-4]] = Peer(f[:-4], "wine", wine + [os.path.join(a.peer_builds, f), "/S"])
    msi = os.path.join(a.peer_builds, "payload.msi")
    if os.path.exists(msi):
        def remove_msi():
            # An earlier run's install is removed first; "not installed" (1605) is fine.
            subprocess.run(wine + ["msiexec", "/x", msi_product_code(base), "/qn"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=a.timeout)
        peers["msi"] = Peer("msi", "wine", wine + ["msiexec", "/i", win(msi), "/qn", "INSTALLDIR=%s\\" % TARGET_WIN],
                            clean=remove_msi)
    for named in a.ours:
        name, exe = named.split("=", 1)

        def installed_product(exe=exe):
            # The product's folder exists (the patch installs into it), and
            # the previous run's record goes.
            os.makedirs(os.path.join(target, "QX-Folder"), exist_ok=True)
            log = exe[:-4] + ".log"
            if os.path.exists(log):
                os.unlink(log)
        peers[name] = Peer(name, "wine", wine + [exe, "/s"], ready=installed_product)
    return peers


def written_sectors():
    total = 0
    with open("/proc/diskstats") as f:
        for line in f:
            fields = line.split()
            if len(fields) > 9:
                total += int(fields[9])
    return total


def settle(seconds):
    """Lets the disk finish the last run's writes (a deleted tree of 20,000
    files keeps it busy well past sync), then pauses SECONDS. With none,
    sync alone. On a machine that others share the disk may never fall
    quiet: the wait ends after 10 s all the same."""
    subprocess.run(["sync"])
    if seconds <= 0:
        return
    deadline = time.monotonic() + 10
    last = written_sectors()
    while time.monotonic() < deadline:
        time.sleep(0.4)
        now = written_sectors()
        if now == last:
            break
        last = now
    time.sleep(seconds)


def prepare(a, peer, source):
    """The untimed start of a run; returns the change time (the file
    system's own clock, in ns) after which every file of an install over an
    earlier one must have changed."""
    if peer.clean:
        peer.clean()
    shutil.rmtree(a.target, ignore_errors=True)
    os.makedirs(a.target)
    if a.over and peer.installs:
        shutil.copytree(source, os.path.join(a.target, "QX-Folder"))
    if peer.ready:
        peer.ready()
    # The file system's clock, which is coarse: a mark taken after the
    # preparation, and the run starts a tick later at least.
    mark = os.path.join(a.work, "prepared")
    with open(mark, "w"):
        pass
    since = os.stat(mark).st_ctime_ns
    time.sleep(0.02)
    settle(a.settle)
    return since


def timed(a, peer, log):
    """Runs PEER once under the timer: (status text, seconds, peak MiB)."""
    out = os.path.join(a.work, "peak")
    if os.path.exists(out):
        os.unlink(out)
    pin = ["taskset", "-c", a.cpu] if a.cpu != "none" else []
    log.write("== %s: %s\n" % (peer.name, shlex.join(peer.command)))
    log.flush()
    p = subprocess.Popen([a.timer, out] + pin + peer.command, stdin=subprocess.DEVNULL, stdout=log,
                         stderr=log, start_new_session=True)
    try:
        status = p.wait(timeout=a.timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, 9)
        p.wait()
        return "TIMEOUT(%ds)" % a.timeout, None, None
    try:
        with open(out) as f:
            ns, kib = f.read().split()
    except (FileNotFoundError, ValueError):
        return "FAIL(timer, rc=%d)" % status, None, None
    if status != 0:
        return "FAIL(rc=%d)" % status, None, None
    return "ok", int(ns) / 1e9, int(kib) / 1024


def check(a, peer, since):
    if not peer.installs:
        copied = os.path.join(a.target, "floor.txt")
        if not os.path.exists(copied) or os.path.getsize(copied) != os.path.getsize(a.floor_source):
            return "the floor's file was not copied"
        return None
    whole = not peer.checked_whole
    problem = payloads.check(a.manifest, os.path.join(a.target, "QX-Folder"), full=whole,
                             changed_after_ns=since if a.over else None)
    peer.checked_whole = peer.checked_whole or (problem is None)
    return problem


def write_table(a, label, peers):
    with open(a.out, "w") as f:
        f.write("\t".join(HEADER) + "\n")
        for p in peers:
            s = p.seconds
            fig = (statistics.median(s), min(s), max(s), max(p.peaks)) if s else (float("nan"),) * 4
            f.write("%s\t%s\t%s\t%d\t%.4f\t%.4f\t%.4f\t%.1f\t%s\n" % ((label, p.name, p.kind, len(s)) + fig +
                                                                     (p.status,)))
    with open(a.out[:-4] + ".peers", "w") as f:
        f.write("# the exact command of each peer (%s; target %s = %s)\n" % (label, a.target, TARGET_WIN))
        for p in peers:
            f.write("%s\t%s\t%s\n" % (p.name, p.kind, shlex.join(p.command)))


def main():
    ap = argparse.ArgumentParser()
    for name in ("--payload", "--payloads", "--peer-builds", "--target", "--wine", "--floor", "--timer", "--peers",
                 "--out"):
        ap.add_argument(name, required=True)
    ap.add_argument("--over", action="store_true")
    ap.add_argument("--ours", action="append", default=[])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--cpu", default="none")
    ap.add_argument("--settle", type=float, default=1.0)
    ap.add_argument("--timeout", type=int, default=1800)
    ap.add_argument("--emulated", default="")
    a = ap.parse_args()
    a.work = os.path.dirname(os.path.abspath(a.out))
    a.manifest = os.path.join(a.payloads, a.payload + ".manifest")
    # The floor copies one small file, the same for every payload.
    a.floor_source = os.path.join(a.work, "floor-source.ini")
    with open(a.floor_source, "w") as f:
        f.write("[Settings]\r\n" + "".join("Value%02d=%s\r\n" % (i, "x" * 40) for i in range(17)))
    label = a.payload + ("-over" if a.over else "")
    emulated = set(a.emulated.split())

    known = known_peers(a, a.payload)
    peers = []
    for name in a.peers.split():
        if name not in known:
            sys.exit("peer_rounds: no peer %s for %s (known: %s)" % (name, label, " ".join(known)))
        if a.over and name == "msi":
            print("%s: msi left out: Windows Installer would judge each file that it did not install itself"
                  " before replacing it, which is another job" % label)
            continue
        peers.append(known[name])
    if a.cpu != "none" and len(os.sched_getaffinity(0)) > 1:
        os.sched_setaffinity(0, os.sched_getaffinity(0) - {int(a.cpu)})

    source = os.path.join(a.payloads, a.payload, "QX-Folder")
    rounds = a.warmup + a.runs
    with open(a.out[:-4] + ".log", "w") as log:
        for r in range(rounds):
            for peer in peers:
                if peer.status != "ok":
                    continue
                since = prepare(a, peer, source)
                status, seconds, peak = timed(a, peer, log)
                if status == "ok":
                    problem = check(a, peer, since)
                    if problem:
                        status = "WRONG-TREE"
                        print("%s: %s installed the wrong tree: %s" % (label, peer.name, problem))
                what = "warm-up" if r < a.warmup else "round %d/%d" % (r - a.warmup + 1, a.runs)
                if status != "ok":
                    peer.status = status
                    print("%-10s %-11s %-14s %s (its output: %s)" % (label, what, peer.name, status, log.name),
                          flush=True)
                    continue
                if r >= a.warmup:
                    peer.seconds.append(seconds)
                    peer.peaks.append(peak)
                print("%-10s %-11s %-14s %8.3f s %7.1f MiB%s" % (label, what, peer.name, seconds, peak,
                                                             "   [emulated]" if peer.name in emulated else ""),
                      flush=True)
    shutil.rmtree(a.target, ignore_errors=True)
    write_table(a, label, peers)
    return 0


if __name__ == "__main__":
    sys.exit(main())
