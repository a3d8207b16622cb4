#!/usr/bin/env bash
# Builds the library and the command-line host, then runs a conversion.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh $(cat scripts/build-deps.txt)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_BENCH=OFF >/dev/null
cmake --build build/release --target qzdocx qzdocx_shared
./build/release/qzdocx info
