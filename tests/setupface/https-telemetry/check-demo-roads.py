#!/usr/bin/env python3
"""Plays the demo's install and uninstall scenarios (scripts/demo-install.nsh, demo-uninstall.nsh)
the way scripts/run.sh --installer and --uninstall play them: the real module, a certificate
authority made here whose certificate lies in the plug-in directory, and the stand-in service
listening for the module's telemetry over HTTPS. Checks that the install brought the launcher and
its shortcuts, that both windows' events arrived signed and show in the service's log, and that
the uninstall removed what the install brought and the game but its kept folder, its
confirmation pictured with the game's resources ticked.

usage: check-demo-roads.py --service operator-service.py --tls-port N --client-key KEY
                           --scripts DIR -- nsis-host --plugin setupface.so"""

import argparse
import importlib.util
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("install_telemetry", os.path.join(HERE, "check-install-telemetry.py"))
install_telemetry = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(install_telemetry)

EXPECTED_UNINSTALL_EVENTS = [
    ("uninstall", "uninstallhome", "open", ""),
    ("uninstall", "uninstalldialog", "click", "uninstallbutton"),
    ("uninstall", "enduninstallpage", "open", ""),
]


def ui_events(records):
    return {(e.get("modelname"), e.get("pagename"), str(e.get("actiontype")).lower(), e.get("elementname"))
            for e in ((r.get("event") or {}) for r in records) if e.get("part_event") == "launcherUIEvent"}


# The ticked box of the uninstall confirmation: a square filled in the accent colour (darker
# while the pointer is over it). The unticked box is white inside, its border grey or, under
# the pointer, a thin accent ring.
TICKED_BOX_COLOURS = [(0x77, 0xB9, 0xD9), (0x60, 0x90, 0xB7)]


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG (as Qt saves a grab)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s is no PNG" % path)
    pos, packed, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed += body
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace:
        sys.exit("%s: a PNG of a kind this check does not read (%s)" % (path, header))
    step = 4 if colour_type == 6 else 3
    raw = zlib.decompress(packed)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


def shows_ticked_box(path):
    """Whether the picture holds a filled square of a box's size in a ticked box's colour."""
    width, height, rows = read_png(path)

    def ticked(pixel):
        return any(all(abs(a - b) <= 24 for a, b in zip(pixel, colour)) for colour in TICKED_BOX_COLOURS)

    seen = set()
    for y in range(height):
        for x in range(width):
            if (x, y) in seen or not ticked(rows[y][x]):
                continue
            # One patch of that colour: its size and how much of its bounds it fills.
            patch, todo = [], [(x, y)]
            seen.add((x, y))
            while todo:
                px, py = todo.pop()
                patch.append((px, py))
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if 0 <= nx < width and 0 <= ny < height and (nx, ny) not in seen and ticked(rows[ny][nx]):
                        seen.add((nx, ny))
                        todo.append((nx, ny))
            xs, ys = [p[0] for p in patch], [p[1] for p in patch]
            w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
            if 10 <= w <= 24 and 10 <= h <= 24 and len(patch) >= 0.5 * w * h:
                return True
    return False


def play(host, scripts, scenario, env):
    played = subprocess.run(host + [os.path.join(scripts, scenario)], env=env, timeout=150)
    if played.returncode != 0:
        sys.exit("%s failed (%d)" % (scenario, played.returncode))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--tls-port", type=int, required=True)
    parser.add_argument("--client-key", required=True)
    parser.add_argument("--scripts", required=True)
    parser.add_argument("host", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    host = args.host[1:] if args.host[:1] == ["--"] else args.host

    with tempfile.TemporaryDirectory() as world:
        certs = os.path.join(world, "tls")
        plugin = os.path.join(world, "plugin")
        os.makedirs(certs)
        os.makedirs(plugin)
        install_telemetry.make_certificates(certs)
        shutil.copy(os.path.join(certs, "ca.crt"), os.path.join(plugin, "curl-ca-bundle.crt"))
        # What the build's bin/ would bring: the bootstrapper and kestrun.
        bin_dir = os.path.join(world, "bin")
        os.makedirs(bin_dir)
        for name in ("launcher", "kestrun"):
            shutil.copy("/bin/true", os.path.join(bin_dir, name))
        root = os.path.join(world, "root")
        game = os.path.join(root, "Lumivale")
        sysroot = os.environ["KESTRUN_SYSROOT"]
        env = dict(os.environ, DEMO_BIN=bin_dir, DEMO_ROOT=root, DEMO_VERSION="1.2.5", DEMO_PLUGIN_DIR=plugin,
                   DEMO_GAME_DIR=game, SETUPFACE_SHOTS=os.path.join(world, "shots"),
                   DEMO_INSTALL_FILES=os.path.join(args.scripts, "demo-install-files.sh"),
                   DEMO_UNINSTALL_FILES=os.path.join(args.scripts, "demo-uninstall-files.sh"),
                   DEMO_GAME_RESULT=os.path.join(world, "game-result.txt"))
        log_path = os.path.join(world, "service.log")
        with open(log_path, "w") as log:
            service, port = install_telemetry.start_service(args, certs, ["--log-telemetry"], stderr=log)
        try:
            play(host, args.scripts, "demo-install.nsh", env)
            records = install_telemetry.wait_for(port, install_telemetry.missing_events)
            missing = install_telemetry.missing_events(records)
            if missing:
                sys.exit("install telemetry never arrived: %s" % missing)
            shortcuts = [os.path.join(sysroot, "ProgramData/Microsoft/Windows/Start Menu/Programs/Lumivale",
                                      "Lumivale Launcher.lnk"),
                         os.path.join(sysroot, "Users/Public/Desktop/Lumivale Launcher.lnk")]
            for shortcut in shortcuts:
                if not os.path.isfile(shortcut):
                    sys.exit("the install made no shortcut %s" % shortcut)

            # The launcher then downloaded the game (its extraction recorded what the package
            # brought); the player took a screenshot.
            os.makedirs(os.path.join(game, "Q7Game", "ScreenShot"))
            with open(os.path.join(game, "Q7Game", "ScreenShot", "shot.png"), "w") as f:
                f.write("kept")
            with open(os.path.join(game, "Lumivale.pak"), "w") as f:
                f.write("game data")
            with open(os.path.join(game, "installed-files.txt"), "w") as f:
                f.write("# kestrun installed files, version 1\nQ7Game/\nLumivale.pak\n")

            play(host, args.scripts, "demo-uninstall.nsh", env)
            with open(env["DEMO_GAME_RESULT"]) as f:
                answer = f.read().strip()
            if answer != "1":
                sys.exit("the uninstaller's removal of the game answered %r, not \"1\"" % answer)
            # The confirmation is pictured as it is confirmed: with the game's resources ticked.
            confirm = os.path.join(world, "shots", "2-confirm.png")
            if not shows_ticked_box(confirm):
                sys.exit("the uninstall's confirmation picture shows no ticked box")
            records = install_telemetry.wait_for(port, lambda r: [e for e in EXPECTED_UNINSTALL_EVENTS if e not in ui_events(r)])
            missing = [e for e in EXPECTED_UNINSTALL_EVENTS if e not in ui_events(records)]
            if missing:
                sys.exit("uninstall telemetry never arrived: %s" % missing)
        finally:
            service.terminate()
            service.wait()

        refused = [r for r in records if not r.get("accepted")]
        if refused:
            sys.exit("refused telemetry: %s" % [r.get("errors") for r in refused])
        with open(log_path) as log:
            logged = log.read().count("operator-service: telemetry accepted")
        if logged != len(records):
            sys.exit("the service's log shows %d of %d telemetry events" % (logged, len(records)))
        left = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, files in os.walk(root) for f in files)
        if left != ["Lumivale/Q7Game/ScreenShot/shot.png"]:
            sys.exit("after the uninstall the launcher root holds %s" % left)
        for shortcut in shortcuts:
            if os.path.lexists(shortcut):
                sys.exit("the uninstall left the shortcut %s" % shortcut)
        print("install and uninstall played; %d telemetry events arrived over HTTPS and are logged" % len(records))


if __name__ == "__main__":
    main()
