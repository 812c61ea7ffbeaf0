#!/usr/bin/python3
"""Runs a patch program once under Wine with its trace lines timestamped and
prints where the time of the run went, phase by phase.

Usage: phase_breakdown.py LABEL -- COMMAND...
The command is run as it is (e.g. `wine Patch.exe /s`) with WINEDEBUG set so
that Wine logs every trace line with a timestamp; the run is not a timed one
(logging costs a little per line), only its proportions count.
"""
import os
import re
import subprocess
import sys
import time

LINE = re.compile(r'^(\d+\.\d+):[0-9a-f]+:warn:seh:OutputDebugString[AW] "(.*)"$')


def phases(events, start, end):
    """(name, seconds) from the trace lines' times; events are (t, text)."""
    def first(pred):
        return next((t for t, text in events if pred(text)), None)

    def last(pred):
        return next((t for t, text in reversed(events) if pred(text)), None)

    t_first = events[0][0]
    export1 = first(lambda s: s == "Vesk : ExportDataToExe 1")
    export2 = first(lambda s: s.startswith("Vesk : ExportDataToExe 2"))
    unzip1 = first(lambda s: s == "Vesk : ExtractZipFile 1")
    unzip2 = first(lambda s: s == "Vesk : ExtractZipFile 2")
    copy_last = last(lambda s: s.startswith("Vesk : copy "))
    copies = sum(1 for _, s in events if s.startswith("Vesk : copy "))
    rows = [("start to first trace line (start-up, description)", t_first - start)]
    if export1 is not None:
        rows.append(("lookup, stop lists, version gate", export1 - t_first))
    if export1 is not None and export2 is not None:
        rows.append(("export of the archive", export2 - export1))
    if unzip1 is not None and unzip2 is not None:
        rows.append(("extraction into the work folder", unzip2 - unzip1))
    if unzip2 is not None and copy_last is not None:
        rows.append((f"programs and copy of {copies} files", copy_last - unzip2))
    tail_from = copy_last or unzip2 or export2 or t_first
    rows.append(("cleanup (archive copy, work folder), record, exit", end - tail_from))
    return rows


def main():
    if "--" not in sys.argv:
        sys.exit(__doc__)
    label = sys.argv[1]
    command = sys.argv[sys.argv.index("--") + 1:]
    env = dict(os.environ, WINEDEBUG="-all,+timestamp,warn+seh")
    # Wine stamps its lines with its tick count, which counts on the raw
    # monotonic clock: the same clock here lines the run up with them.
    clock = getattr(time, "CLOCK_MONOTONIC_RAW", time.CLOCK_MONOTONIC)
    start = time.clock_gettime(clock)
    proc = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, errors="replace")
    end = time.clock_gettime(clock)
    events = []
    for line in proc.stderr.splitlines():
        m = LINE.match(line)
        if m:
            events.append((float(m.group(1)), m.group(2).replace("\\\\", "\\")))
    total = end - start
    print(f"phase breakdown, {label} (one traced run, untimed; exit status {proc.returncode}, {total:.2f} s in all):")
    if not events:
        print("  no trace lines seen")
        return 1
    if not start <= events[0][0] <= end:
        # Not the same clock after all: count from the first trace line.
        shift = events[0][0] - start
        events = [(t - shift, text) for t, text in events]
        print("  (start-up not measured: Wine's clock differs from this one)")
    for name, seconds in phases(events, start, end):
        print(f"  {name:<55} {seconds:8.3f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
