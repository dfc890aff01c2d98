#!/usr/bin/env python3
"""scripts/fuzz.sh hands its targets the sanitizer options of what they do: a fuzzing run
records allocations with the fast unwinder, a replay of a finding with the slow, exact one.
The build and the targets are stand-ins made here (cmake and ctest on the PATH do nothing,
each target writes down its options and arguments), so only the script itself runs."""

import os
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.environ.get("FUZZ_SCRIPT", os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "fuzz.sh"))
TREE = os.path.dirname(os.path.dirname(os.path.abspath(SCRIPT)))


def write_program(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class FuzzScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        self.tools = os.path.join(root, "tools")
        self.build = os.path.join(root, "build-fuzz")
        self.records = os.path.join(root, "records")
        os.makedirs(self.tools)
        os.makedirs(os.path.join(self.build, "tests", "fuzz"))
        os.makedirs(self.records)
        for name in ("cmake", "ctest"):
            write_program(os.path.join(self.tools, name),
                          "#!/bin/sh\necho \"$0 $*\" >> '%s/%s'\nexit 0\n" % (self.records, name))
        # Every package counts as installed: nothing is installed by the script here.
        write_program(os.path.join(self.tools, "dpkg-query"), "#!/bin/sh\nprintf 'install ok installed'\n")
        self.targets = sorted(name[:-4] for name in os.listdir(os.path.join(TREE, "tests", "fuzz"))
                              if name.startswith("fuzz-") and name.endswith(".cpp"))
        self.assertTrue(self.targets)
        for name in self.targets:
            write_program(os.path.join(self.build, "tests", "fuzz", name),
                          "#!/bin/sh\nprintf '%%s\\n%%s\\n' \"$ASAN_OPTIONS\" \"$*\" > '%s/%s'\n" % (self.records, name))

    def tearDown(self):
        self.dir.cleanup()

    def run_script(self, *arguments):
        env = dict(os.environ, PATH=self.tools + os.pathsep + os.environ["PATH"], FUZZ_BUILD_DIR=self.build, JOBS="2")
        env.pop("ASAN_OPTIONS", None)
        done = subprocess.run(["bash", SCRIPT] + list(arguments), env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))

    def recorded(self, name):
        with open(os.path.join(self.records, name)) as f:
            options, arguments = f.read().split("\n")[:2]
        return dict(item.split("=", 1) for item in options.split(":") if "=" in item), arguments

    def test_one_target_fuzzes_with_the_fast_unwinder(self):
        self.run_script(self.targets[0], "1")
        options, arguments = self.recorded(self.targets[0])
        self.assertEqual(options.get("fast_unwind_on_malloc"), "1")
        self.assertIn("-max_total_time=1", arguments)

    def test_every_target_fuzzes_with_the_fast_unwinder(self):
        self.run_script()
        for name in self.targets:
            options, _ = self.recorded(name)
            self.assertEqual(options.get("fast_unwind_on_malloc"), "1", name)

    def test_a_finding_is_replayed_with_the_slow_unwinder(self):
        finding = os.path.join(self.dir.name, "crash-0123")
        with open(finding, "wb") as f:
            f.write(b"\x00\x01")
        self.run_script("replay", self.targets[0], finding)
        options, arguments = self.recorded(self.targets[0])
        self.assertEqual(options.get("fast_unwind_on_malloc"), "0")
        self.assertEqual(arguments.split(), ["-runs=0", finding])


if __name__ == "__main__":
    unittest.main(verbosity=2)
