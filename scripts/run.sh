#!/usr/bin/env bash
# Builds the launcher and runs it the way it is installed: kestrun in a version
# directory of a launcher root, with its own data directory and machine state below
# ./run (kept between runs), against the stand-in operator service on 127.0.0.1:18080
# (the address of the built-in configuration), which offers the demo game package.
#
#   scripts/run.sh                      the window; press "Download Now", then "Start Game"
#   scripts/run.sh --fresh              the same, from a world with nothing installed
#   scripts/run.sh --screenshots DIR    no person needed: a driver presses the buttons under
#                                       Xvfb and saves a screenshot of every stage in DIR
#
# Without a display the run goes the --screenshots way (into ./run/screenshots). The
# stand-in game has no window: it plays for a few seconds and ends, and the launcher's
# window comes back. Ctrl+C ends the launcher.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
world="${RUN_DIR:-$here/run}"

shots=""
fresh=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshots) shots="${2:?--screenshots needs a directory}"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ -z "$shots" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shots="$world/screenshots"
  echo "no display: the main road runs under Xvfb and is pictured in $shots"
fi
if [ -n "$shots" ]; then
  # The pictured road starts with nothing installed, in a world of its own.
  mkdir -p "$shots"
  shots="$(cd "$shots" && pwd)"
  world="$world/screenshot-world"
  fresh=1
fi

bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

if [ "$fresh" = 1 ]; then
  rm -rf "$world"
fi
version="$(cat "$build/version.txt" 2>/dev/null || echo 1.2.5)"
root="$world/root"
mkdir -p "$root/$version" "$world/data" "$world/sysroot"
cp -a "$build/bin/." "$root/$version/"

export KESTRUN_SYSROOT="$world/sysroot"
export XDG_DATA_HOME="$world/data"
echo "launcher root: $root"
echo "data directory: $XDG_DATA_HOME"

python3 "$build/bin/operator-service/operator-service.py" --port 18080 --exit-with-parent \
  --files "$build/demo-game/files" --game-dir-data "$build/demo-game/data" \
  > "$world/operator-service.log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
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

# The stand-in game starts its child program, plays for a while and ends.
if [ -n "$shots" ]; then
  export GAME_STUB_STEPS_MAIN="${GAME_STUB_STEPS_MAIN:-spawn;sleep 5000;exit 0}"
else
  export GAME_STUB_STEPS_MAIN="${GAME_STUB_STEPS_MAIN:-spawn;sleep 20000;exit 0}"
  echo "the stand-in game has no window: it plays for 20 s, then the launcher comes back"
fi

if [ -n "$shots" ]; then
  export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
  unset QT_QUICK_BACKEND
  # The launcher's own log goes to a file; the driver says what it sees and does.
  set +o pipefail
  xvfb-run -a -s "-screen 0 1280x800x24" "$root/$version/demo-drive" --screenshots "$shots" \
    ${args[@]+"${args[@]}"} 2>&1 | tee "$world/launcher-output.log" | grep --line-buffered '^demo-drive:'
  status=${PIPESTATUS[0]}
  set -o pipefail
  echo "launcher output: $world/launcher-output.log"
  echo "screenshots of the main road: $shots"
  ls -1 "$shots"
  exit $status
fi
"$root/$version/kestrun" ${args[@]+"${args[@]}"}
