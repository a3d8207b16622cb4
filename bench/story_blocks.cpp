// Writing long stories as host text blocks: the cut search, the splits and
// the block assembly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// A story of one-row tables: every `paragraphs` paragraphs are the cells of
// rows of three, each row its own table record with its cell format.
std::unique_ptr<CSubDoc> BuildTableStory(CSubDocOwner& owner, int paragraphs, int length) {
  auto doc = BuildStory(owner, paragraphs, length);
  CHostTableList& tables = doc->Tables();
  for (int f = 0; f < 8; ++f) {
    HB_CELL_FORMAT_FULL cf{};
    cf.base.wBorderLeft = static_cast<WORD>(f);
    tables.cellFormats.push_back(cf);
  }
  const std::vector<SD_PARAGRAPH>& paras = doc->Paragraphs();
  const DWORD perRow = 3;
  // Leave the first paragraph and the closing one out of the tables.
  for (std::size_t p = 1; p + perRow < paras.size(); p += perRow) {
    const DWORD first = static_cast<DWORD>(tables.cells.size());
    for (DWORD c = 0; c < perRow; ++c) {
      const SD_PARAGRAPH& para = paras[p + c];
      tables.cells.push_back({para.start, para.end, c * 1000, 1000,
                              static_cast<WORD>(1 + (p + c) % 8), 0, 0});
    }
    tables.tables.push_back({1, perRow, first, first + perRow, 0});
  }
  return doc;
}

void BM_WriteTableBlocks(benchmark::State& state) {
  const int paragraphs = static_cast<int>(state.range(0));
  std::size_t blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CSubDocOwner owner;
    auto doc = BuildTableStory(owner, paragraphs, 59);
    BlockList list;
    state.ResumeTiming();
    doc->WriteTextBlocks(list);
    blocks = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.SetItemsProcessed(state.iterations() * paragraphs * 60);
}
// Up to 300000 cells; as above, the cost per character stays flat.
BENCHMARK(BM_WriteTableBlocks)->Arg(3000)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

// A header story of `fields` page-number fields, each after four characters
// of text, in paragraphs of a hundred, longer than one block.
std::unique_ptr<CSubDoc> BuildFieldStory(CSubDocOwner& owner, int fields) {
  auto doc = std::make_unique<CSubDoc>(&owner);
  const WORD format = static_cast<WORD>(doc->FindOrAddCharFormat(Format(-240), false));
  SD_PARA_FORMAT pf{};
  PutLE16(pf.data() + 12, 100);
  for (int i = 1; i <= fields; ++i) {
    doc->AppendText(u"xxxx");
    doc->AddRun(MakeDefaultRun(format));
    SD_RUN field = MakeDefaultRun(format);
    field.SetFieldId(static_cast<WORD>(i));
    field.attrs[SD_RUN::kFieldKind] = 3;
    doc->AddRun(field);
    HB_FIELD_INFO info;
    info.id = static_cast<DWORD>(i);
    info.kind = 3;
    doc->FindOrAddField(info);
    if (i % 100 == 0) {
      doc->AppendText(u"\n");
      doc->AddRun(MakeDefaultRun(format));
      doc->AddParagraph(SD_PARAGRAPH{}, pf);
    }
  }
  doc->CloseStory();
  return doc;
}

void BM_CutFieldStory(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CSubDocOwner owner;
    auto doc = BuildFieldStory(owner, fields);
    state.ResumeTiming();
    doc->CutToOneBlock();
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetItemsProcessed(state.iterations() * fields);
}
// 20000 to 60000 fields, cut to the 16000 or so that one block holds: ordering
// the field records costs in proportion to them, not to their square.
BENCHMARK(BM_CutFieldStory)->Arg(20000)->Arg(40000)->Arg(60000)->Unit(benchmark::kMillisecond);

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
