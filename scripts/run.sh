#!/usr/bin/env bash
# Builds the launcher and runs it the way it is installed: kestrun in a version
# directory of a launcher root, with its own data directory and machine state below
# ./run (kept between runs), against the stand-in operator service on 127.0.0.1:18080
# (the address of the built-in configuration). Ctrl+C ends it. Without a display it
# runs under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
world="${RUN_DIR:-$here/run}"

bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

version="$(cat "$build/version.txt" 2>/dev/null || echo 1.2.5)"
root="$world/root"
mkdir -p "$root/$version" "$world/data" "$world/sysroot"
cp -a "$build/bin/." "$root/$version/"

export KESTRUN_SYSROOT="$world/sysroot"
export XDG_DATA_HOME="$world/data"
echo "launcher root: $root"
echo "data directory: $XDG_DATA_HOME"

python3 "$build/bin/operator-service/operator-service.py" --port 18080 --exit-with-parent \
  > "$world/operator-service.log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q '^PORT' "$world/operator-service.log" 2>/dev/null && break
  sleep 0.1
done
echo "operator service: http://127.0.0.1:18080 (log: $world/operator-service.log)"

run() { "$root/$version/kestrun" "$@"; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under Xvfb"
  xvfb-run -a -s "-screen 0 1280x800x24" "$root/$version/kestrun" "$@"
else
  run "$@"
fi
