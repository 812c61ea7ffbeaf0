#!/usr/bin/env python3
"""Names every test that skipped, and fails on a skip that is not allowed.

ctest counts a test program whose tests skipped as passed, so a test that
never runs here would look proven. Each test program leaves its results as
GoogleTest XML (GTEST_OUTPUT, set in cmake/TessaraTest.cmake); this reads
them all. A skip is allowed only when the allow-list names the test with the
kind of machine this run is on.

usage: skip_report.py ALLOW_LIST MACHINE_KIND RESULTS_DIR...
"""
import pathlib
import sys
import xml.etree.ElementTree as ET


def read_allow_list(path):
    """{(test, kind): reason} from lines "Suite.Name | kind | reason"."""
    allowed = {}
    for number, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split("|")]
        if len(fields) != 3 or not all(fields):
            sys.exit(f"{path}:{number}: want 'Suite.Name | machine kind | reason'")
        allowed[(fields[0], fields[1])] = fields[2]
    return allowed


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    allowed = read_allow_list(sys.argv[1])
    kind = sys.argv[2]
    ran = 0
    skipped = []  # (program, test, message)
    failed = False
    for folder in map(pathlib.Path, sys.argv[3:]):
        results = sorted(folder.glob("*.xml"))
        if not results:
            # Results that stop being written must not pass for no skips.
            print(f"skip report: no test results in {folder}")
            failed = True
        for result in results:
            for case in ET.parse(result).getroot().iter("testcase"):
                name = f"{case.get('classname')}.{case.get('name')}"
                marker = case.find("skipped")
                if case.get("result") == "skipped" or marker is not None:
                    message = (marker.get("message") if marker is not None else "") or ""
                    skipped.append((result.stem, name, message.strip().splitlines()[-1:] or [""]))
                elif case.get("status") == "run":
                    ran += 1
    print(f"skip report: {ran} tests ran, {len(skipped)} skipped (machine kind {kind})")
    for program, name, message in skipped:
        reason = allowed.get((name, kind))
        verdict = f"allowed here: {reason}" if reason else "NOT ALLOWED"
        print(f"  skipped: {program}: {name}: {message[0]} [{verdict}]")
        failed = failed or reason is None
    if failed:
        print("skip report: FAILED (a test that never runs proves nothing; see tests/skip-allowed.txt)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
