// Exporting a large host document (QZ_Export to memory: reading the block,
// building the part trees, serialising and deflating them, writing the
// archive) against two floors measured in the same run: serialising the
// same part trees (rebuilt from the exported bytes, outside the timing) and
// deflating them into an archive; and deflating the part bytes alone.
//
//   bench_export_large --write-host-block FILE
// writes the generated host block to FILE instead (scripts/snapshot.py
// compares its export across changes).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/host_block_builder.h"
#include "include/qzdocx.h"
#include "package/zip.h"
#include "xml/dom.h"

namespace {

// About 40 blocks of 15000 characters: paragraphs of random words in runs of
// alternating formats.
std::vector<BYTE> MakeLargeDocument() {
  // The fixed seed and plain remainders, in place of library distributions, give the same text on
  // every run and standard library, so exports of the block can be compared.
  std::mt19937 gen(7);
  testhb::TestDocument d;
  for (int b = 0; b < 40; ++b) {
    testhb::TestTextBlock block;
    std::u16string& t = block.text;
    // The length is tested between paragraphs, so a block ends with a whole one. A paragraph has
    // at most 37 words of 10 letters and a separator, plus the newline: 408 characters. The text
    // therefore stays at or below 14999 + 408 = 15407, which fits a WORD.
    while (t.size() < 15000) {
      const int words = 8 + static_cast<int>(gen() % 30);
      for (int w = 0; w < words; ++w) {
        const int letters = 2 + static_cast<int>(gen() % 9);
        for (int i = 0; i < letters; ++i) t.push_back(static_cast<char16_t>(u'a' + gen() % 26));
        // A tab follows every seventh word, at w = 6, 13, 20 and so on.
        t.push_back(w % 7 == 6 ? u'\t' : u' ');
      }
      t.push_back(u'\n');
    }
    HB_CHAR_FORMAT normal{};
    normal.sHeight = -240;
    normal.sWeight = 400;
    HB_CHAR_FORMAT bold = normal;
    bold.sWeight = 700;
    // Runs name these formats counting from 1: 1 is normal, 2 is bold.
    block.charFormats = {normal, bold};
    HB_PARA_FORMAT para{};
    para.wLineSpacing = 100;
    para.wBorderFlags = 0x220;
    // Every slot gets the end marker, since a zeroed slot would not carry it.
    for (auto& tab : para.aTabs) tab = HB_TAB_STOP{1, hb::kTabStopEnd};
    block.paraFormats = {para};
    HB_PARA_FORMAT_EXT paraExt{};
    paraExt.wListKind = 1;
    paraExt.crBorder = hb::kColorAuto;
    paraExt.crShading = hb::kColorNoBack;
    block.paraFormatExts = {paraExt};
    const WORD n = static_cast<WORD>(t.size());
    // Runs start at 1 and follow each other without gaps, 50 characters each.
    for (WORD start = 1; start <= n; start = static_cast<WORD>(start + 50)) {
      HB_CHAR_RUN r{};
      // Start 1 gives 1 / 50 = 0 and format 1, start 51 gives format 2, start 101 format 1 again.
      r.wFormat = static_cast<WORD>(1 + (start / 50) % 2);
      r.wStart = start;
      // The last run is cut to the text: with n = 15020 it starts at 15001 and is 20 long.
      r.wLength = static_cast<WORD>(std::min<int>(50, n - start + 1));
      r.crText = hb::kColorAuto;
      r.crShading = hb::kColorNoBack;
      block.runs.push_back(r);
    }
    d.blocks.push_back(block);
  }
  // One paragraph style in the text's normal format, as documents have, so
  // that runs are written as their differences from it.
  std::vector<BYTE> style(274 + 14, 0);
  // The record begins with its own length, 274 + 14 = 288 bytes. Fields not stored below stay zero
  // from the vector's fill.
  hb::StoreU32(style.data(), static_cast<DWORD>(style.size()));
  hb::StoreU16(style.data() + 4, 1);
  // These values repeat normal and para above; change them together, or the runs will differ from
  // the style.
  HB_CHAR_FORMAT_FULL cf{};
  cf.sHeight = -240;
  cf.sWeight = 400;
  std::memcpy(style.data() + 10, &cf, sizeof cf);
  hb::StoreU32(style.data() + 142, hb::kColorAuto);
  hb::StoreU32(style.data() + 146, hb::kColorNoBack);
  HB_PARA_FORMAT_FULL pf{};
  pf.base.wLineSpacing = 100;
  pf.base.wBorderFlags = 0x220;
  for (auto& tab : pf.base.aTabs) tab = HB_TAB_STOP{1, hb::kTabStopEnd};
  pf.ext.wListKind = 1;
  pf.ext.crBorder = hb::kColorAuto;
  pf.ext.crShading = hb::kColorNoBack;
  std::memcpy(style.data() + 150, &pf, sizeof pf);
  // The name takes 14 bytes: six UTF-16 units and a terminating zero. The loop below writes only
  // the six, the zero is already there.
  hb::StoreU16(style.data() + 246, 14);
  const char16_t name[] = u"Normal";
  for (int i = 0; i < 6; ++i) hb::StoreU16(style.data() + 274 + 2 * i, name[i]);
  d.docData.styles.push_back(style);
  return testhb::BuildDocument(d).bytes;
}

// Rebuilds a DOM document from the XML the exporter wrote (elements,
// attributes, text and the five entities; nothing else occurs there).
std::u16string Utf16(const std::string& s) {
  // The first byte gives the sequence length and its top bits, each further byte adds six. E2 82
  // AC starts as 2, becomes 0x82, then 0x20AC. A sequence cut off by the end of the string stops
  // there.
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    int n = 1;
    if (c >= 0xF0) { cp = c & 0x07; n = 4; }
    else if (c >= 0xE0) { cp = c & 0x0F; n = 3; }
    else if (c >= 0xC0) { cp = c & 0x1F; n = 2; }
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += n;
    // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, giving
    // D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Works on the UTF-8 bytes before conversion, which is possible because '&' and ';' never occur
// inside a multibyte sequence. A single pass keeps escaped text intact: "&amp;lt;" gives "&lt;",
// not "<".
std::u16string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    const std::size_t e = s.find(';', i);
    const std::string name = s.substr(i + 1, e - i - 1);
    // The apostrophe is the fallback for a name that is none of the other four.
    out.push_back(name == "lt" ? '<' : name == "gt" ? '>' : name == "amp" ? '&'
                  : name == "quot" ? '"' : '\'');
    i = e;
  }
  return Utf16(out);
}

std::unique_ptr<DomDocument> Rebuild(const std::string& xml) {
  auto doc = std::make_unique<DomDocument>();
  doc->AddXmlDeclaration();
  std::vector<DomElement*> stack;
  // Namespace bindings in force, one map per open element above an empty base, so scopes is always
  // one longer than stack. Both must be pushed and popped together.
  std::vector<std::map<std::u16string, std::u16string>> scopes(1);
  // Scanning starts behind the XML declaration, which the document has already been given.
  std::size_t i = xml.find("?>");
  i = i == std::string::npos ? 0 : i + 2;
  while (i < xml.size()) {
    const std::size_t lt = xml.find('<', i);
    if (lt == std::string::npos) break;
    if (lt > i && !stack.empty()) {
      const std::string text = xml.substr(i, lt - i);
      stack.back()->AppendText(Unescape(text));  // indentation included
    }
    // The first '>' ends the tag, so attribute values must hold that character escaped.
    const std::size_t gt = xml.find('>', lt);
    std::string tag = xml.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    // The closing name is not compared; the tag closes the innermost open element, which relies on
    // well-formed input.
    if (tag[0] == '/') {
      stack.pop_back();
      scopes.pop_back();
      continue;
    }
    const bool empty = tag.back() == '/';
    if (empty) tag.pop_back();
    const std::size_t sp = tag.find(' ');
    const std::u16string qName = Utf16(tag.substr(0, sp));
    std::vector<std::pair<std::u16string, std::u16string>> attrs;
    // A copy, so that declarations on this element reach its descendants but not its siblings.
    std::map<std::u16string, std::u16string> scope = scopes.back();
    // Here a stands on the space before a name. For w:t xml:space="preserve" it is 3, the equals
    // sign is at 13, the quotes at 14 and 23, and a = 24 ends the loop. A tag without a space
    // skips the loop.
    for (std::size_t a = sp; a != std::string::npos && a < tag.size();) {
      const std::size_t eq = tag.find('=', a);
      if (eq == std::string::npos) break;
      const std::size_t q1 = tag.find('"', eq);
      const std::size_t q2 = tag.find('"', q1 + 1);
      const std::u16string name = Utf16(tag.substr(a + 1, eq - a - 1));
      const std::u16string value = Unescape(tag.substr(q1 + 1, q2 - q1 - 1));
      if (name == u"xmlns") scope[u""] = value;
      else if (name.rfind(u"xmlns:", 0) == 0) scope[name.substr(6)] = value;
      // Declarations are kept as attributes too, so that saving the tree writes them again.
      attrs.emplace_back(name, value);
      a = q2 + 1;
    }
    const std::size_t colon = qName.find(u':');
    const std::u16string prefix = colon == std::u16string::npos ? u"" : qName.substr(0, colon);
    // Looked up only after all attributes are read, because an element may declare its own prefix.
    // An undeclared prefix gives an empty namespace.
    auto e = std::make_unique<DomElement>(qName, scope[prefix]);
    for (auto& [n, v] : attrs) e->SetAttribute(n, v);
    DomElement* placed = stack.empty() ? doc->SetRoot(std::move(e))
                                       : stack.back()->AppendChild(std::move(e));
    // A self-closed element has no closing tag to pop it, so it must not be pushed.
    if (!empty) {
      stack.push_back(placed);
      scopes.push_back(scope);
    }
  }
  return doc;
}

// Holds the input and results of one untimed export, shared by all three benchmarks: the block for
// the export, the trees and the part bytes for the two floors.
struct Fixture {
  std::vector<BYTE> host;
  QZ_HGLOBAL handle = nullptr;
  std::map<std::string, std::string> parts;
  std::map<std::string, std::unique_ptr<DomDocument>> trees;
  // Parts whose rebuilt tree does not save to the exported bytes; 0 means the floor serialises
  // exactly what the export wrote.
  int mismatches = 0;
  Fixture() {
    host = MakeLargeDocument();
    handle = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, host.size());
    std::memcpy(QZ_GlobalLock(handle), host.data(), host.size());
    QZ_GlobalUnlock(handle);
    QZ_HGLOBAL out = nullptr;
    std::uint32_t size = 0;
    if (QZ_Export(handle, QZ_INVALID_HANDLE, &out, nullptr, &size) != 0) std::abort();
    std::vector<std::uint8_t> archive(size);
    std::memcpy(archive.data(), QZ_GlobalLock(out), size);
    QZ_GlobalUnlock(out);
    QZ_GlobalFree(out);
    ZipPackage zip;
    if (!zip.Open(archive.data(), archive.size())) std::abort();
    for (const auto& [name, part] : zip.Entries()) {
      std::vector<std::uint8_t> data;
      part.ExtractData(data);
      parts[name] = std::string(data.begin(), data.end());
      // Every entry goes through the XML scan, so the generated document must export to XML parts
      // only.
      trees[name] = Rebuild(parts[name]);
      std::string again;
      trees[name]->Save(again);
      if (again != parts[name]) ++mismatches;  // the floor would not be the same work
    }
  }
};

// Built on the first call, which each benchmark makes before its timed loop. Writing the host
// block to a file never builds it.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_ExportLargeDocument(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t bytes = 0;
  for (auto _ : state) {
    QZ_HGLOBAL out = nullptr;
    std::uint32_t size = 0;
    if (QZ_Export(f.handle, QZ_INVALID_HANDLE, &out, nullptr, &size) != 0) {
      state.SkipWithError("export failed");
      // The library needs the loop left after an error is reported.
      break;
    }
    bytes = size;
    // Freed inside the timed loop, as in both floors, so the release weighs on each alike.
    QZ_GlobalFree(out);
  }
  state.counters["archive_bytes"] = static_cast<double>(bytes);
  state.counters["host_bytes"] = static_cast<double>(f.host.size());
  state.counters["rebuilt_parts_differing"] = f.mismatches;
  // All three benchmarks count the host block's bytes, not the archive's, so their rates compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.host.size()));
}
BENCHMARK(BM_ExportLargeDocument)->Unit(benchmark::kMillisecond);

// The floor: the same part trees serialised, deflated and written as an
// archive.
void BM_FloorSerialiseDeflateAndWriteParts(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    ZipPackage zip;
    for (const auto& [name, tree] : f.trees) {
      std::string bytes;
      tree->Save(bytes);
      Part p;
      p.SetNameUtf8(name);
      p.SetData(bytes.data(), bytes.size());
      zip.AddPart(std::move(p));
    }
    HGLOBAL out = nullptr;
    const std::uint32_t size = zip.SaveToHGlobal(&out);
    benchmark::DoNotOptimize(size);
    QZ_GlobalFree(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.host.size()));
}
BENCHMARK(BM_FloorSerialiseDeflateAndWriteParts)->Unit(benchmark::kMillisecond);

// The lower floor: the same part bytes deflated and written as an archive.
void BM_FloorDeflateAndWriteParts(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    ZipPackage zip;
    // No tree is touched here; the time by which the other floor exceeds this one is the cost of
    // serialising.
    for (const auto& [name, bytes] : f.parts) {
      Part p;
      p.SetNameUtf8(name);
      p.SetData(bytes.data(), bytes.size());
      zip.AddPart(std::move(p));
    }
    HGLOBAL out = nullptr;
    const std::uint32_t size = zip.SaveToHGlobal(&out);
    benchmark::DoNotOptimize(size);
    QZ_GlobalFree(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.host.size()));
}
BENCHMARK(BM_FloorDeflateAndWriteParts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-host-block") {
    const std::vector<BYTE> host = MakeLargeDocument();
    std::FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr) return 1;
    const bool written = std::fwrite(host.data(), 1, host.size(), f) == host.size();
    // The close comes first in the condition so that it happens even after a short write. Its
    // result counts too, since buffered bytes may fail only then.
    return std::fclose(f) == 0 && written ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the arguments it knows; whatever is left stops the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
