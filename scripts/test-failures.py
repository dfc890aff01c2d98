#!/usr/bin/env python3
"""Prints what the failed tests of the last CTest run said about their failures.

    test-failures.py BUILD_DIR

Reads CTest's record of the last run (Testing/Temporary/LastTest.log and LastTestsFailed.log).
For a QtTest program only the failed functions' own lines are kept: the messages a function
sent, its FAIL! line and where it failed; a function that passed or was skipped is left out
with all its debug lines. A program that ended without a verdict for the function it was in
(a crash, a time-out) keeps that function's lines. Any other test keeps its last lines. Each
block is limited to its last lines; the whole output stays in LastTest.log.
"""

import re
import sys
from pathlib import Path

MAX_LINES = 200  # per failed function, or per test without QtTest's verdicts

VERDICT_PASSED = re.compile(r"^(PASS|SKIP|XFAIL|BPASS|BSKIP) +: ")
VERDICT_FAILED = re.compile(r"^(FAIL!|XPASS|BFAIL) +: ")
CONTINUATION = re.compile(r"^\s+\S")
FRAME = re.compile(r"^(\*{9} (Start|Finished) testing of |Config: |Totals: )")


def limited(lines):
    if len(lines) <= MAX_LINES:
        return lines
    left_out = len(lines) - MAX_LINES
    return [f"[... {left_out} earlier lines left out ...]"] + lines[-MAX_LINES:]


def failures_of(output):
    """The lines of a failed test's output that belong to its failures."""
    lines = output.splitlines()
    if not any(FRAME.match(line) for line in lines):
        return limited(lines)
    kept = []
    pending = []  # the lines of the function that is running
    after_failure = False
    last_verdict = None
    finished = False
    for line in lines:
        if after_failure and CONTINUATION.match(line):
            kept.append(line)  # the compared values, the location
            continue
        after_failure = False
        if FRAME.match(line):
            kept.append(line)
            pending = []
            finished = line.startswith("Totals: ") or "Finished testing" in line
        elif VERDICT_PASSED.match(line):
            last_verdict = line
            pending = []
        elif VERDICT_FAILED.match(line):
            kept.extend(limited(pending))
            kept.append(line)
            last_verdict = line
            pending = []
            after_failure = True
        else:
            pending.append(line)
    if pending and finished:
        kept.append("[printed after the program's last function:]")
        kept.extend(limited(pending))
    elif pending:
        kept.append("[the lines of the function running when the program ended:]")
        kept.extend(limited(pending))
    elif not finished and last_verdict:
        kept.append(f"[the program ended with no more output after: {last_verdict}]")
    return kept


def outputs(log_text):
    """Test name -> its output, from LastTest.log."""
    found = {}
    pattern = re.compile(
        r"^\d+/\d+ Test: (?P<name>\S+)\n.*?^Output:\n-+\n(?P<output>.*?)^<end of output>$",
        re.MULTILINE | re.DOTALL,
    )
    for match in pattern.finditer(log_text):
        found[match.group("name")] = match.group("output")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    temporary = Path(sys.argv[1]) / "Testing" / "Temporary"
    failed_list = temporary / "LastTestsFailed.log"
    if not failed_list.exists():
        return 0
    failed = [line.split(":", 1)[1] for line in failed_list.read_text().splitlines() if ":" in line]
    log = (temporary / "LastTest.log").read_text(errors="replace")
    found = outputs(log)
    for name in failed:
        print(f"\n===== {name} =====")
        if name not in found:
            print("(no output recorded)")
            continue
        for line in failures_of(found[name]):
            print(line)
    print(f"\nThe whole output of every test: {temporary / 'LastTest.log'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
