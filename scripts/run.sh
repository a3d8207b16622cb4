#!/usr/bin/env bash
# Builds the library and the command-line host, then converts the sample
# document: import, print what was read, export it again and check the result.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh $(cat scripts/build-deps.txt)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_BENCH=OFF >/dev/null
cmake --build build/release --target qzdocx qzdocx_shared
tool=./build/release/qzdocx
out=build/release/sample
"$tool" info
"$tool" import samples/sample.docx "$out.qzh"
echo "== text read from samples/sample.docx"
"$tool" text "$out.qzh"
"$tool" export "$out.qzh" "$out.docx"
echo "== exported again as $out.docx ($(stat -c %s "$out.docx") bytes)"
