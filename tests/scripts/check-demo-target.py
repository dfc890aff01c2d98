#!/usr/bin/env python3
"""The target scripts/run.sh builds (demo) against the build tree's ninja graph and the tests
CTest knows: it builds none of the test programs (neither compiles nor links them), and every
file of the build tree that scripts/run.sh names and the build makes is part of it.

usage: check-demo-target.py --build BUILD_DIR --script scripts/run.sh"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile


def ninja(build, *arguments, check=True):
    done = subprocess.run(["ninja", "-C", build] + list(arguments), capture_output=True, text=True, timeout=600)
    if check and done.returncode != 0:
        sys.exit("ninja %s failed: %s" % (" ".join(arguments), done.stderr))
    return done


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    build = os.path.realpath(args.build)
    faults = []

    # The test programs: what CTest starts from the build tree's test folder. Listed from a
    # scratch folder that names the build tree: even --show-only rewrites the record of the
    # last run in the folder it is given, which is the record of the suite running this check.
    with tempfile.TemporaryDirectory() as scratch:
        with open(os.path.join(scratch, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
            f.write('subdirs("%s")\n' % build.replace("\\", "/"))
        listed = subprocess.run(["ctest", "--test-dir", scratch, "--show-only=json-v1"], capture_output=True,
                                text=True, timeout=600, check=True)
    programs = set()
    tests_dir = os.path.join(build, "tests") + os.sep
    for test in json.loads(listed.stdout)["tests"]:
        command = test.get("command") or []
        if command and os.path.realpath(command[0]).startswith(tests_dir):
            programs.add(os.path.basename(command[0]))
    if len(programs) < 2:
        sys.exit("CTest lists no test programs in %s: %s" % (tests_dir, sorted(programs)))

    commands = ninja(build, "-t", "commands", "demo").stdout
    for name in sorted(programs):
        if "CMakeFiles/%s.dir/" % name in commands or " -o tests/%s " % name in commands + " ":
            faults.append("the demo target builds the test program %s" % name)

    # What the run takes from the build tree, where the build makes it.
    graph = ninja(build, "-t", "graph", "demo").stdout
    with open(args.script, encoding="utf-8") as f:
        named = sorted(set(re.findall(r'\$build/([A-Za-z0-9_.+/-]+)', f.read())))
    made = []
    for path in named:
        path = path.rstrip("/")
        query = ninja(build, "-t", "query", path, check=False)
        if query.returncode != 0 or "input: RERUN_CMAKE" in query.stdout or "input: phony" in query.stdout:
            # written when the build is configured (build.ninja among them; CMakeCache.txt, which
            # the graph names as a phony input of build.ninja), or a folder
            continue
        made.append(path)
        if '[label="%s"]' % path not in graph:
            faults.append("scripts/run.sh uses %s, which the demo target does not build" % path)
    if not made:
        sys.exit("scripts/run.sh names no file the build makes: %s" % named)

    if faults:
        sys.exit("\n".join(faults))
    print("the demo target builds none of %d test programs and all of %s" % (len(programs), ", ".join(made)))


if __name__ == "__main__":
    main()
