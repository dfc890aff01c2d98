#!/usr/bin/env python3
"""scripts/run.sh on its roads, as a new user meets them.

- Whatever ends it (SIGTERM, SIGHUP, Ctrl+C), it ends what it started: the Xvfb, the program
  under it and that program's children, the installer's telemetry service, and it leaves no
  folder of its display behind.
- --fresh removes the whole earlier world, with a display and without.
- --uninstall says what it did with the game: nothing where no game was installed, and what
  stays of one it removed (with the real installer host and module of the build).
- scripts/run.sh and scripts/test.sh configure a build directory configured before (by hand,
  with CMake's default generator) with its own generator, a new one for Ninja.

The build a road uses is a stand-in made here (programs that write down what they are given),
but for --uninstall, which plays the build's own; cmake is a stand-in that does nothing and
every Debian package counts as installed, so the script neither builds nor installs."""

import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

SOURCE = os.path.realpath(os.environ.get("KESTRUN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))
SCRIPT = os.path.join(SOURCE, "scripts", "run.sh")
BUILD = os.environ.get("KESTRUN_BUILD_DIR", "")


def write_program(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def write_file(path, text=""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def processes():
    """pid -> (parent pid, start time, name) of every process."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                text = f.read()
        except OSError:
            continue
        command = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        if fields[0] == "Z":
            continue
        found[int(name)] = (int(fields[1]), fields[19], command)
    return found


def descendants(root):
    """(pid, start time, name) of every process below process root."""
    table = processes()
    children = {}
    for pid, (parent, _, _) in table.items():
        children.setdefault(parent, []).append(pid)
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append((child,) + table[child][1:])
            todo.append(child)
    return found


def alive(pid, started):
    entry = processes().get(pid)
    return entry is not None and entry[1] == started


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


class RunScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="run-script-")
        top = self.dir.name
        self.tools = os.path.join(top, "tools")
        self.records = os.path.join(top, "records")
        self.tmp = os.path.join(top, "tmp")
        self.world = os.path.join(top, "run")
        self.standin = os.path.join(top, "build")
        for path in (self.records, self.tmp, self.world):
            os.makedirs(path)
        write_program(os.path.join(self.tools, "cmake"), "#!/bin/sh\necho \"$*\" >> '%s/cmake'\nexit 0\n"
                      % self.records)
        write_program(os.path.join(self.tools, "ctest"), "#!/bin/sh\nexit 0\n")
        write_program(os.path.join(self.tools, "dpkg-query"), "#!/bin/sh\nprintf 'install ok installed'\n")
        # The stand-in build. The installer host writes down its process, its display and a
        # child it starts, and holds until it is ended; the operator service writes down its
        # process and, as the installer's telemetry service, says its port and holds, and as
        # the main road's service fails at once (the road ends there).
        bin_dir = os.path.join(self.standin, "bin")
        write_file(os.path.join(self.standin, "version.txt"), "1.2.5")
        write_file(os.path.join(bin_dir, "setupface.so"))
        write_program(os.path.join(bin_dir, "launcher"), "#!/bin/sh\nexit 0\n")
        write_program(os.path.join(bin_dir, "nsis-host"),
                      "#!/bin/sh\n"
                      "sleep 600 &\n"
                      "echo \"$$ $! ${DISPLAY:-none}\" > '%s/nsis-host.tmp'\n"
                      "mv '%s/nsis-host.tmp' '%s/nsis-host'\n"
                      "wait\n" % ((self.records,) * 3))
        write_program(os.path.join(bin_dir, "operator-service", "operator-service.py"),
                      "#!/usr/bin/env python3\n"
                      "import os, sys, time\n"
                      "if '--tls-port' not in sys.argv:\n"
                      "    sys.exit(1)\n"
                      "open('%s/telemetry', 'w').write(str(os.getpid()))\n"
                      "print('TLSPORT 18443', flush=True)\n"
                      "time.sleep(600)\n" % self.records)
        self.leftovers = []

    def tearDown(self):
        for pid, started, _ in self.leftovers:
            if alive(pid, started):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        self.dir.cleanup()

    def environment(self, build, display=None):
        env = dict(os.environ, PATH=self.tools + os.pathsep + os.environ["PATH"], RUN_DIR=self.world,
                   BUILD_DIR=build, TMPDIR=self.tmp, JOBS="1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        if display:
            env["DISPLAY"] = display
        return env

    def start(self, arguments, build, display=None):
        return subprocess.Popen(["bash", SCRIPT] + arguments, env=self.environment(build, display),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)

    def finish(self, script, seconds=300):
        try:
            output, _ = script.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.killpg(script.pid, signal.SIGKILL)
            output, _ = script.communicate()
            self.fail("scripts/run.sh did not end within %d s:\n%s" % (seconds, output.decode(errors="replace")))
        return output.decode(errors="replace")

    def install_standin_launcher(self):
        root = os.path.join(self.world, "root")
        write_program(os.path.join(root, "launcher"), "#!/bin/sh\nexit 0\n")
        write_program(os.path.join(root, "1.2.5", "kestrun"), "#!/bin/sh\nexit 0\n")
        return root

    def test_a_signal_ends_what_the_road_started(self):
        # (signal, sent to the whole process group as a terminal's Ctrl+C does, or to the script)
        for signum, to_group in ((signal.SIGTERM, False), (signal.SIGHUP, False), (signal.SIGINT, True)):
            with self.subTest(signal=signal.Signals(signum).name):
                for name in os.listdir(self.records):
                    os.remove(os.path.join(self.records, name))
                self.install_standin_launcher()
                script = self.start(["--uninstall"], self.standin)
                record = os.path.join(self.records, "nsis-host")
                if not wait_for(lambda: os.path.exists(record) or script.poll() is not None, 180) \
                        or not os.path.exists(record):
                    os.killpg(script.pid, signal.SIGKILL)
                    self.fail("the installer host did not start:\n" + self.finish(script))
                with open(record) as f:
                    host, child, display = f.read().split()
                self.assertNotEqual(display, "none")
                started = descendants(script.pid)
                self.leftovers += started
                names = [name for _, _, name in started]
                self.assertIn("Xvfb", names)
                self.assertIn(int(host), [pid for pid, _, _ in started])
                self.assertIn(int(child), [pid for pid, _, _ in started])
                with open(os.path.join(self.records, "telemetry")) as f:
                    telemetry = int(f.read())
                self.assertIn(telemetry, [pid for pid, _, _ in started])

                if to_group:
                    os.killpg(script.pid, signum)
                else:
                    script.send_signal(signum)
                output = self.finish(script, 120)
                self.assertNotEqual(script.returncode, 0, output)
                remaining = lambda: [entry for entry in started if alive(entry[0], entry[1])]
                self.assertTrue(wait_for(lambda: not remaining(), 30),
                                "left running: %s\n%s" % (remaining(), output))
                self.assertEqual([name for name in os.listdir(self.tmp)], [], output)
                self.assertEqual([name for name in os.listdir(self.world) if name.startswith("xvfb")], [], output)

    def test_fresh_removes_the_whole_earlier_world(self):
        planted = ["data/Lumivale/config.ini", "data/Lumivale/logs/log-1.log", "root/Lumivale/Q7Game/game.pak",
                   "root/1.2.5/kestrun", "sysroot/registry/HKCU.json", "installer-output.log",
                   "installer-telemetry.log", "screenshots/installer/1-welcome.png", "screenshots/01-news-page.png",
                   "screenshot-world/data/Lumivale/logs/log-2.log", "screenshot-world/root/Lumivale/game.pak"]
        for display in (None, ":4711"):
            with self.subTest(display=display or "none"):
                for path in planted:
                    write_file(os.path.join(self.world, path), "earlier run")
                script = self.start(["--fresh"], self.standin, display)
                # The stand-in service fails: the road ends once the world is made anew.
                output = self.finish(script)
                self.assertIn("operator service did not start", output)
                stayed = [path for path in planted if os.path.exists(os.path.join(self.world, path))]
                self.assertEqual(stayed, [], output)

    def test_a_build_directory_configured_before_keeps_its_generator(self):
        # (script, arguments): scripts/run.sh ends at the stand-in service, after the build.
        for script_name, arguments in (("run.sh", ["--fresh"]), ("test.sh", [])):
            for configured in (None, "Unix Makefiles"):
                with self.subTest(script=script_name, configured=configured or "new build directory"):
                    build = os.path.join(self.dir.name, "build-" + script_name)
                    shutil.rmtree(build, ignore_errors=True)
                    shutil.copytree(self.standin, build)
                    if configured:
                        write_file(os.path.join(build, "CMakeCache.txt"),
                                   "CMAKE_GENERATOR:INTERNAL=%s\n" % configured)
                    record = os.path.join(self.records, "cmake")
                    if os.path.exists(record):
                        os.remove(record)
                    done = subprocess.run(["bash", os.path.join(SOURCE, "scripts", script_name)] + arguments,
                                          env=self.environment(build, ":4711"), stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, timeout=300)
                    with open(record) as f:
                        configure = f.readline().split()
                    self.assertIn("-B", configure, done.stdout)
                    # CMake refuses a generator other than the one a build directory has.
                    if configured:
                        self.assertNotIn("-G", configure)
                    else:
                        self.assertEqual(configure[configure.index("-G") + 1], "Ninja")

    @unittest.skipUnless(BUILD and os.path.exists(os.path.join(BUILD, "bin", "nsis-host")),
                         "needs the build's installer host and module")
    def test_uninstall_says_what_it_did_with_the_game(self):
        for case in ("no game", "installed game"):
            with self.subTest(case=case):
                root = self.install_standin_launcher()
                game = os.path.join(root, "Lumivale")
                shutil.rmtree(game, ignore_errors=True)
                if case == "installed game":
                    write_file(os.path.join(game, "Q7Game", "Content", "game.pak"), "package")
                    write_file(os.path.join(game, "Q7Game", "Binaries", "game"), "program")
                    write_file(os.path.join(game, "notes-of-mine.txt"), "the player's")
                    # The launcher's record, with the mark that says it is the launcher's.
                    write_file(os.path.join(game, "installed-files.txt"),
                               "# kestrun installed files, version 1\n"
                               "Q7Game/\nQ7Game/Content/\nQ7Game/Content/game.pak\nQ7Game/Binaries/\n"
                               "Q7Game/Binaries/game\n")
                script = self.start(["--uninstall"], BUILD)
                output = self.finish(script, 600)
                self.assertEqual(script.returncode, 0, output)
                self.assertIn("uninstalled:", output)
                self.assertFalse(os.path.exists(os.path.join(root, "launcher")), output)
                if case == "no game":
                    self.assertIn("no game was installed in %s" % game, output)
                    self.assertNotIn("removed", output.split("uninstalled:")[1].split("\n", 1)[1])
                else:
                    self.assertFalse(os.path.exists(os.path.join(game, "Q7Game", "Content", "game.pak")), output)
                    self.assertIn("the game in %s: the files its record names are removed; what stays there:\n"
                                  "notes-of-mine.txt\n" % game, output)
                self.assertEqual([name for name in os.listdir(self.tmp) if name.startswith("xvfb-run")], [], output)


if __name__ == "__main__":
    unittest.main()
