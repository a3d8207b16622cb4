// Writing long stories as host text blocks: the cut search, the splits and
// the block assembly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "hostdoc/ftxtb.h"
#include "hostdoc/subdoc.h"

namespace {

SD_CHAR_FORMAT Format(SHORT height) {
  SD_CHAR_FORMAT f{};
  PutLE16(f.data(), static_cast<WORD>(height));
  PutLE16(f.data() + 8, 400);
  return f;
}

// A story of `paragraphs` paragraphs of `length` characters, two character
// formats alternating every paragraph.
std::unique_ptr<CSubDoc> BuildStory(CSubDocOwner& owner, int paragraphs, int length) {
  auto doc = std::make_unique<CSubDoc>(&owner);
  const SD_CHAR_FORMAT formats[2] = {Format(-240), Format(-280)};
  SD_PARA_FORMAT pf{};
  PutLE16(pf.data() + 12, 100);
  const std::u16string text(static_cast<std::size_t>(length), u'x');
  for (int i = 0; i < paragraphs; ++i) {
    doc->AppendText(text);
    doc->AppendText(u"\n");
    doc->AddRun(MakeDefaultRun(doc->FindOrAddCharFormat(formats[i % 2], false)));
    doc->AddParagraph(SD_PARAGRAPH{}, pf);
  }
  doc->CloseStory();
  return doc;
}

void BM_WriteTextBlocks(benchmark::State& state) {
  const int paragraphs = static_cast<int>(state.range(0));
  std::size_t blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CSubDocOwner owner;
    auto doc = BuildStory(owner, paragraphs, 199);
    BlockList list;
    state.ResumeTiming();
    doc->WriteTextBlocks(list);
    blocks = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.SetItemsProcessed(state.iterations() * paragraphs * 200);
}
// Up to 20 million characters: the cost per character stays flat as the
// story grows when each cut costs only what it takes off.
BENCHMARK(BM_WriteTextBlocks)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildStory(benchmark::State& state) {
  for (auto _ : state) {
    CSubDocOwner owner;
    auto doc = BuildStory(owner, static_cast<int>(state.range(0)), 199);
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildStory)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
