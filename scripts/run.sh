#!/usr/bin/env bash
# Builds the launcher and runs it the way it is installed and started: the bootstrapper
# `launcher` at the top of a launcher root starts kestrun from its version directory, as
# a shortcut does, with its own data directory and machine state below ./run (kept
# between runs), against the stand-in operator service on 127.0.0.1:18080 (the address
# of the built-in configuration), which offers the demo game package.
# `scripts/run.sh --help` lists the options.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
world="${RUN_DIR:-$here/run}"
jobs="${JOBS:-$(nproc)}"

usage() {
  cat <<EOF
usage: scripts/run.sh [options] [-- kestrun arguments]

Builds what a run uses (the target demo; the tests are left to scripts/test.sh) and runs
the launcher below ./run against the stand-in operator service, which offers a small
demo game: press "Download Now", then "Start Game".

options:
  --fresh              remove the earlier run's world first (installed game, settings,
                       machine state and logs, and the screenshots with the screenshot
                       world) and start with nothing installed
  --screenshots DIR    no person needed: a driver presses the buttons under Xvfb and
                       saves a screenshot of every stage in DIR (always fresh)
  --offer-update       the service offers a forced launcher update (this build's
                       kestrun as the next version, packed at build time): the
                       launcher shows the update dialog at start and before a game
                       start; "Update Now" updates and restarts through the bootstrapper
                       (without a display the driver takes the update and pictures the
                       restarted launcher)
  --installer          start from the installer: the installer host plays the install
                       with the real installer module, its window clicked by a robot
                       under Xvfb (screenshots in RUN_DIR/screenshots/installer), which
                       installs this build's launcher into the launcher root; then the
                       installed bootstrapper starts the launcher. Without a display the
                       launcher runs 20 s under Xvfb and is ended. The installer's
                       telemetry goes over HTTPS to a stand-in service (log:
                       RUN_DIR/installer-telemetry.log), and the install creates the
                       launcher's Start Menu and desktop shortcuts
  --uninstall          play the uninstaller with the real installer module under Xvfb,
                       its window clicked by a robot (screenshots in
                       RUN_DIR/screenshots/uninstaller): it removes what --installer
                       installed (the launcher's versions, the bootstrapper, the shortcuts)
                       and the files its game record names (kept folders and what is
                       not the game's stay); nothing is started
  --log                print the newest launcher log of whichever run wrote last (the
                       run with a display or the screenshot world), deciphered, and stop
  -j, --jobs N         build with N parallel jobs (default: JOBS, else one per processor)
  -h, --help           print this and stop

The launcher is started through the installed bootstrapper, which passes the other
arguments on to kestrun (for example -skiplauncher). Without a display the run
goes the --screenshots way, into ./run/screenshots (but for --installer).

While a launcher of an earlier run is still running, nothing is built or installed:
that launcher is asked to show its window, as a second start of the launcher does.

environment: BUILD_DIR (default ./build), RUN_DIR (default ./run), JOBS.
The launcher's log is written below RUN_DIR/data/Lumivale/logs (for a screenshot run,
RUN_DIR/screenshot-world/data/Lumivale/logs); --log reads the newest.
EOF
}

shots=""
fresh=0
show_log=0
installer=0
uninstall=0
offer_update=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --screenshots) shots="${2:?--screenshots needs a directory}"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --installer) installer=1; shift ;;
    --uninstall) uninstall=1; shift ;;
    --offer-update) offer_update=1; shift ;;
    --log) show_log=1; shift ;;
    -j|--jobs) jobs="${2:?$1 needs a number}"; shift 2 ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
    --) shift; args+=("$@"); break ;;
    *) args+=("$1"); shift ;;
  esac
done
case "$jobs" in
  ''|*[!0-9]*|0) echo "the number of jobs must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
if [ "$show_log" = 1 ]; then
  # The newest log of both worlds: the run with a display and the screenshot run.
  newest="$(ls -t "$world"/data/Lumivale/logs/*.log "$world"/screenshot-world/data/Lumivale/logs/*.log \
    2>/dev/null | head -1 || true)"
  if [ -z "$newest" ]; then
    echo "no launcher log below $world yet: run scripts/run.sh first" >&2
    exit 1
  fi
  if [ ! -x "$build/bin/configtool" ]; then
    echo "$build/bin/configtool is missing: run scripts/run.sh (or build) first" >&2
    exit 1
  fi
  echo "$newest:" >&2
  exec "$build/bin/configtool" read-log --config "$here/kestrun/resources/common/common.plain.json" "$newest"
fi
if [ "$installer" = 1 ] && [ -n "$shots" ]; then
  echo "--installer and --screenshots do not go together" >&2
  exit 2
fi
if [ "$uninstall" = 1 ] && { [ "$installer" = 1 ] || [ -n "$shots" ] || [ "$fresh" = 1 ] || [ "$offer_update" = 1 ]; }; then
  echo "--uninstall goes alone" >&2
  exit 2
fi
if [ "$installer" = 0 ] && [ "$uninstall" = 0 ] && [ -z "$shots" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shots="$world/screenshots"
  echo "no display: the main road runs under Xvfb and is pictured in $shots"
fi
fresh_asked=$fresh
top="$world"
if [ -n "$shots" ]; then
  # The pictured road starts with nothing installed, in a world of its own.
  mkdir -p "$shots"
  shots="$(cd "$shots" && pwd)"
  world="$world/screenshot-world"
  fresh=1
fi
mkdir -p "$world"
world="$(cd "$world" && pwd)"
root="$world/root"
# The run with a display and the screenshot run keep worlds of their own (RUN_DIR and
# RUN_DIR/screenshot-world) but share the service's port 18080: while one runs, the other
# cannot. Its launcher is kestrun, or the demo driver that runs it in a screenshot run.
top="$(cd "$top" && pwd)"
if [ -n "$shots" ]; then other_root="$top/root"; else other_root="$top/screenshot-world/root"; fi

# Process id and program of every process of this user started from below directory $1.
# One find reads every link: a readlink per process takes tens of seconds on a busy
# machine, long enough to miss a restart.
programs_below() {
  local dir exe
  # Processes that end during the scan, or are not ours to read, make find fail: no fault.
  { find /proc -mindepth 2 -maxdepth 2 -name exe -regex '/proc/[0-9]+/exe' -printf '%h %l\n' 2>/dev/null || true; } |
    while read -r dir exe; do
      exe="${exe% (deleted)}"
      case "$exe" in
        "$1"/*) echo "${dir#/proc/} $exe" ;;
      esac
    done
}

export KESTRUN_SYSROOT="$world/sysroot"
export XDG_DATA_HOME="$world/data"

# What this run starts is ended, and its scratch files removed, whatever ends the run: its
# own end, a failure, Ctrl+C, SIGTERM or SIGHUP. Bash takes a signal only once the program in
# the foreground has ended, so what runs for long (a road under Xvfb) runs in the background
# and is waited for, and its trap runs at once.
service=""
telemetry_service=""
launchers_ours=0
xvfb=""
xvfb_dir=""
xvfb_job=""
# Ends process group $1 (asked first, then killed) and waits for its leader.
end_group() {
  local waited
  kill -TERM -- "-$1" 2>/dev/null || kill -TERM "$1" 2>/dev/null || true
  for waited in $(seq 100); do
    kill -0 -- "-$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
# Ends this run's Xvfb and removes its folder.
end_xvfb() {
  local waited
  if [ -n "$xvfb" ]; then
    kill -TERM "$xvfb" 2>/dev/null || true
    for waited in $(seq 100); do
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
  fi
  if [ -n "$xvfb_dir" ]; then
    rm -rf -- "$xvfb_dir"
    xvfb_dir=""
  fi
}
end_run() {
  if [ -n "$xvfb_job" ]; then end_group "$xvfb_job"; xvfb_job=""; fi
  # The bootstrapper starts kestrun in a session of its own, out of every group of this run.
  if [ "$launchers_ours" = 1 ]; then end_launchers; fi
  end_xvfb
  local started
  for started in $telemetry_service $service; do
    kill "$started" 2>/dev/null || true
    wait "$started" 2>/dev/null || true
  done
}
trap end_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs a program on an Xvfb display of this run's own (1280x800, 24 bits, reached only with
# the key in its authority file) and waits for it. The program and what it starts run in a
# process group of their own, which end_run ends as a whole, with the Xvfb.
on_xvfb() {
  local cookie number="" waited status=0
  xvfb_dir="$(mktemp -d "$world/xvfb.XXXXXX")"
  cookie="$(mcookie)"
  # The server takes every key of its file; the program looks its display's up.
  xauth -q -f "$xvfb_dir/authority" add :0 . "$cookie"
  Xvfb -displayfd 4 -auth "$xvfb_dir/authority" -nolisten tcp -screen 0 1280x800x24 \
    4> "$xvfb_dir/display" > "$xvfb_dir/output.log" 2>&1 3>&- &
  xvfb=$!
  # Xvfb writes the number of the display it took, and a new line, once it serves it.
  for waited in $(seq 600); do
    read -r number < "$xvfb_dir/display" 2>/dev/null && break
    number=""
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  case "$number" in
    ''|*[!0-9]*)
      echo "Xvfb did not start:" >&2
      cat "$xvfb_dir/output.log" >&2 || true
      end_xvfb
      return 1 ;;
  esac
  xauth -q -f "$xvfb_dir/authority" add ":$number" . "$cookie"
  DISPLAY=":$number" XAUTHORITY="$xvfb_dir/authority" setsid "$@" &
  xvfb_job=$!
  wait "$xvfb_job" || status=$?
  xvfb_job=""
  end_xvfb
  return "$status"
}

# A launcher of an earlier run uses the installed files: replacing them under it makes
# it fail at its next step. Hand it "show" instead, the way a second start does.
running="$(programs_below "$root" | awk '$2 ~ /\/kestrun$/ { print; exit }')"
if [ -n "$running" ]; then
  pid="${running%% *}"
  program="${running#* }"
  if [ -n "$shots" ]; then
    echo "a launcher of an earlier screenshot run is still running (process $pid); end it first" >&2
    exit 1
  fi
  if [ "$uninstall" = 1 ]; then
    echo "the launcher runs (process $pid): end it (Exit in its tray menu) before uninstalling" >&2
    exit 1
  fi
  echo "a launcher of an earlier run is running (process $pid): it was asked to show its window."
  echo "Nothing was built or installed. To run a new build, end that launcher first"
  echo "(Exit in its tray menu, or Ctrl+C where it was started) and run this again."
  # The second start only hands over the word and ends; it needs no screen of its own.
  QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>&1 || true
  exit 0
fi
if [ "$uninstall" = 0 ]; then
  other="$(programs_below "$other_root" | awk '$2 ~ /\/(kestrun|demo-drive)$/ { print; exit }')"
  if [ -n "$other" ]; then
    if [ -n "$shots" ]; then
      echo "a run with a display of this checkout is going: its launcher runs (process ${other%% *}, ${other#* })." >&2
      echo "This run needs its service port 18080; nothing was built or wiped. End that launcher (Exit in" >&2
      echo "its tray menu, or Ctrl+C where it was started) and run this again." >&2
    else
      echo "a run without a display of this checkout is going: its launcher runs (process ${other%% *}, ${other#* })." >&2
      echo "This run needs its service port 18080; nothing was built or installed. Wait for its end (or" >&2
      echo "end it) and run this again." >&2
    fi
    exit 1
  fi
fi
# --fresh wipes the whole world of this checkout (that of the run with a display and the
# screenshot world below it); a run without a display always starts its own world afresh.
wipe="$world"
[ "$fresh_asked" = 1 ] && wipe="$top"
if [ "$fresh" = 1 ]; then
  leftovers="$(programs_below "$wipe")"
  if [ -n "$leftovers" ]; then
    echo "programs of the earlier run still run from $wipe:" >&2
    echo "$leftovers" >&2
    if [ "$fresh_asked" = 1 ]; then
      echo "end them before starting fresh" >&2
    else
      echo "a screenshot run is still going on there: wait for its end (or end it) and run this again" >&2
    fi
    exit 1
  fi
fi

bash "$here/scripts/setup.sh"
# A build directory configured before (by hand, perhaps with CMake's default generator)
# keeps its generator: CMake refuses another one there.
first_build=1
generator=(-G Ninja)
if [ -f "$build/CMakeCache.txt" ]; then
  first_build=0
  generator=()
fi
cmake -S "$here" -B "$build" ${generator[@]+"${generator[@]}"} -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what a run uses (the target demo); scripts/test.sh builds the tests.
echo "building what the run uses into $build with $jobs jobs: kestrun, launcher, setupface.so, tallyhub,"
echo "the stand-in tools, service pictures and demo game, the launcher update package, nsis-host,"
echo "demo-drive and configtool (target demo; the tests are left to scripts/test.sh)"
if [ "$first_build" = 1 ]; then
  # The first build takes about 9 minutes of processor time (measured on an 8-core machine: 3 minutes
  # with 3 jobs); the jobs share them.
  cores="$(nproc)"
  working=$(( jobs < cores ? jobs : cores ))
  echo "first build: about $(( (9 + working - 1) / working )) minutes with $jobs jobs on an idle machine," \
       "longer on a busy one; later runs build only what changed"
fi
cmake --build "$build" -j "$jobs" --target demo

# The installer's telemetry goes over HTTPS to the address built into the module,
# 127.0.0.1:18443. A stand-in service listens there with a certificate of an authority made
# for this run; the installer's plug-in directory holds that authority's certificate
# (curl-ca-bundle.crt), the only one the plug-in trusts. Each event is a line of its log.
installer_plugin_dir="$world/installer-plugin"
start_installer_telemetry() {
  local tls="$world/tls" log="$world/installer-telemetry.log"
  : > "$log"
  rm -rf "$tls" "$installer_plugin_dir"
  mkdir -p "$tls" "$installer_plugin_dir"
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' > "$tls/server.ext"
  ( cd "$tls" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 \
      -subj "/CN=demo installer telemetry CA" &&
    openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1" &&
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt \
      -days 2 -extfile server.ext ) > "$tls/openssl.log" 2>&1 || {
    echo "no certificates for the installer's telemetry (see $tls/openssl.log): its events are lost" >&2
    return 0
  }
  cp "$tls/ca.crt" "$installer_plugin_dir/curl-ca-bundle.crt"
  python3 "$build/bin/operator-service/operator-service.py" --port 0 --exit-with-parent --log-telemetry \
    --tls-cert "$tls/server.crt" --tls-key "$tls/server.key" --tls-port 18443 >> "$log" 2>&1 &
  telemetry_service=$!
  for _ in $(seq 50); do
    grep -q '^TLSPORT' "$log" 2>/dev/null && break
    sleep 0.1
  done
  if grep -q '^TLSPORT' "$log" 2>/dev/null; then
    echo "the installer's telemetry: https://127.0.0.1:18443 (log: $log)"
  else
    echo "the installer's telemetry service did not start (is port 18443 taken?); see $log" >&2
  fi
}
stop_installer_telemetry() {
  local log="$world/installer-telemetry.log"
  [ -n "${telemetry_service:-}" ] || return 0
  kill "$telemetry_service" 2>/dev/null || true
  wait "$telemetry_service" 2>/dev/null || true
  telemetry_service=""
  echo "the installer's telemetry: $(grep -c 'telemetry accepted' "$log" || true) events arrived over HTTPS" \
       "($(grep -c 'telemetry REFUSED' "$log" || true) refused); log: $log"
}
# Plays scripts/demo-$2.nsh with the real installer module under Xvfb, its telemetry heard by
# the stand-in service; screenshots in $world/screenshots/$1, output in $world/$1-output.log.
# The other arguments are NAME=VALUE settings of the scenario. A failed run ends this script.
play_installer() {
  local name="$1" scenario="$2" pictures="$world/screenshots/$1" status=0
  shift 2
  rm -rf "$pictures"
  mkdir -p "$pictures"
  start_installer_telemetry
  echo "the $name plays under Xvfb; screenshots: $pictures"
  on_xvfb env "$@" DEMO_PLUGIN_DIR="$installer_plugin_dir" SETUPFACE_SHOTS="$pictures" QT_QPA_PLATFORM=xcb \
    "$build/bin/nsis-host" --plugin "$build/bin/setupface.so" "$here/scripts/demo-$scenario.nsh" \
    > "$world/$name-output.log" 2>&1 || status=$?
  stop_installer_telemetry
  if [ "$status" != 0 ]; then
    echo "the $name failed; see $world/$name-output.log" >&2
    exit 1
  fi
}

if [ "$uninstall" = 1 ]; then
  if [ ! -x "$root/launcher" ]; then
    echo "no launcher is installed in $root: install it with scripts/run.sh --installer first" >&2
    exit 1
  fi
  # The game directory the launcher uses: its configuration's, else its default below the root.
  # (no configuration yet is no fault: the launcher may never have run)
  game_dir="$(sed -n 's/^gameDir=//p' "$XDG_DATA_HOME/Lumivale/config.ini" 2>/dev/null | tail -1 || true)"
  [ -n "$game_dir" ] || game_dir="$root/Lumivale"
  game_result="$world/uninstall-game-result.txt"
  rm -f "$game_result"
  # What was there before, to say what the uninstall did: the module answers "removed" for
  # a game directory that does not exist.
  if [ -L "$game_dir" ] || { [ -e "$game_dir" ] && [ ! -d "$game_dir" ]; }; then
    game_was=other
  elif [ -d "$game_dir" ]; then
    game_was=game
  else
    game_was=none
  fi
  play_installer uninstaller uninstall DEMO_ROOT="$root" DEMO_GAME_DIR="$game_dir" \
    DEMO_VERSION="$(cat "$build/version.txt" 2>/dev/null || echo 1.2.5)" \
    DEMO_UNINSTALL_FILES="$here/scripts/demo-uninstall-files.sh" DEMO_GAME_RESULT="$game_result"
  echo "uninstalled: $root/launcher, the version directories and the shortcuts are gone"
  if [ "$game_was" = none ]; then
    echo "no game was installed in $game_dir: there was no game to remove"
    # The main road without a display installs its game in the screenshot world.
    if [ -d "$world/screenshot-world/root/Lumivale" ]; then
      echo "(the run without a display installs its game in $world/screenshot-world/root/Lumivale," \
           "which the uninstall leaves alone; scripts/run.sh --fresh removes it)"
    fi
  elif [ "$game_was" = game ] && [ "$(tr -d ' ' < "$game_result" 2>/dev/null)" = 1 ]; then
    if [ ! -e "$game_dir" ]; then
      echo "the game in $game_dir is removed, with its folder"
    else
      echo "the game in $game_dir: the files its record names are removed; what stays there:"
      ls -A1 "$game_dir" | head -20 || true
    fi
  else
    echo "the game in $game_dir was not removed, or not all of it: see $world/uninstaller-output.log" >&2
  fi
  ls -1 "$world/screenshots/uninstaller"
  exit 0
fi

if [ "$fresh" = 1 ]; then
  # Nothing in a file system mounted below is entered.
  if ! rm -rf --one-file-system -- "$wipe"; then
    echo "the earlier run's world $wipe could not be removed in full: see above" >&2
    exit 1
  fi
  [ "$fresh_asked" = 1 ] && echo "removed the earlier run's world $wipe"
  mkdir -p "$world"
  [ -z "$shots" ] || mkdir -p "$shots"
fi
version="$(cat "$build/version.txt" 2>/dev/null || echo 1.2.5)"
mkdir -p "$root/$version" "$world/data" "$world/sysroot"
# Each file is replaced by a new one, never written over: a program still running from
# the old file (the game, for one) keeps reading the old one.
if [ "$installer" = 1 ]; then
  # The installer installs into an empty launcher root; the user's data stays.
  rm -rf "$root"
  play_installer installer install DEMO_BIN="$build/bin" DEMO_ROOT="$root" DEMO_VERSION="$version" \
    DEMO_INSTALL_FILES="$here/scripts/demo-install-files.sh"
  echo "installed: $root/launcher and $root/$version/ (installer output: $world/installer-output.log)"
  ls -1 "$world/screenshots/installer"
else
  # Installed as the installer lays it out: the bootstrapper at the top of the root.
  DEMO_BIN="$build/bin" DEMO_ROOT="$root" DEMO_VERSION="$version" bash "$here/scripts/demo-install-files.sh"
fi
# The bootstrapper starts the newest version directory: one left by an update of an
# earlier run would run in place of this build.
for dir in "$root"/*/; do
  dir="${dir%/}"
  case "${dir##*/}" in
    "$version") ;;
    [0-9]*.[0-9]*.[0-9]*) echo "removing the earlier run's version directory $dir"; rm -rf "$dir" ;;
  esac
done
rm -f "$root/version.txt"

logs="$XDG_DATA_HOME/Lumivale/logs"
echo "launcher root: $root"
echo "data directory: $XDG_DATA_HOME"
echo "launcher log: $logs (enciphered; scripts/run.sh --log reads the newest)"

python3 "$build/bin/operator-service/operator-service.py" --port 18080 --exit-with-parent \
  --files "$build/demo-game/files" --game-dir-data "$build/demo-game/data" \
  > "$world/operator-service.log" 2>&1 &
service=$!
launchers_ours=1
# Process ids of the launchers running from the launcher root.
launchers_running() { programs_below "$root" | awk '$2 ~ /\/kestrun$/ { print $1 }'; }
# The process id of the launcher a restart brings, once the bootstrapper has started it;
# empty when none comes. The bootstrapper may start it and end between two looks, so the
# launcher is looked for first and once more after the bootstrapper is seen gone (the EXIT
# trap would end a launcher that came after all).
restarted_launcher() {
  local pid="" waited
  for waited in $(seq 300); do
    pid="$(launchers_running | head -1)"
    [ -n "$pid" ] && break
    if ! programs_below "$root" | awk -v b="$root/launcher" '$2 == b { found = 1 } END { exit !found }'; then
      pid="$(launchers_running | head -1)"
      break
    fi
    sleep 0.2
  done
  echo "$pid"
}
end_launchers() {
  local pid
  for pid in $(launchers_running); do kill "$pid" 2>/dev/null || true; done
}
for _ in $(seq 50); do
  grep -q '^PORT' "$world/operator-service.log" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q '^PORT' "$world/operator-service.log" 2>/dev/null; then
  echo "the operator service did not start (is port 18080 taken?); see $world/operator-service.log" >&2
  exit 1
fi
echo "operator service: http://127.0.0.1:18080 (log: $world/operator-service.log)"
# The demo package comes at about 100 KB/s, so the download can be watched.
python3 - <<'PY'
import json, urllib.request
script = {"method": "GET", "path": "/files/game/Lumivale_100 full.7z", "rate": 100000}
request = urllib.request.Request("http://127.0.0.1:18080/__control/script", data=json.dumps(script).encode(),
                                 headers={"Content-Type": "application/json"})
urllib.request.urlopen(request, timeout=10).read()
PY
if [ "$offer_update" = 1 ]; then
  # Offered to the first check only: the restarted launcher (this build again, in the newer
  # version directory) is then told it is up to date.
  python3 - "$build/demo-game/launcher-update.json" <<'PY'
import json, sys, urllib.parse, urllib.request
with open(sys.argv[1], encoding="utf-8") as f:
    offer = json.loads(f.read().replace("${FILES}", "http://127.0.0.1:18080/files"))
offered = {"method": "POST", "path": "/v1/accessories/gameconfig/checklauncherpkgupdate", "times": 1,
           "json": {"code": 0, "info": "success", "data": offer, "request_id": "demo-launcher-update"}}
# The package (some MB) comes at about 1 MB/s, so the update at work can be watched.
paced = {"method": "GET", "path": urllib.parse.urlsplit(offer["extra"]["url"]).path, "rate": 1000000}
for script in (offered, paced):
    request = urllib.request.Request("http://127.0.0.1:18080/__control/script", data=json.dumps(script).encode(),
                                     headers={"Content-Type": "application/json"})
    urllib.request.urlopen(request, timeout=10).read()
print("the service offers the launcher update %s once" % offer["extra"]["url"].rsplit("/", 1)[-1])
PY
fi

# The stand-in game starts its child program, plays for a while and ends.
if [ -n "$shots" ]; then
  export GAME_STUB_STEPS_MAIN="${GAME_STUB_STEPS_MAIN:-spawn;sleep 5000;exit 0}"
else
  export GAME_STUB_STEPS_MAIN="${GAME_STUB_STEPS_MAIN:-spawn;sleep 20000;exit 0}"
  echo "the stand-in game has no window: it plays for 20 s, then the launcher comes back"
fi

# The installed bootstrapper starts kestrun and ends; this waits while kestrun runs.
start_installed_launcher() {
  "$root/launcher" ${args[@]+"${args[@]}"} || { echo "the installed bootstrapper failed ($?)" >&2; return 1; }
  local pid="" waited
  for waited in $(seq 100); do
    pid="$(launchers_running | head -1)"
    [ -n "$pid" ] && break
    sleep 0.2
  done
  if [ -z "$pid" ]; then
    echo "the installed bootstrapper started no launcher" >&2
    return 1
  fi
  echo "the installed bootstrapper started the launcher: process $pid ($(readlink "/proc/$pid/exe" 2>/dev/null))"
  if [ -n "${1:-}" ]; then
    sleep "$1"
    echo "it ran $1 s; ending it"
    end_launchers
  fi
  while :; do
    while kill -0 "$pid" 2>/dev/null; do sleep 0.5; done
    # A restart (a new language, a launcher update) goes through the bootstrapper, which
    # starts the newest kestrun a few seconds later: follow the new one.
    pid="$(restarted_launcher)"
    [ -n "$pid" ] || break
    echo "the launcher restarted through the bootstrapper: process $pid ($(readlink "/proc/$pid/exe" 2>/dev/null))"
  done
}
if [ "$installer" = 1 ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "the launcher shows warnings and errors here; Ctrl+C ends it"
    start_installed_launcher
    exit
  fi
  echo "no display: the installed launcher runs under Xvfb for 20 s (output: $world/launcher-output.log)"
  # The functions travel in the command's text.
  export root version
  export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
  unset QT_QUICK_BACKEND
  on_xvfb bash -c \
    "$(declare -f programs_below launchers_running restarted_launcher end_launchers start_installed_launcher); args=(\"\$@\"); start_installed_launcher 20" \
    run-installed ${args[@]+"${args[@]}"} \
    > "$world/launcher-output.log" 2>&1 || { cat "$world/launcher-output.log" >&2; exit 1; }
  grep -E '^(the installed|it ran)' "$world/launcher-output.log" || true
  exit 0
fi
if [ -n "$shots" ]; then
  # The pictures of an earlier run go; nothing else in the folder is touched.
  find "$shots" -maxdepth 1 -type f -name '[0-9][0-9]-*.png' -delete
  export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
  unset QT_QUICK_BACKEND
  # The launcher's own log goes to a file; the driver says what it sees and does.
  # With --offer-update the driver takes the update and presses OK; the launcher restarts
  # through the bootstrapper, and the restarted one is followed under the same display:
  # pictured after it has run for a while, then ended.
  drive_and_follow() {
    "$root/$version/demo-drive" --screenshots "$shots" "$@" || return
    [ "$offer_update" = 1 ] || return 0
    local pid
    pid="$(restarted_launcher)"
    if [ -z "$pid" ]; then
      echo "demo-drive: no launcher came back after the update's restart"
      return 1
    fi
    echo "demo-drive: the restarted launcher runs: process $pid ($(readlink "/proc/$pid/exe" 2>/dev/null))"
    sleep 12
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "demo-drive: the restarted launcher ended on its own"
      return 1
    fi
    local picture
    picture="$shots/$(printf '%02d' $(( $(find "$shots" -maxdepth 1 -name '[0-9][0-9]-*.png' | wc -l) + 1 )))-restarted-launcher.png"
    # The build's copy: the old version directory, with the driver in it, is gone by now.
    "$build/bin/demo-drive" --grab-screen "$picture" && echo "demo-drive: saved $picture"
    echo "demo-drive: the restarted launcher still runs after 12 s; ending it"
    end_launchers
  }
  export root version shots build offer_update
  # What the driver says is shown; all the output goes to the file.
  exec 3> >(tee "$world/launcher-output.log" | grep --line-buffered '^demo-drive:')
  shown=$!
  status=0
  on_xvfb bash -c \
    "$(declare -f programs_below launchers_running restarted_launcher end_launchers drive_and_follow); drive_and_follow \"\$@\"" \
    drive ${args[@]+"${args[@]}"} >&3 2>&3 || status=$?
  exec 3>&-
  wait "$shown" 2>/dev/null || true
  echo "launcher output: $world/launcher-output.log"
  echo "screenshots of the main road: $shots"
  ls -1 "$shots"
  exit $status
fi
echo "the launcher shows warnings and errors here; Ctrl+C ends it"
start_installed_launcher
