// Importing style parts that grow, to show that each style costs the same at
// every size:
// - Chain: every style based on the next one (range 1 = 1) or on the one
//   before it (0), so that chains are as long as the part allows and are
//   cut at the depth limit;
// - Many: styles of one name, beyond the 32,767 the host's records hold;
// - References: a body whose paragraphs and runs each name one of the
//   styles, looked up by id.
// The "per_item" counter is the time per style or per reference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "package_support.h"
#include "support/package_index.h"

namespace {

constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::vector<std::uint8_t> Package(const std::string& styles, const std::string& body) {
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rIdS\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/></Relationships>");
  zip.Add("word/styles.xml", std::string("<?xml version=\"1.0\"?><w:styles xmlns:w=\"") + kW +
                                 "\"><w:style w:type=\"paragraph\" w:default=\"1\" "
                                 "w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>" +
                                 styles + "</w:styles>");
  zip.Add("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                                   "\"><w:body>" + body + "</w:body></w:document>");
  return zip.Build();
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

std::string ParagraphStyle(std::int64_t i, const std::string& inner) {
  return "<w:style w:type=\"paragraph\" w:styleId=\"s" + std::to_string(i) + "\">" + inner +
         "</w:style>";
}

void Chain(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const bool forward = state.range(1) != 0;
  std::string styles;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t parent = forward ? i + 1 : i - 1;
    styles += ParagraphStyle(i, "<w:basedOn w:val=\"s" + std::to_string(parent) +
                                    "\"/><w:pPr><w:ind w:left=\"" + std::to_string(i % 7) +
                                    "\"/></w:pPr><w:rPr><w:b/></w:rPr>");
  }
  Import(state, Package(styles, "<w:p/>"), count);
}

void Many(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  std::string styles;
  for (std::int64_t i = 0; i < count; ++i) {
    styles += "<w:style w:type=\"character\" w:styleId=\"c" + std::to_string(i) +
              "\"><w:name w:val=\"same\"/><w:rPr><w:i/></w:rPr></w:style>";
  }
  Import(state, Package(styles, "<w:p/>"), count);
}

// 1,000 styles in chains of ten; each paragraph names one, and its run a
// character style.
void References(benchmark::State& state) {
  const std::int64_t paragraphs = state.range(0);
  std::string styles;
  for (std::int64_t i = 0; i < 1000; ++i) {
    styles += ParagraphStyle(i, (i % 10 != 0 ? "<w:basedOn w:val=\"s" + std::to_string(i - 1) + "\"/>"
                                             : std::string()) +
                                    "<w:pPr><w:spacing w:after=\"" + std::to_string(i % 13) +
                                    "\"/></w:pPr>");
    styles += "<w:style w:type=\"character\" w:styleId=\"c" + std::to_string(i) +
              "\"><w:rPr><w:i/></w:rPr></w:style>";
  }
  std::string body;
  for (std::int64_t i = 0; i < paragraphs; ++i) {
    const std::string n = std::to_string((i * 7919) % 1000);
    body += "<w:p><w:pPr><w:pStyle w:val=\"s" + n + "\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"c" +
            n + "\"/></w:rPr><w:t>text</w:t></w:r></w:p>";
  }
  Import(state, Package(styles, body), paragraphs);
}

}  // namespace

BENCHMARK(Chain)
    ->ArgNames({"styles", "forward"})
    ->ArgsProduct({{12500, 25000, 50000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Many)->ArgName("styles")->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(References)
    ->ArgName("paragraphs")
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
