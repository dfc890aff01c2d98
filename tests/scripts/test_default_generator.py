#!/usr/bin/env python3
"""The tree configured the way CMake documents it, with its default generator (Unix Makefiles),
builds the QML compiled ahead of time: a scratch build of the target compiled-qml makes a unit
for every QML and JavaScript file of kestrun's resource files, and their loader."""

import glob
import os
import re
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("KESTRUN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")


class DefaultGenerator(unittest.TestCase):
    def run_step(self, *arguments):
        done = subprocess.run([CMAKE] + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=900)
        output = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 0, "cmake %s failed:\n%s" % (" ".join(arguments), output[-20000:]))
        return output

    def test_unix_makefiles_build_the_compiled_qml(self):
        with tempfile.TemporaryDirectory(prefix="default-generator-") as build:
            self.run_step("-S", SOURCE, "-B", build, "-G", "Unix Makefiles", "-DCMAKE_BUILD_TYPE=RelWithDebInfo")
            self.run_step("--build", build, "--target", "compiled-qml", "-j", "2")

            compiled = os.path.join(build, "kestrun", "compiled-qml")
            self.assertTrue(os.path.isfile(os.path.join(compiled, "qmlcache_loader.cpp")))
            expected = []
            for qrc in sorted(glob.glob(os.path.join(SOURCE, "kestrun", "resources", "*.qrc"))):
                with open(qrc, encoding="utf-8") as f:
                    files = re.findall(r"<file>([^<]*\.(?:qml|js|mjs))</file>", f.read())
                name = os.path.splitext(os.path.basename(qrc))[0]
                expected += [os.path.join(compiled, name, re.sub(r"[/.]", "_", file) + ".cpp") for file in files]
            self.assertGreater(len(expected), 10)
            missing = [unit for unit in expected if not os.path.isfile(unit) or os.path.getsize(unit) == 0]
            self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
