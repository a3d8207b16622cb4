// Importing a main part of tables with vertical merges in every second row
// against the import floor (every part inflated and parsed with empty SAX
// callbacks), at 16, 30 and 64 MB of main-part XML.  Each table has twenty
// rows of four cells; in every second row the first cell continues the
// merge begun above it, and in every fourth pair the continuation row spans
// its last two cells as one, so that its block is aligned by a filler.
// The same tables without the merges (second argument 0) show what the
// merges cost.  Counters: "ratio" (import CPU time over floor CPU time) and
// "ms_per_MB" (import CPU time per MB of main-part XML), to compare across
// the sizes.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

#include "package_support.h"
#include "support/package_index.h"

namespace {

constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string Cell(const std::string& tcPr, std::int64_t n) {
  return "<w:tc>" + (tcPr.empty() ? "" : "<w:tcPr>" + tcPr + "</w:tcPr>") +
         "<w:p><w:r><w:t>cell text " + std::to_string(n) + "</w:t></w:r></w:p></w:tc>";
}

std::string MergedTable(std::int64_t& n, bool merged) {
  std::string t =
      "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
      "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
  for (int pair = 0; pair < 10; ++pair) {
    const char* continuation = pair % 4 == 3 ? "<w:gridSpan w:val=\"2\"/>" : "";
    std::string upper = "<w:tr>" + Cell(merged ? "<w:vMerge w:val=\"restart\"/>" : "", n++);
    for (int c = 0; c < 3; ++c) upper += Cell("", n++);
    t += upper + "</w:tr>";
    std::string lower = "<w:tr>" + Cell(merged ? "<w:vMerge/>" : "", n++);
    lower += Cell("", n++);
    lower += Cell(continuation, n++);
    if (*continuation == 0) lower += Cell("", n++);
    t += lower + "</w:tr>";
  }
  return t + "</w:tbl><w:p><w:r><w:t>between</w:t></w:r></w:p>";
}

std::vector<std::uint8_t> Package(std::size_t bytes, bool merged, std::size_t& xmlBytes) {
  std::string body;
  std::int64_t n = 0;
  while (body.size() < bytes) body += MergedTable(n, merged);
  const std::string xml = std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                          "\"><w:body>" + body + "</w:body></w:document>";
  xmlBytes = xml.size();
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/document.xml", xml);
  return zip.Build();
}

void BM_ImportMergedTablesAgainstFloor(benchmark::State& state) {
  std::size_t xmlBytes = 0;
  const std::vector<std::uint8_t> package = Package(static_cast<std::size_t>(state.range(0)) << 20, state.range(1) != 0, xmlBytes);
  // Thread CPU time: on a shared machine it varies less than the wall clock.
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double import = 0, floor = 0;
  for (auto _ : state) {
    const double a = now();
    if (!qzbench::ImportOnce(package)) {
      state.SkipWithError("import failed");
      break;
    }
    const double b = now();
    qzbench::ImportFloor(package);
    const double c = now();
    import += b - a;
    floor += c - b;
  }
  const double mb = static_cast<double>(xmlBytes) / (1 << 20);
  state.counters["ratio"] = floor > 0 ? import / floor : 0;
  state.counters["ms_per_MB"] = 1000 * import / static_cast<double>(state.iterations()) / mb;
  state.counters["xml_MB"] = mb;
}
BENCHMARK(BM_ImportMergedTablesAgainstFloor)
    ->Args({16, 1})
    ->Args({30, 1})
    ->Args({64, 1})
    ->Args({16, 0})
    ->Args({30, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
