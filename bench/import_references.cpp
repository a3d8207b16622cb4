// Importing documents with many sections and many relationship references,
// to show that each costs the same at every size:
// - Sections (up to 64,000, near the 65,535 a host document holds): every
//   section references one header part, which is missing or holds a footer
//   root and so writes no story ("wrong_root"); the walk over the earlier
//   sections for each slot is remembered;
// - References: one w:sectPr with one header reference per relationship of
//   the document part, each looked up by its id.
// The "per_item" counter is the time per section or per reference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "package_support.h"
#include "support/package_index.h"

namespace {

constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char kR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kHeaderType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";

std::vector<std::uint8_t> Package(const std::string& body, const std::string& relationships,
                                  const std::string* header) {
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\">" + relationships + "</Relationships>");
  zip.Add("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                                   "\" xmlns:r=\"" + kR + "\"><w:body>" + body +
                                   "</w:body></w:document>");
  if (header != nullptr) zip.Add("word/header1.xml", *header);
  return zip.Build();
}

std::string Relationship(const std::string& id, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kHeaderType + "\" Target=\"" + target +
         "\"/>";
}

void Import(benchmark::State& state, const std::vector<std::uint8_t>& package, std::int64_t items) {
  for (auto _ : state) {
    if (!qzbench::ImportOnce(package)) {
      state.SkipWithError("import failed");
      break;
    }
  }
  state.counters["per_item"] = benchmark::Counter(
      static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
  state.counters["package_KB"] = static_cast<double>(package.size()) / 1e3;
}

// Sections, each referencing the one header part (range 1: 0 missing, 1 a
// footer root).
void Sections(benchmark::State& state) {
  const std::int64_t sections = state.range(0);
  const std::string sect =
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>";
  std::string body;
  body.reserve(static_cast<std::size_t>(sections) * 110);
  for (std::int64_t i = 0; i + 1 < sections; ++i) body += "<w:p><w:pPr>" + sect + "</w:pPr></w:p>";
  body += "<w:p/>" + sect;
  const std::string header = std::string("<?xml version=\"1.0\"?><w:ftr xmlns:w=\"") + kW +
                             "\"><w:p><w:r><w:t>foot</w:t></w:r></w:p></w:ftr>";
  const std::vector<std::uint8_t> package =
      Package(body, Relationship("rIdH", "header1.xml"), state.range(1) ? &header : nullptr);
  Import(state, package, sections);
}

// One section with a header reference to each of the relationships.
void References(benchmark::State& state) {
  const std::int64_t references = state.range(0);
  std::string relationships, refs;
  for (std::int64_t i = 0; i < references; ++i) {
    const std::string id = "rId" + std::to_string(i + 10);
    relationships += Relationship(id, "header" + std::to_string(i + 10) + ".xml");
    refs += "<w:headerReference w:type=\"default\" r:id=\"" + id + "\"/>";
  }
  const std::vector<std::uint8_t> package =
      Package("<w:p/><w:sectPr>" + refs + "</w:sectPr>", relationships, nullptr);
  Import(state, package, references);
}

}  // namespace

BENCHMARK(Sections)
    ->ArgNames({"sections", "wrong_root"})
    ->ArgsProduct({{8000, 16000, 32000, 64000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(References)
    ->ArgName("references")
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
