// Cost of the name lookups on the importer's hot path and of a few common
// attribute-value readers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

// Times four lookup and parsing functions on fixed inputs, a single call per iteration. Each
// result goes through DoNotOptimize, without which the compiler could drop a call whose value is
// unused.
void BM_FindElementIndex(benchmark::State& state) {
  std::vector<std::u16string> keys(ElementNameTable, ElementNameTable + kElementNameCount);
  // One key meant to be absent, so that each pass over the table also times a failed lookup.
  keys.push_back(u"notAnElementName");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindElementIndex(keys[i]));
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_FindElementIndex);

void BM_ElementTokenOf(benchmark::State& state) {
  const std::u16string uri = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  for (auto _ : state) benchmark::DoNotOptimize(ElementTokenOf(uri, u"rPr"));
}
BENCHMARK(BM_ElementTokenOf);

void BM_ParseTwipsMeasure(benchmark::State& state) {
  // Taken in turn, so the reported time is a mean over a bare number, two values with units and
  // one malformed value.
  const std::u16string values[] = {u"1440", u"2.54cm", u"12pt", u"bogus"};
  std::uint32_t out = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseTwipsMeasure(values[i], out));
    i = (i + 1) % 4;
  }
}
BENCHMARK(BM_ParseTwipsMeasure);

void BM_ParseHexColorOrAuto(benchmark::State& state) {
  COLORREF out = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ParseHexColorOrAuto(u"1F3864", out));
}
BENCHMARK(BM_ParseHexColorOrAuto);

}  // namespace

BENCHMARK_MAIN();
