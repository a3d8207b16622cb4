#!/usr/bin/env bash
# Builds the library and the command-line host, then converts the sample
# document: imports it and prints the text that was read, round-trips it into
# a new package, imports that package again and checks that it reads back as
# the same text.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh $(cat scripts/build-deps.txt)
mkdir -p build
if ! cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF \
     -DQZ_BENCH=OFF >build/configure-release.log 2>&1; then
  cat build/configure-release.log
  echo "configuring failed (log: build/configure-release.log)" >&2
  exit 1
fi
cmake --build build/release --target qzdocx qzdocx_shared
tool=./build/release/qzdocx
sample=samples/sample.docx
out=build/release/sample
"$tool" --version
"$tool" import "$sample" "$out.qzh"
echo "== text read from $sample"
"$tool" text "$out.qzh" | tee "$out.txt"
"$tool" roundtrip "$sample" "$out.docx"
echo "== round trip: $out.docx ($(stat -c %s "$out.docx") bytes)"
"$tool" import "$out.docx" "$out-again.qzh"
"$tool" text "$out-again.qzh" >"$out-again.txt"
if cmp -s "$out.txt" "$out-again.txt"; then
  echo "its text reads back unchanged"
else
  echo "its text reads back differently:" >&2
  diff "$out.txt" "$out-again.txt" >&2 || true
  exit 1
fi
