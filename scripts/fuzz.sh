#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and the address and
# undefined-behaviour sanitizers, in a build directory of their own, and runs them.
#
#   scripts/fuzz.sh                  every target for 60 seconds, four at a time
#   scripts/fuzz.sh TARGET [SECONDS] one target (e.g. fuzz-config-document)
#   scripts/fuzz.sh replay           every target once over its corpus and findings
#   scripts/fuzz.sh replay TARGET INPUT...
#                                    one target once over the given inputs (a finding)
#
# New inputs a run finds go to build-fuzz/corpus/<target> (the tree's corpus is only
# read); a crash leaves its input in build-fuzz/findings/<target>.
#
# Fuzzing records where each allocation came from with the sanitizer's fast unwinder (a
# run tries many times more inputs); a replay uses the slow, exact one, so the report of a
# finding shows whole stacks.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
jobs="${JOBS:-4}"
target="${1:-all}"
seconds="${2:-60}"

# clang and its runtime libraries (libFuzzer comes with Debian 12's compiler-rt package).
bash "$here/scripts/install-packages.sh" clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUN_FUZZ=ON
cmake --build "$build" -j "$jobs" --target fuzz-targets

export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/fuzz/lsan-suppressions.txt}"
fast_unwind="detect_leaks=1:fast_unwind_on_malloc=1:malloc_context_size=30"
slow_unwind="detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=64"
targets=()
for t in "$here"/tests/fuzz/fuzz-*.cpp; do
  targets+=("$(basename "$t" .cpp)")
done

if [ "$target" = replay ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-$slow_unwind}"
  if [ $# -ge 3 ]; then
    # One target over the inputs given, once each.
    exec "$build/tests/fuzz/$2" -runs=0 "${@:3}"
  fi
  ctest --test-dir "$build" -R '^fuzz-' --output-on-failure -j "$jobs"
  exit
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-$fast_unwind}"

run_one() {
  local name="$1"
  local corpus="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  "$build/tests/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
    -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "$here/tests/fuzz/corpus/$name" >"$build/findings/$name.log" 2>&1
}

if [ "$target" != all ]; then
  run_one "$target"
  exit
fi

status=0
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for name in "${targets[@]}"; do
  echo "$name: $(ls "$build/findings/$name" | wc -l) finding(s), log $build/findings/$name.log"
done
exit $status
