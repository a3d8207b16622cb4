// Importing documents of many run-level content controls, with the host
// asking for code fields so that each control becomes a host field whose data
// is its captured properties, against the floor measured in turns with it
// (inflating the package and a bare libxml2 push parse of its XML).
//
// Each paragraph holds text and four controls with an alias, a tag, an id, a
// lock and a placeholder.  The documents hold 25,000 and 50,000 controls,
// imported with code fields and, for comparison, without (the controls are
// then read as their content);
// BM_ImportContentControlsGrowth imports both in turns and reports how much
// more the larger one costs (about 2 when the cost is linear).
//
// Counters: import and floor seconds (best of the iterations), the ratio of
// import to floor, and for the growth benchmark the two ratios and the
// growth of import and floor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "package/zip.h"
#include "package_support.h"

namespace {

constexpr DWORD kCodeFields = 0x80000;
constexpr int kControlsPerParagraph = 4;

std::vector<std::uint8_t> MakeControlsPackage(int controls) {
  const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"" + kW +
      "\" xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:body>";
  for (int i = 0; i < controls; ++i) {
    if (i % kControlsPerParagraph == 0) document += "<w:p>";
    const std::string n = std::to_string(i);
    document += "<w:r><w:t xml:space=\"preserve\">Item " + n + ": </w:t></w:r>"
                "<w:sdt><w:sdtPr><w:alias w:val=\"Item\"/><w:tag w:val=\"item" + n + "\"/>"
                "<w:id w:val=\"" + n + "\"/><w:lock w:val=\"sdtLocked\"/>"
                "<w:placeholder><w:docPart w:val=\"DefaultPlaceholder_1081868574\"/>"
                "</w:placeholder><w:text/></w:sdtPr><w:sdtContent><w:r><w:rPr>"
                "<w:rStyle w:val=\"PlaceholderText\"/></w:rPr><w:t>value " + n +
                "</w:t></w:r></w:sdtContent></w:sdt>";
    if (i % kControlsPerParagraph == kControlsPerParagraph - 1 || i + 1 == controls) {
      document += "</w:p>";
    }
  }
  document += "<w:sectPr/></w:body></w:document>";
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
       "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
       "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
       "main+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
       "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
       "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
       "</Relationships>"},
      {"word/document.xml", document},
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

const std::vector<std::uint8_t>& Package(int controls) {
  static const std::vector<std::uint8_t> small = MakeControlsPackage(25000);
  static const std::vector<std::uint8_t> large = MakeControlsPackage(50000);
  return controls == 25000 ? small : large;
}

template <class F>
double Time(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best import and floor times of one package, measured in turns.
struct Best {
  double import = std::numeric_limits<double>::max();
  double floor = std::numeric_limits<double>::max();
  bool failed = false;
  void Measure(const std::vector<std::uint8_t>& package, DWORD flags = kCodeFields) {
    floor = std::min(floor, Time([&] { qzbench::ImportFloor(package); }));
    bool ok = true;
    import = std::min(import, Time([&] { ok = qzbench::ImportOnce(package, flags); }));
    failed = failed || !ok;
  }
};

// Argument 0: the number of controls; argument 1: the host flags (without
// code fields the controls are read as their content, for comparison).
void BM_ImportContentControls(benchmark::State& state) {
  const std::vector<std::uint8_t>& package = Package(static_cast<int>(state.range(0)));
  const DWORD flags = static_cast<DWORD>(state.range(1));
  Best best;
  for (auto _ : state) best.Measure(package, flags);
  if (best.failed) {
    state.SkipWithError("import failed");
    return;
  }
  state.counters["import_s"] = best.import;
  state.counters["floor_s"] = best.floor;
  state.counters["ratio"] = best.import / best.floor;
  state.counters["package_MB"] = static_cast<double>(package.size()) / (1 << 20);
}
BENCHMARK(BM_ImportContentControls)
    ->Args({25000, kCodeFields})
    ->Args({50000, kCodeFields})
    ->Args({25000, 0})
    ->Args({50000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ImportContentControlsGrowth(benchmark::State& state) {
  Best small, large;
  for (auto _ : state) {
    small.Measure(Package(25000));
    large.Measure(Package(50000));
  }
  if (small.failed || large.failed) {
    state.SkipWithError("import failed");
    return;
  }
  state.counters["ratio_25k"] = small.import / small.floor;
  state.counters["ratio_50k"] = large.import / large.floor;
  state.counters["import_growth"] = large.import / small.import;
  state.counters["floor_growth"] = large.floor / small.floor;
}
BENCHMARK(BM_ImportContentControlsGrowth)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// bench_import_content_controls --write-package CONTROLS FILE writes the
// document of that many controls to FILE instead.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-package") {
    const int controls = std::atoi(argv[2]);
    if (controls < 1) return 64;
    const std::vector<std::uint8_t> package = MakeControlsPackage(controls);
    std::FILE* f = std::fopen(argv[3], "wb");
    if (f == nullptr) return 1;
    const bool written = std::fwrite(package.data(), 1, package.size(), f) == package.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
