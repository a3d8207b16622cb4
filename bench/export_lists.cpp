// Exporting paragraphs whose bullets all differ (QZ_Export to memory): each
// paragraph's list level matches no earlier one, so the list resolution
// makes a definition per paragraph.  Its searches go through indexes, so
// the time per paragraph stays the same as their number grows; the
// complexity line reports the fit.  A list of numbered paragraphs on
// changing levels is measured beside it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/qzdocx.h"
#include "support/host_block_builder.h"

namespace {

constexpr std::size_t kParagraphsPerBlock = 10000;

HB_PARA_FORMAT_FULL PlainFormat() {
  HB_PARA_FORMAT_FULL f{};
  f.base.wLineSpacing = 100;
  f.base.wBorderFlags = 0x220;
  for (auto& tab : f.base.aTabs) tab = HB_TAB_STOP{1, hb::kTabStopEnd};
  f.ext.wListKind = 1;
  f.ext.crBorder = hb::kColorAuto;
  f.ext.crShading = hb::kColorNoBack;
  return f;
}

// The i-th distinct bullet: a character of a plain font named in the
// block's names, with one of two sizes.
char16_t BulletChar(std::size_t i) {
  std::size_t c = 0x100 + i / 2;
  if (c >= 0xD800) c += 0x800;  // no surrogates
  return static_cast<char16_t>(c);
}

// `count` one-letter paragraphs; format(i) gives paragraph i's list format.
template <class Format>
std::vector<BYTE> MakeDocument(std::size_t count, Format format) {
  testhb::TestDocument d;
  for (std::size_t first = 0; first < count; first += kParagraphsPerBlock) {
    const std::size_t n = std::min(kParagraphsPerBlock, count - first);
    testhb::TestTextBlock b;
    for (std::size_t i = 0; i < n; ++i) {
      const WORD start = static_cast<WORD>(b.text.size() + 1);
      b.text += u'x';
      b.text += hb::kChParagraph;
      b.paragraphs.push_back(HB_PARAGRAPH{static_cast<WORD>(i + 1), start, static_cast<WORD>(start + 1)});
      const HB_PARA_FORMAT_FULL f = format(first + i);
      b.paraFormats.push_back(f.base);
      b.paraFormatExts.push_back(f.ext);
    }
    const HB_PARA_FORMAT_FULL plain = PlainFormat();
    b.paraFormats.push_back(plain.base);
    b.paraFormatExts.push_back(plain.ext);
    const WORD end = static_cast<WORD>(b.text.size() + 1);
    b.paragraphs.push_back(HB_PARAGRAPH{static_cast<WORD>(n + 1), end, end});
    b.names = std::vector<std::u16string>{u"Arial"};
    d.blocks.push_back(std::move(b));
  }
  return testhb::BuildDocument(d).bytes;
}

void ExportEach(benchmark::State& state, const std::vector<BYTE>& host) {
  QZ_HGLOBAL handle = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, host.size());
  std::memcpy(QZ_GlobalLock(handle), host.data(), host.size());
  QZ_GlobalUnlock(handle);
  for (auto _ : state) {
    QZ_HGLOBAL out = nullptr;
    std::uint32_t size = 0;
    if (QZ_Export(handle, QZ_INVALID_HANDLE, &out, nullptr, &size) != 0) {
      state.SkipWithError("export failed");
      break;
    }
    QZ_GlobalFree(out);
  }
  QZ_GlobalFree(handle);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ExportDistinctBullets(benchmark::State& state) {
  const std::vector<BYTE> host =
      MakeDocument(static_cast<std::size_t>(state.range(0)), [](std::size_t i) {
        HB_PARA_FORMAT_FULL f = PlainFormat();
        f.ext.wListKind = 2;
        f.ext.wLevel = static_cast<WORD>(1 + i % 3);
        f.ext.bSeparator = 9;
        f.ext.wBulletChar = BulletChar(i);
        f.ext.wBulletFont = 1;
        f.ext.sBulletSize = i % 2 == 0 ? 200 : 240;
        return f;
      });
  ExportEach(state, host);
}
BENCHMARK(BM_ExportDistinctBullets)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Numbered paragraphs going down and up three levels, a restart every 50.
void BM_ExportNumberedLevels(benchmark::State& state) {
  const std::vector<BYTE> host =
      MakeDocument(static_cast<std::size_t>(state.range(0)), [](std::size_t i) {
        HB_PARA_FORMAT_FULL f = PlainFormat();
        f.ext.wListKind = static_cast<WORD>(3 + i % 3);
        f.ext.wLevel = static_cast<WORD>(1 + i % 3);
        f.ext.bSeparator = 9;
        f.ext.wNumber = 1;
        f.ext.wListFlags = static_cast<WORD>(i % 50 == 0 ? 0x5 : 0x6);
        f.ext.wSuffixChar = u'.';
        return f;
      });
  ExportEach(state, host);
}
BENCHMARK(BM_ExportNumberedLevels)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
