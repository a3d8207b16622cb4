// The theme on import.
//
// ThemeColours: a run-heavy body whose runs carry w:themeColor with shades
// and tints, against the same body with plain colours, imported in turns in
// the same process; "ratio" is themed / plain processor time.  Both packages
// hold the same theme part.  Each run's colour resolves through the
// per-slot cache of the last lookup, so the theme costs little more than
// reading the longer w:color elements.  With the argument 1 the plain runs
// carry an attribute of the same length the importer ignores, so that both
// bodies are the same size and the ratio shows the lookups alone.
//
// ThemeStyleLists: a theme part whose three style lists hold N entries each
// (fills with gradients and scheme colours), read alone; time and peak
// memory per entry stay flat as N grows.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"
#include "support/package_index.h"
#include "support/theme_parts.h"
#include "support/zip_builder.h"

namespace {

constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The sample theme of the fixtures with the given format scheme.
std::string Theme(const std::string& formatScheme) {
  return qztest::SampleTheme(qztest::kDrawingNs, &formatScheme);
}

std::vector<std::uint8_t> Package(const std::string& body, const std::string& theme) {
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId9\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
          "Target=\"theme/theme1.xml\"/></Relationships>");
  zip.Add("word/theme/theme1.xml", theme);
  zip.Add("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                                   "\"><w:body>" + body + "</w:body></w:document>");
  return zip.Build();
}

// Colours of the runs, in turn: themed (slot, shade or tint) and the plain
// value the same run has in the other body.
struct RunColor {
  const char* themed;
  const char* plain;
};
constexpr RunColor kColors[] = {
    {"w:val=\"365F91\" w:themeColor=\"accent1\" w:themeShade=\"BF\"", "w:val=\"365F91\""},
    {"w:val=\"000000\" w:themeColor=\"text1\"", "w:val=\"000000\""},
    {"w:val=\"D99594\" w:themeColor=\"accent2\" w:themeTint=\"99\"", "w:val=\"D99594\""},
    {"w:val=\"7F7F7F\" w:themeColor=\"text1\" w:themeTint=\"80\"", "w:val=\"7F7F7F\""},
};

// An attribute the importer ignores that makes the plain colour as long as
// the themed one.
std::string Padding(const RunColor& c) {
  const std::size_t extra = std::string(c.themed).size() - std::string(c.plain).size();
  return " w:rsidR=\"" + std::string(extra - 11, '0') + "\"";
}

std::string RunBody(int paragraphs, bool themed, bool padded) {
  std::string body;
  body.reserve(static_cast<std::size_t>(paragraphs) * 1000);
  int run = 0;
  for (int p = 0; p < paragraphs; ++p) {
    body += "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr>";
    for (int r = 0; r < 4; ++r, ++run) {
      const RunColor& c = kColors[run % 4];
      body += "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:b/>"
              "<w:color ";
      body += themed ? c.themed : c.plain;
      if (!themed && padded) body += Padding(c);
      body += "/><w:sz w:val=\"22\"/><w:lang w:val=\"en-GB\"/></w:rPr><w:t>text of a run </w:t></w:r>";
    }
    body += "</w:p>";
  }
  return body;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool Import(const std::vector<std::uint8_t>& package) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  std::uint64_t cell = 1800;
  if (QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr) != 0) {
    return false;
  }
  plat::GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell)));
  return true;
}

void ThemeColours(benchmark::State& state) {
  const bool padded = state.range(0) != 0;
  constexpr int kParagraphs = 30000;
  const std::string theme = Theme("<a:fmtScheme name=\"T\"/>");
  const std::string themedBody = RunBody(kParagraphs, true, padded);
  const std::string plainBody = RunBody(kParagraphs, false, padded);
  const std::vector<std::uint8_t> themed = Package(themedBody, theme);
  const std::vector<std::uint8_t> plain = Package(plainBody, theme);
  double themedTime = 0, plainTime = 0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    if (!Import(plain)) {
      state.SkipWithError("import failed");
      break;
    }
    double t1 = CpuSeconds();
    if (!Import(themed)) {
      state.SkipWithError("import failed");
      break;
    }
    double t2 = CpuSeconds();
    plainTime += t1 - t0;
    themedTime += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plainTime / n * 1e3;
  state.counters["themed_ms"] = themedTime / n * 1e3;
  state.counters["ratio"] = plainTime > 0 ? themedTime / plainTime : 0;
  state.counters["xml_ratio"] =
      static_cast<double>(themedBody.size()) / static_cast<double>(plainBody.size());
}
BENCHMARK(ThemeColours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// A format scheme with `n` entries in each list.
std::string FormatScheme(int n) {
  std::string s = "<a:fmtScheme name=\"T\"><a:fillStyleLst>";
  for (int i = 0; i < n; ++i) {
    s += (i % 2) ? "<a:solidFill><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/></a:schemeClr>"
                   "</a:solidFill>"
                 : "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr "
                   "val=\"accent1\"/></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\">"
                   "<a:shade val=\"30000\"/></a:schemeClr></a:gs></a:gsLst><a:lin ang=\"0\"/>"
                   "</a:gradFill>";
  }
  s += "</a:fillStyleLst><a:lnStyleLst>";
  for (int i = 0; i < n; ++i) {
    s += "<a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill>"
         "<a:prstDash val=\"solid\"/></a:ln>";
  }
  s += "</a:lnStyleLst><a:bgFillStyleLst>";
  for (int i = 0; i < n; ++i) s += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  s += "</a:bgFillStyleLst></a:fmtScheme>";
  return s;
}

// Resident memory in kB from /proc/self/status ("VmRSS" or "VmHWM").
long StatusKb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long value = 0;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
  }
  std::fclose(f);
  return value;
}

// Starts a new peak of resident memory (Linux: clear_refs 5).
void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

void ThemeStyleLists(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t> package =
      Package("<w:p><w:r><w:t>x</w:t></w:r></w:p>", Theme(FormatScheme(n)));
  long added = 0;
  for (auto _ : state) {
    // Freed memory handed back first, so that what the import takes shows.
    malloc_trim(0);
    ResetPeak();
    const long before = StatusKb("VmRSS");
    if (!Import(package)) {
      state.SkipWithError("import failed");
      break;
    }
    added = std::max(added, StatusKb("VmHWM") - before);
  }
  state.SetItemsProcessed(state.iterations() * n * 3);
  state.counters["peak_added_MB"] = static_cast<double>(added) / 1024.0;
  state.counters["bytes_per_entry"] = static_cast<double>(added) * 1024.0 / (3.0 * n);
}
BENCHMARK(ThemeStyleLists)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
