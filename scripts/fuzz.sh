#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (seconds as the first argument), after replaying its regression inputs.
# The stage as a whole stays within QZ_FUZZ_TOTAL seconds (default 900): when
# the targets would take longer, each gets an equal share (at least 15 s).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
if ! ls fuzz/*.cpp >/dev/null 2>&1; then echo "no fuzz targets"; exit 0; fi
total=${QZ_FUZZ_TOTAL:-900}
count=$(ls fuzz/*.cpp | wc -l)
if [ $((secs * count)) -gt "$total" ]; then
  secs=$((total / count))
  [ "$secs" -lt 15 ] && secs=15
fi
echo "fuzzing $count targets for ${secs}s each"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQZ_FUZZ=ON -DQZ_TESTS=OFF -DQZ_BENCH=OFF -DQZ_WERROR=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for src in fuzz/*.cpp; do
  n=$(basename "$src" .cpp)
  bin=build/fuzz/fuzz/fuzz_$n
  seeds=fuzz/corpus/$n
  regs=fuzz/regressions/$n
  mkdir -p "$seeds"
  if [ -d "$regs" ] && [ -n "$(ls -A "$regs")" ]; then
    echo "-- $n: regression inputs"
    "$bin" -runs=0 "$regs"/*
  fi
  work=build/fuzz/work/$n
  mkdir -p "$work" build/fuzz/artifacts/$n
  echo "-- $n: ${secs}s"
  extra=()
  [ -f fuzz/$n.dict ] && extra+=(-dict=fuzz/$n.dict)
  "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix=build/fuzz/artifacts/$n/ "${extra[@]}" "$work" "$seeds" 2>&1 | tail -n 15
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then echo "fuzz target $n found a failure"; exit 1; fi
done
