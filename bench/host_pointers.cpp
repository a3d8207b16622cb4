// Cost of the host-pointer checks (each one reads the process's memory map)
// and of the code-page conversions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "runtime/memory.h"

namespace {

// Comparing 64 bytes with 1 MiB shows how far the cost depends on the length of the range.
void BM_IsBadReadRange(benchmark::State& state) {
  std::vector<char> block(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(IsBadReadRange(block.data(), block.size()));
}
BENCHMARK(BM_IsBadReadRange)->Arg(64)->Arg(1 << 20);

// The argument counts UTF-16 units of two bytes each, hence the factor 2: 65536 units are 131072
// bytes per pass.
void BM_SafeWcsLen(benchmark::State& state) {
  const std::u16string text(static_cast<std::size_t>(state.range(0)), u'x');
  for (auto _ : state) benchmark::DoNotOptimize(SafeWcsLen(text.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_SafeWcsLen)->Arg(32)->Arg(1 << 16);

// Whole copies of a 21-byte phrase with sequences of one to four bytes are appended, so none is
// cut: 3121 copies make 65541 bytes.
void BM_Utf8ToUtf16(benchmark::State& state) {
  std::string text;
  while (text.size() < (1u << 16)) text += "Mixed text \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";
  for (auto _ : state) benchmark::DoNotOptimize(plat::Utf8ToUtf16(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf16);

// Byte 0xE8 lies outside ASCII and maps to a different letter in each of the two pages.
void BM_CodePageToWide(benchmark::State& state) {
  const std::string text(1 << 16, '\xE8');
  const UINT cp = static_cast<UINT>(state.range(0));
  std::u16string out;
  for (auto _ : state) benchmark::DoNotOptimize(plat::MultiByteToWide(cp, text, out));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodePageToWide)->Arg(1252)->Arg(1250);

}  // namespace

BENCHMARK_MAIN();
