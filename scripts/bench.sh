#!/usr/bin/env bash
# Builds the conversion table benchmark with optimisation in build/bench and
# prints the import and export throughput and peak memory table.  Arguments
# go to the program: [package.docx whose body is repeated] [largest size in MB].
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target bench_conversion_table
exec build/bench/bench/bench_conversion_table "$@"
