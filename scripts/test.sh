#!/usr/bin/env bash
# Builds everything and runs every test, headless.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
jobs="${JOBS:-$(nproc)}"

bash "$here/scripts/setup.sh"
# A build directory configured before (by hand, perhaps with CMake's default generator)
# keeps its generator: CMake refuses another one there.
generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] && generator=()
cmake -S "$here" -B "$build" ${generator[@]+"${generator[@]}"} -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
# One line per test while they run; at the end, what the failed ones said about their
# failures (their passing functions' debug lines are left out). A failed test's record keeps
# the end of its output, where a crash or a time-out shows.
status=0
ctest --test-dir "$build" -j "$jobs" --timeout 300 \
  --test-output-size-failed 4000000 --test-output-truncation head || status=$?
if [ "$status" -ne 0 ]; then
  python3 "$here/scripts/test-failures.py" "$build"
fi
exit "$status"
