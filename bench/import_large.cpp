// Importing a large document (QZ_Import from memory) against the floor
// measured in the same run: inflating every part of the package and a bare
// libxml2 SAX2 push parse of its XML parts with empty callbacks.  The document is a real
// body from the corpus repeated to about 30 MB of main-part XML: a table-heavy
// one, and one of runs, fields and text (BM_ImportLargeRunsAgainstFloor), the
// latter also with the host asking for code fields, so that every citation
// field becomes a host field record (BM_ImportLargeRunsCodeFieldsAgainstFloor);
// and a generated body of paragraphs in Latin, Cyrillic, Hebrew and CJK text,
// whose characters go through the font selection one by one
// (BM_ImportLargeMixedScriptsAgainstFloor).  The run-and-field document
// imported with the host's field flags is also exported, against the export
// floor: the part trees it writes serialised again and deflated
// (BM_ExportLargeRunsCodeFieldsAgainstFloor), and so is the table-heavy one
// (BM_ExportLargeTablesAgainstFloor).
//
// Counters: the ratio of import to floor time; the resident memory the import
// adds at its peak, in MB and against the package plus the output block
// (peak_over_io); the package and output block sizes; the peak of the C++
// heap during one import and the process's peak resident size.  The floor
// inflates piece by piece and pushes the pieces into the parser, as the
// import does.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "export_floor.h"
#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "package/zip.h"
#include "platform/globalmem.h"
#include "package_support.h"

// Heap use of C++ allocations, for the peak during one import.
namespace {
std::atomic<std::int64_t> g_inUse{0};
std::atomic<std::int64_t> g_peak{0};

void* Allocate(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  const std::int64_t now = g_inUse += static_cast<std::int64_t>(n);
  std::int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  void* base = static_cast<char*>(p) - 16;
  g_inUse -= static_cast<std::int64_t>(*static_cast<std::size_t*>(base));
  std::free(base);
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

constexpr const char* kTableSource = "pandoc/docx/table_gridbefore.docx";
constexpr const char* kRunSource = "pandoc/docx/mendeley_citations.docx";
constexpr std::size_t kDefaultXmlBytes = 30u << 20;
// The main part's size; --write-package may ask for another.
std::size_t g_targetXmlBytes = kDefaultXmlBytes;

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

// The source package with its body repeated to the target size.
std::vector<std::uint8_t> MakeLargePackage(const char* sourceName, std::size_t& xmlBytes) {
  const std::vector<std::uint8_t> source =
      ReadFile(std::filesystem::path(QZ_CORPUS_DIR) / sourceName);
  ZipPackage in;
  if (source.empty() || !in.Open(source.data(), source.size())) return {};
  ZipPackage out;
  for (const auto& [name, part] : in.Entries()) {
    std::vector<std::uint8_t> data;
    if (part.ExtractData(data) != kZipOk) return {};
    if (name == "word/document.xml") {
      std::string xml(data.begin(), data.end());
      const std::size_t open = xml.find("<w:body>");
      std::size_t close = xml.rfind("<w:sectPr");
      if (close == std::string::npos || close < open) close = xml.rfind("</w:body>");
      if (open == std::string::npos || close == std::string::npos) return {};
      const std::string head = xml.substr(0, open + 8);
      const std::string body = xml.substr(open + 8, close - open - 8);
      const std::string tail = xml.substr(close);
      std::string large = head;
      while (large.size() < g_targetXmlBytes) large += body;
      large += tail;
      data.assign(large.begin(), large.end());
      xmlBytes = data.size();
    }
    Part copy;
    copy.SetNameUtf8(name);
    copy.SetData(data.data(), data.size());
    out.AddPart(std::move(copy));
  }
  std::vector<std::uint8_t> bytes(out.ComputeArchiveSize());
  if (out.Write(bytes.data(), bytes.size()) != kZipOk) return {};
  return bytes;
}

// A generated document: the same paragraph of Latin, accented Latin,
// Cyrillic, Hebrew (right to left), Japanese and mixed runs repeated to the
// target size, with a font table that gives the fonts' signatures.
std::vector<std::uint8_t> MakeMixedScriptPackage(std::size_t& xmlBytes) {
  const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const auto run = [](const std::string& rPr, const std::string& text) {
    return "<w:r><w:rPr>" + rPr + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
  };
  const std::string latin =
      "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"MS Mincho\" "
      "w:cs=\"Times New Roman\"/><w:lang w:val=\"en-US\" w:eastAsia=\"ja-JP\" w:bidi=\"he-IL\"/>";
  const std::string paragraph =
      "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr>" +
      run(latin, "The quick brown fox jumps over the lazy dog, then rests. ") +
      run(latin, "Cr\u00E8me br\u00FBl\u00E9e, na\u00EFve caf\u00E9, \u0150r\u00FClt "
                 "\u0151rlem\u00E9n. ") +
      run(latin + "<w:lang w:val=\"ru-RU\"/>",
          "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 "
          "\u043C\u044F\u0433\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A. ") +
      run(latin + "<w:rtl/>",
          "\u05D3\u05D2 \u05E1\u05E7\u05E8\u05DF \u05E9\u05D8 \u05D1\u05D9\u05DD "
          "\u05DE\u05D0\u05D5\u05DB\u05D6\u05D1 123. ") +
      run(latin + "<w:rFonts w:hint=\"eastAsia\"/>",
          "\u3044\u308D\u306F\u306B\u307B\u3078\u3068 \u8272\u306F\u5302\u3078\u3069"
          "\u6563\u308A\u306C\u308B\u3092\u3002") +
      run(latin, " Price \u20AC10 \u2014 \u6771\u4EAC \u2014 \u041C\u043E\u0441\u043A\u0432\u0430 "
                 "\u2014 \u05E9\u05DC\u05D5\u05DD.") +
      "</w:p>";
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"" + kW +
                         "\"><w:body>";
  while (document.size() < g_targetXmlBytes) document += paragraph;
  document += "<w:sectPr/></w:body></w:document>";
  xmlBytes = document.size();
  const std::string fonts =
      "<?xml version=\"1.0\"?><w:fonts xmlns:w=\"" + kW + "\">"
      "<w:font w:name=\"Calibri\"><w:charset w:val=\"00\"/><w:sig w:usb0=\"E4002EFF\" "
      "w:usb1=\"C000247B\" w:usb2=\"00000009\" w:usb3=\"00000000\" w:csb0=\"0000019F\" "
      "w:csb1=\"00000000\"/></w:font>"
      "<w:font w:name=\"MS Mincho\"><w:charset w:val=\"80\"/><w:sig w:usb0=\"E00002FF\" "
      "w:usb1=\"6AC7FDFB\" w:usb2=\"08000012\" w:usb3=\"00000000\" w:csb0=\"0002009F\" "
      "w:csb1=\"00000000\"/></w:font>"
      "<w:font w:name=\"Times New Roman\"><w:charset w:val=\"00\"/><w:sig w:usb0=\"E0002EFF\" "
      "w:usb1=\"C000785B\" w:usb2=\"00000009\" w:usb3=\"00000000\" w:csb0=\"000001FF\" "
      "w:csb1=\"00000000\"/></w:font></w:fonts>";
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
       "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
       "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
       "main+xml\"/><Override PartName=\"/word/fontTable.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
       "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
       "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
       "</Relationships>"},
      {"word/_rels/document.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
       "2006/relationships\"><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
       "officeDocument/2006/relationships/fontTable\" Target=\"fontTable.xml\"/></Relationships>"},
      {"word/document.xml", document},
      {"word/fontTable.xml", fonts},
  };
  ZipPackage out;
  for (const auto& [name, data] : parts) {
    Part part;
    part.SetNameUtf8(name);
    part.SetData(data.data(), data.size());
    out.AddPart(std::move(part));
  }
  std::vector<std::uint8_t> bytes(out.ComputeArchiveSize());
  if (out.Write(bytes.data(), bytes.size()) != kZipOk) return {};
  return bytes;
}

struct Fixture {
  std::vector<std::uint8_t> package;
  std::size_t xmlBytes = 0;
  explicit Fixture(const char* sourceName) {
    package = sourceName != nullptr ? MakeLargePackage(sourceName, xmlBytes)
                                    : MakeMixedScriptPackage(xmlBytes);
  }
};

const Fixture& LargeTables() {
  static const Fixture fixture(kTableSource);
  return fixture;
}

const Fixture& LargeRuns() {
  static const Fixture fixture(kRunSource);
  return fixture;
}

const Fixture& LargeMixedScripts() {
  static const Fixture fixture(nullptr);
  return fixture;
}

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  }
  return -1;
}

// Resets the resident high-water mark to the current resident size; false
// where the kernel does not allow it.
bool ResetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

std::size_t ImportOnce(const std::vector<std::uint8_t>& package, DWORD flags) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  settings.dwFlags = flags;
  std::uint64_t cell = 1800;
  if (QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr) != 0) {
    return 0;
  }
  auto* handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const std::size_t size = plat::GlobalSize(handle);
  plat::GlobalFree(handle);
  return size;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunAgainstFloor(benchmark::State& state, const Fixture& f, DWORD flags = 0) {
  if (f.package.empty()) {
    state.SkipWithError("corpus document not found");
    return;
  }
  double importTime = 0, floorTime = 0;
  std::size_t output = 0;
  std::int64_t peakHeap = 0;
  long peakAddedKb = -1;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    qzbench::ImportFloor(f.package);
    floorTime += Seconds(start);
    const std::int64_t base = g_inUse.load();
    g_peak = base;
    // Freed pages still resident would hide what the import adds.
    malloc_trim(0);
    const long baseKb = StatusKb("VmRSS:");
    const bool reset = ResetPeakResident();
    start = std::chrono::steady_clock::now();
    output = ImportOnce(f.package, flags);
    importTime += Seconds(start);
    peakHeap = std::max(peakHeap, g_peak.load() - base);
    if (reset && baseKb >= 0) peakAddedKb = std::max(peakAddedKb, StatusKb("VmHWM:") - baseKb);
    if (output == 0) {
      state.SkipWithError("import failed");
      return;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double n = static_cast<double>(state.iterations());
  const double inputAndOutput = static_cast<double>(f.package.size() + output);
  state.counters["import_s"] = importTime / n;
  state.counters["floor_s"] = floorTime / n;
  // The two figures the import is held to: time against the floor, and the
  // memory it adds against the package plus the block it hands over.
  state.counters["ratio"] = floorTime > 0 ? importTime / floorTime : 0;
  state.counters["peak_over_io"] =
      peakAddedKb >= 0 ? static_cast<double>(peakAddedKb) * 1024 / inputAndOutput : 0;
  state.counters["xml_MB"] = static_cast<double>(f.xmlBytes) / (1 << 20);
  state.counters["package_MB"] = static_cast<double>(f.package.size()) / (1 << 20);
  state.counters["output_MB"] = static_cast<double>(output) / (1 << 20);
  state.counters["peak_added_MB"] = static_cast<double>(peakAddedKb) / 1024;
  state.counters["peak_heap_MB"] = static_cast<double>(peakHeap) / (1 << 20);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
void BM_ImportLargeAgainstFloor(benchmark::State& state) { RunAgainstFloor(state, LargeTables()); }
BENCHMARK(BM_ImportLargeAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportLargeRunsAgainstFloor(benchmark::State& state) { RunAgainstFloor(state, LargeRuns()); }
BENCHMARK(BM_ImportLargeRunsAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// Link and bookmark fields, code fields and bookmark ranges, as a host that
// keeps fields asks for them.
constexpr DWORD kFieldFlags =
    hb::kFsBookmarkFields | hb::kFsFieldEvaluation | hb::kFsBookmarkRanges;

void BM_ImportLargeRunsCodeFieldsAgainstFloor(benchmark::State& state) {
  RunAgainstFloor(state, LargeRuns(), kFieldFlags);
}
BENCHMARK(BM_ImportLargeRunsCodeFieldsAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// A document imported with the host's flags, exported; the export floor's
// trees are rebuilt once.
struct ExportFixture {
  qzbench::ExportInput input;
  std::size_t hostBytes = 0;
  ExportFixture(const Fixture& f, DWORD flags) {
    if (f.package.empty()) return;
    HB_FILTER_SETTINGS settings;
    settings.wVersion = 1800;
    settings.dwInputSize = static_cast<DWORD>(f.package.size());
    settings.dwFlags = flags;
    std::uint64_t cell = 1800;
    if (QZ_Import(nullptr, QZ_INVALID_HANDLE, f.package.data(), &cell, &settings, nullptr) != 0) {
      return;
    }
    input.block = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
    hostBytes = QZ_GlobalSize(input.block);
    qzbench::PrepareExport(input);
  }
};

void ExportAgainstFloor(benchmark::State& state, const ExportFixture& fixture) {
  if (!fixture.input.ok) {
    state.SkipWithError("corpus document not found or its export failed");
    return;
  }
  double exportTime = 0, floorTime = 0;
  for (auto _ : state) {
    // In turns, so that both see the same state of the machine.
    auto start = std::chrono::steady_clock::now();
    qzbench::ExportFloor(fixture.input);
    floorTime += Seconds(start);
    start = std::chrono::steady_clock::now();
    if (qzbench::ExportOnce(fixture.input.block) != 0) {
      state.SkipWithError("export failed");
      return;
    }
    exportTime += Seconds(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["export_s"] = exportTime / n;
  state.counters["floor_s"] = floorTime / n;
  state.counters["ratio"] = floorTime > 0 ? exportTime / floorTime : 0;
  state.counters["host_MB"] = static_cast<double>(fixture.hostBytes) / (1 << 20);
  state.counters["xml_MB"] = static_cast<double>(fixture.input.xmlBytes) / (1 << 20);
}

// The run-and-field document imported as a host that keeps fields asks for it.
void BM_ExportLargeRunsCodeFieldsAgainstFloor(benchmark::State& state) {
  static const ExportFixture fixture(LargeRuns(), kFieldFlags);
  ExportAgainstFloor(state, fixture);
}
BENCHMARK(BM_ExportLargeRunsCodeFieldsAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The table-heavy document: every table written back as w:tbl.
void BM_ExportLargeTablesAgainstFloor(benchmark::State& state) {
  static const ExportFixture fixture(LargeTables(), 0);
  ExportAgainstFloor(state, fixture);
}
BENCHMARK(BM_ExportLargeTablesAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportLargeMixedScriptsAgainstFloor(benchmark::State& state) {
  RunAgainstFloor(state, LargeMixedScripts());
}
BENCHMARK(BM_ImportLargeMixedScriptsAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes a document of the benchmark to a file instead of running it.
int WritePackage(const std::string& kind, const char* path, std::size_t megabytes) {
  if (megabytes != 0) g_targetXmlBytes = megabytes << 20;
  std::size_t xmlBytes = 0;
  std::vector<std::uint8_t> package;
  if (kind == "tables") package = MakeLargePackage(kTableSource, xmlBytes);
  else if (kind == "runs") package = MakeLargePackage(kRunSource, xmlBytes);
  else if (kind == "mixed") package = MakeMixedScriptPackage(xmlBytes);
  else return 64;
  if (package.empty()) return 1;
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 1;
  const bool written = std::fwrite(package.data(), 1, package.size(), f) == package.size();
  return std::fclose(f) == 0 && written ? 0 : 1;
}

}  // namespace

// bench_import_large --write-package tables|runs|mixed FILE [MB] writes that
// document (of MB megabytes of main-part XML, 30 by default) to FILE.
int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--write-package") {
    const std::size_t megabytes = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0;
    return WritePackage(argv[2], argv[3], megabytes);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
