#!/usr/bin/python3
"""Prints one payload's results of the patch benchmark (the .tsv that
peer_rounds.py writes) as a table that says, for every peer, whether its
code ran natively or emulated, and then our patch program beside the peer it
must match; or, with --summary, the medians of several payloads side by side.

Usage: peer_table.py [--emulated "PEER ..."] [--how TEXT] [--ours "NAME ..."] TSV
       peer_table.py --summary [--ours "NAME ..."] TSV...

A ratio is shown only between two figures taken the same way: an emulated
time set against a native floor would say nothing about either program.
Exit status 1 when our program or the Wine floor has no good figure (a run
failed, or it did not run): the table is then no measurement of it.
"""
import argparse
import csv
import math
import sys

FLOORS = ("cp-r", "wine-floor")


def ratio(rows, peer, floor):
    """peer's median over floor's, or "-" when either has no figure or the
    two ran differently (one emulated, one native)."""
    a, b = rows.get(peer), rows.get(floor)
    if a is None or b is None or a["emulated"] != b["emulated"]:
        return "-"
    if floor == "wine-floor" and a["kind"] != "wine":
        return "-"
    m, f = a["median"], b["median"]
    if math.isnan(m) or math.isnan(f) or f <= 0:
        return "-"
    return "%.1f" % (m / f)


def read(tsv, emulated=()):
    rows = {}
    with open(tsv) as f:
        for r in csv.DictReader(f, delimiter="\t"):
            rows[r["peer"]] = {
                "payload": r["payload"], "kind": r["kind"], "median": float(r["median_s"]),
                "min": float(r["min_s"]), "max": float(r["max_s"]), "peak": float(r["peak_rss_mib"]),
                "status": r["status"], "emulated": r["peer"] in emulated,
            }
    return rows


def summary(tsvs, ours):
    """One line per peer, one column per payload: median seconds and peak
    MiB; then each of ours as a multiple of the NSIS zlib installer."""
    tables = [read(t) for t in tsvs]
    payloads = [next(iter(t.values()))["payload"] if t else "?" for t in tables]
    peers = []
    for t in tables:
        peers += [p for p in t if p not in peers]
    width = max([16] + [len(p) + 2 for p in payloads])
    print("summary: median s / peak MiB of each peer (the tables above say which ran emulated)")
    print("| %-24s |" % "peer" + "|".join(" %-*s " % (width, p) for p in payloads) + "|")
    print("|" + "-" * 26 + "|" + "|".join("-" * (width + 2) for _ in payloads) + "|")

    def cell(t, peer):
        r = t.get(peer)
        if r is None:
            return "-"
        if r["status"] != "ok":
            return r["status"]
        return "%.3f / %.1f" % (r["median"], r["peak"])
    for peer in peers:
        print("| %-24s |" % peer + "|".join(" %-*s " % (width, cell(t, peer)) for t in tables) + "|")
    for name in ours:
        def ratio(t):
            a, b = t.get(name), t.get("nsis-zlib")
            if not a or not b or a["status"] != "ok" or b["status"] != "ok" or b["median"] <= 0:
                return "-"
            return "%.2f x" % (a["median"] / b["median"])
        print("| %-24s |" % (name + " / nsis-zlib") + "|".join(" %-*s " % (width, ratio(t)) for t in tables) + "|")
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--emulated", default="", help="peers whose code ran emulated")
    ap.add_argument("--how", default="", help="how the emulated ones ran, e.g. 'under qemu-user'")
    ap.add_argument("--ours", default="tessara", help="our programs (each must have a good figure)")
    ap.add_argument("--summary", action="store_true", help="the medians of several payloads side by side")
    ap.add_argument("tsv", nargs="+")
    a = ap.parse_args()
    if a.summary:
        return summary(a.tsv, a.ours.split())
    if len(a.tsv) != 1:
        ap.error("one TSV without --summary")
    a.tsv = a.tsv[0]
    emulated = set(a.emulated.split())

    rows = read(a.tsv, emulated)
    if not rows:
        print("%s: no results" % a.tsv)
        return 1
    payload = next(iter(rows.values()))["payload"]
    print("payload %s%s" % (payload, "  (emulated: %s; no native figures)" % a.how if emulated & rows.keys() else ""))
    print("| %-12s | %-6s | %-9s | %9s | %8s | %8s | %8s | %6s | %6s | %s" %
          ("peer", "kind", "code runs", "median s", "min s", "max s", "peak MiB", "x cp-r", "x wine", "status"))
    print("|" + "|".join("-" * w for w in (14, 8, 11, 11, 10, 10, 10, 8, 8, 8)))
    for name, r in rows.items():
        print("| %-12s | %-6s | %-9s | %9.3f | %8.3f | %8.3f | %8.1f | %6s | %6s | %s" %
              (name, r["kind"], "emulated" if r["emulated"] else "native", r["median"], r["min"],
               r["max"], r["peak"], ratio(rows, name, "cp-r"), ratio(rows, name, "wine-floor"), r["status"]))

    # Ours beside the installer a patch author would pick instead: the NSIS
    # zlib installer, or where that did not run, the Wine start-up floor.
    ours_names = a.ours.split()
    bad = [n for n in ours_names + ["wine-floor"] if n not in rows or rows[n]["status"] != "ok"]
    if bad:
        for n in bad:
            print("%s: %s" % (n, rows[n]["status"] if n in rows else "did not run"))
        return 1
    peer = "nsis-zlib" if rows.get("nsis-zlib", {}).get("status") == "ok" else "wine-floor"
    other = rows[peer]
    for name in ours_names:
        ours = rows[name]
        if ours["emulated"] != other["emulated"]:
            print("%s beside %s: not shown (one ran emulated, the other natively)" % (name, peer))
            continue
        print("%s beside %s (%s): %.3f s / %.3f s, time %.2f x; peak %.1f / %.1f MiB, %.2f x" %
              (name, peer, "both emulated " + a.how if ours["emulated"] else "both native",
               ours["median"], other["median"], ours["median"] / other["median"],
               ours["peak"], other["peak"], ours["peak"] / other["peak"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
