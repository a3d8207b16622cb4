// Importing documents whose paragraphs and runs carry many properties: the
// direct readers of w:pPr and w:rPr, the font list and the conversion to
// host formats.  The "fonts" argument is how many distinct font names the
// runs use: with a new font in nearly every run, each run is also a new host
// character format, so the case measures the story's format table as well
// as the font list.
//
//   bench_import_properties --write-package FONTS FILE
// writes the generated package with FONTS font names to FILE instead
// (scripts/snapshot.py compares its import across changes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "package_support.h"
#include "support/package_index.h"

namespace {

constexpr int kParagraphs = 20000;
constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::vector<std::uint8_t> Package(int paragraphs, int fonts) {
  std::string body;
  body.reserve(static_cast<std::size_t>(paragraphs) * 900);
  int run = 0;
  for (int p = 0; p < paragraphs; ++p) {
    body +=
        "<w:p><w:pPr><w:keepNext/><w:jc w:val=\"both\"/><w:ind w:left=\"720\" w:hanging=\"360\"/>"
        "<w:spacing w:before=\"120\" w:after=\"60\" w:line=\"276\" w:lineRule=\"auto\"/>"
        "<w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/><w:tab w:val=\"right\" w:pos=\"8000\"/></w:tabs>"
        "<w:pBdr><w:top w:val=\"single\" w:sz=\"4\"/></w:pBdr><w:outlineLvl w:val=\"2\"/></w:pPr>";
    for (int r = 0; r < 3; ++r, ++run) {
      body += "<w:r><w:rPr><w:rFonts w:ascii=\"Font" + std::to_string(run % fonts) +
              "\" w:hAnsi=\"Arial\" w:cs=\"Tahoma\"/><w:b/><w:i w:val=\"0\"/>"
              "<w:color w:val=\"1F3864\"/><w:sz w:val=\"22\"/><w:u w:val=\"single\"/>"
              "<w:lang w:val=\"en-GB\" w:eastAsia=\"ja-JP\"/></w:rPr><w:t>text of a run </w:t></w:r>";
    }
    body += "</w:p>";
  }
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") +
                                   kW + "\"><w:body>" + body + "</w:body></w:document>");
  return zip.Build();
}

void ImportProperties(benchmark::State& state) {
  const int paragraphs = kParagraphs;
  const std::vector<std::uint8_t> package = Package(paragraphs, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!qzbench::ImportOnce(package)) {
      state.SkipWithError("import failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * paragraphs * 3);
  state.counters["package_MB"] = static_cast<double>(package.size()) / 1e6;
}

}  // namespace

BENCHMARK(ImportProperties)->ArgName("fonts")->Arg(10)->Arg(60000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-package") {
    const int fonts = std::atoi(argv[2]);
    if (fonts < 1) return 64;
    const std::vector<std::uint8_t> package = Package(kParagraphs, fonts);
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
