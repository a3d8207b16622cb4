// Conversion table: import and export throughput (MB of part XML per second)
// and peak memory for documents of growing size, each beside its floor
// measured in the same run.
//
//   import floor: inflating the package's XML parts piece by piece and a
//                 bare libxml2 SAX2 push parse of the pieces (empty callbacks);
//   export floor: serialising the exported part trees (rebuilt outside the
//                 timing) and deflating them into an archive.
//
// The documents are a corpus package whose body is repeated until its main
// part holds 1, 4, 16 and 64 MB of XML.  The exported documents are the
// imported ones; export throughput counts the XML the export writes.
//
// Every measurement runs in a child process: its time, and its peak resident
// memory above what it held when the step began (the high-water mark is reset
// in the child after its preparation).  An export step whose memory, scaled
// from the size before, would not fit in the available memory is skipped.
//
//   bench_conversion_table [package.docx] [max MB] [--flags HEX] [--sizes MB,MB...]
//                          [--bookmarked-paragraphs]
//
// --flags gives the import a settings record with those host flags (0x4080400:
// bookmark fields and ranges, code fields); --sizes measures those sizes
// instead of 1, 4, 16 and 64 MB and prints how the cost grows from one to
// the next; --bookmarked-paragraphs takes instead of a package a generated
// body of paragraphs each inside a bookmark of its own (ids and names
// unique at every size).
#include <libxml/parser.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export_floor.h"
#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "package/zip.h"

namespace {

using qzbench::Bytes;
using qzbench::ExportFloor;
using qzbench::ExportInput;
using qzbench::ExportOnce;
using qzbench::IsXmlPart;
using qzbench::PartMap;
using qzbench::PrepareExport;
using qzbench::ReadParts;
using qzbench::XmlBytes;

constexpr double kMB = 1024.0 * 1024.0;

Bytes Pack(const PartMap& parts) {
  static const std::uint8_t kNothing = 0;
  ZipPackage zip;
  for (const auto& [name, data] : parts) {
    Part p;
    p.SetNameUtf8(name);
    p.SetData(data.empty() ? &kNothing : data.data(), data.size());
    zip.AddPart(std::move(p));
  }
  Bytes out(static_cast<std::size_t>(zip.ComputeArchiveSize()));
  if (zip.Write(out.data(), out.size()) != kZipOk) out.clear();
  return out;
}

// The package with the body of its main part repeated until that part holds
// at least `target` bytes.
PartMap Scaled(const PartMap& base, std::size_t target) {
  PartMap parts = base;
  Bytes& doc = parts["word/document.xml"];
  const std::string text(doc.begin(), doc.end());
  std::size_t begin = text.find("<w:body");
  if (begin != std::string::npos) begin = text.find('>', begin);
  std::size_t end = text.rfind("<w:sectPr");
  const std::size_t close = text.rfind("</w:body>");
  if (end == std::string::npos || end < text.rfind("</w:p>")) end = close;
  if (begin == std::string::npos || end == std::string::npos || end <= begin + 1) return parts;
  ++begin;
  const std::string body = text.substr(begin, end - begin);
  std::string out = text.substr(0, begin);
  out.reserve(target + text.size());
  while (out.size() + body.size() + (text.size() - end) < target || out.size() == begin)
    out += body;
  out += text.substr(end);
  doc.assign(out.begin(), out.end());
  return parts;
}

// A package whose main part holds at least `target` bytes of paragraphs,
// each inside a bookmark of its own.
PartMap BookmarkedParagraphs(std::size_t target) {
  static const char kTypes[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
      "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
      "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
      "main+xml\"/></Types>";
  static const char kRels[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://"
      "schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://"
      "schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  doc.reserve(target + 256);
  for (std::size_t i = 0; doc.size() < target; ++i) {
    const std::string id = std::to_string(i);
    doc += "<w:p><w:bookmarkStart w:id=\"" + id + "\" w:name=\"Section_" + id +
           "\"/><w:r><w:t xml:space=\"preserve\">Paragraph " + id +
           " of the text, inside its own bookmark.</w:t></w:r><w:bookmarkEnd w:id=\"" + id +
           "\"/></w:p>";
  }
  doc += "<w:sectPr/></w:body></w:document>";
  PartMap parts;
  parts["[Content_Types].xml"].assign(kTypes, kTypes + sizeof kTypes - 1);
  parts["_rels/.rels"].assign(kRels, kRels + sizeof kRels - 1);
  parts["word/document.xml"].assign(doc.begin(), doc.end());
  return parts;
}

// ---- Child-process measurement -------------------------------------------

struct Sample {
  double seconds = 0;
  double peakMB = 0;   // above the resident size when the step began
  double totalMB = 0;  // the child's whole peak resident size
  std::size_t bytes = 0;  // XML bytes, when the preparation counts them
  int code = -1;
};

// XML bytes counted by a preparation in the child.
std::size_t g_countedBytes = 0;

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Sample InChild(const std::function<void()>& prepare, const std::function<int()>& work) {
  // Freed heap pages still resident would be reused by the child without
  // showing in its resident size: hand them back first.
  malloc_trim(0);
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (prepare) prepare();
    malloc_trim(0);
    const long base = StatusKb("VmRSS:");
    // Reset the high-water mark to the current resident size.
    bool reset = false;
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      reset = std::fputs("5", f) >= 0;
      reset = (std::fclose(f) == 0) && reset;
    }
    // The step runs twice and its second run is timed: the first pays for
    // first touches of the heap, which after the fork are copies of the
    // parent's pages.  The cost is the processor time (user and system):
    // other work on the machine stretches the clock, much less this.  The
    // peak covers both runs.
    Sample s;
    s.code = work();
    const double t0 = CpuSeconds();
    if (s.code == 0) s.code = work();
    s.seconds = CpuSeconds() - t0;
    long peak = reset ? StatusKb("VmHWM:") : -1;
    if (peak < 0) {
      rusage ru{};
      getrusage(RUSAGE_SELF, &ru);
      peak = ru.ru_maxrss;
    }
    s.peakMB = static_cast<double>(peak - base) / 1024.0;
    s.totalMB = static_cast<double>(peak) / 1024.0;
    s.bytes = g_countedBytes;
    if (write(fds[1], &s, sizeof s) != sizeof s) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Sample s;
  const bool got = read(fds[0], &s, sizeof s) == sizeof s;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got) s.code = -2;  // the child died
  return s;
}

// A conversion and its floor measured in turns, so that both see the same
// state of the machine; the fastest of each, with its peak.
std::pair<Sample, Sample> MeasurePair(int runs, const std::function<int()>& work,
                                      const std::function<int()>& floorWork,
                                      const std::function<void()>& floorPrepare = nullptr) {
  Sample best, bestFloor;
  for (int i = 0; i < runs; ++i) {
    const Sample f = InChild(floorPrepare, floorWork);
    if (i == 0 || f.seconds < bestFloor.seconds) bestFloor = f;
    const Sample s = InChild(nullptr, work);
    if (i == 0 || s.seconds < best.seconds) best = s;
  }
  return {best, bestFloor};
}

// ---- Import and its floor ---------------------------------------------------

QZ_HGLOBAL ToGlobal(const void* bytes, std::size_t size) {
  QZ_HGLOBAL h = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, size);
  std::memcpy(QZ_GlobalLock(h), bytes, size);
  QZ_GlobalUnlock(h);
  return h;
}

// The host flags of the import's settings record; 0: no record.
DWORD g_hostFlags = 0;

void FreeHandle(ULONGLONG h) {
  if (h != 0) QZ_GlobalFree(reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(h)));
}

int ImportOnce(QZ_HGLOBAL input, QZ_HGLOBAL* block) {
  std::uint64_t io = 1800;
  HB_FILTER_SETTINGS settings{};
  settings.wVersion = hb::kHostVersion;
  settings.dwFlags = g_hostFlags;
  const int rc = QZ_Import(input, QZ_INVALID_HANDLE, nullptr, &io,
                           g_hostFlags != 0 ? &settings : nullptr, nullptr);
  *block = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(io));
  FreeHandle(settings.hTitle);
  FreeHandle(settings.hDocInfo);
  FreeHandle(settings.hUserProperties);
  return rc;
}

void NoStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
             int, const xmlChar**) {}
void NoEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void NoText(void*, const xmlChar*, int) {}

int ImportFloor(const Bytes& archive) {
  ZipPackage zip;
  if (!zip.Open(archive.data(), archive.size())) return 1;
  zip.SetExtractionLimit(std::uint64_t{4} << 30);
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = NoStart;
  sax.endElementNs = NoEnd;
  sax.characters = NoText;
  for (const auto& [name, part] : zip.Entries()) {
    if (!IsXmlPart(name)) continue;
    // Inflated piece by piece and each piece pushed into the parser, as the
    // import reads its parts.
    PartInflater inflater;
    if (inflater.Start(part) != kZipOk) return 2;
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    xmlCtxtUseOptions(ctxt, XML_PARSE_HUGE | XML_PARSE_NONET);
    const std::uint8_t* piece = nullptr;
    std::size_t size = 0;
    ZipResult r = kZipOk;
    while ((r = inflater.Next(piece, size)) == kZipOk && size != 0) {
      xmlParseChunk(ctxt, reinterpret_cast<const char*>(piece), static_cast<int>(size), 0);
    }
    xmlParseChunk(ctxt, nullptr, 0, 1);
    xmlFreeParserCtxt(ctxt);
    if (r != kZipOk) return 2;
  }
  return 0;
}

// ---- Export and its floor ---------------------------------------------------

double AvailableMB() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 13, "MemAvailable:") == 0) return std::atof(line.c_str() + 13) / 1024.0;
  return 1e12;
}

// ---- The table ---------------------------------------------------------------

void Row(const char* what, int mb, std::size_t xmlBytes, const Sample& conv, const Sample& floor) {
  const double xmlMB = static_cast<double>(xmlBytes) / kMB;
  std::printf("| %-6s | %7d | %7.1f | %7.3f | %8.1f | %7.3f | %10.1f | %5.2f | %8.1f | %13.1f |", what,
              mb, xmlMB, conv.seconds, xmlMB / conv.seconds, floor.seconds, xmlMB / floor.seconds,
              conv.seconds / floor.seconds, conv.peakMB, floor.peakMB);
  // A conversion that did not succeed is shown with its code: its time is
  // not that of the whole conversion.
  if (conv.code != 0) std::printf(" code %d", conv.code);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::vector<int> sizes;
  bool bookmarked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--flags" && i + 1 < argc) {
      g_hostFlags = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 16));
    } else if (arg == "--sizes" && i + 1 < argc) {
      for (const char* p = argv[++i]; *p != 0;) {
        char* end = nullptr;
        const long mb = std::strtol(p, &end, 10);
        if (end == p || mb <= 0) break;
        sizes.push_back(static_cast<int>(mb));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (arg == "--bookmarked-paragraphs") {
      bookmarked = true;
    } else {
      positional.push_back(arg);
    }
  }
  const std::string path = bookmarked             ? std::string("paragraphs each inside a bookmark")
                           : !positional.empty() ? positional[0]
                                                 : std::string(QZ_CORPUS_DIR) + "/pandoc/docx/tables.docx";
  const int maxMB = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 64;
  if (sizes.empty())
    for (int mb = 1; mb <= maxMB; mb *= 4) sizes.push_back(mb);
  PartMap base;
  if (!bookmarked) {
    std::ifstream file(path, std::ios::binary);
    const Bytes original((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (original.empty() || !ReadParts(original.data(), original.size(), base) ||
        base.count("word/document.xml") == 0) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
  }
  xmlInitParser();
  if (g_hostFlags != 0) std::printf("Host flags %#x.\n", static_cast<unsigned>(g_hostFlags));
  std::printf("Body of %s repeated; times are processor seconds (user and system) of a second run in a fresh child, the best of 15 runs (7 at 16 MB, 3 from 64 MB), conversion and floor in turns.\n", path.c_str());
  std::printf("MB/s = MB of part XML per second; peak = resident MB added during the step (child process).\n\n");
  std::printf("| step   | main MB | XML MB  | CPU s   | MB/s     | floor s | floor MB/s | ratio | peak MB  | floor peak MB |\n");
  std::printf("|--------|---------|---------|---------|----------|---------|------------|-------|----------|---------------|\n");
  double lastExportMB = 0;
  // Per size: the import's and the export's time, 0 when not measured.
  std::vector<std::pair<double, double>> costs;
  for (const int mb : sizes) {
    costs.emplace_back(0, 0);
    // Small steps are cheap and the most disturbed by other work: more runs.
    const int runs = mb >= 64 ? 3 : mb >= 16 ? 7 : 15;
    const std::size_t target = static_cast<std::size_t>(mb) << 20;
    const PartMap parts = bookmarked ? BookmarkedParagraphs(target) : Scaled(base, target);
    const Bytes archive = Pack(parts);
    const std::size_t xmlBytes = XmlBytes(parts);
    QZ_HGLOBAL input = ToGlobal(archive.data(), archive.size());
    const auto [imp, impFloor] = MeasurePair(
        runs,
        [&] {
          QZ_HGLOBAL block = nullptr;
          const int rc = ImportOnce(input, &block);
          if (block != nullptr) QZ_GlobalFree(block);
          return rc;
        },
        [&] { return ImportFloor(archive); });
    Row("import", mb, xmlBytes, imp, impFloor);
    if (imp.code == 0) costs.back().first = imp.seconds;

    // The floor's child exports once, counts the XML written and rebuilds
    // its part trees before its measurement starts.
    ExportInput ex;
    if (ImportOnce(input, &ex.block) != 0 || ex.block == nullptr) {
      std::printf("| export | %7d | the import gave no block\n", mb);
    } else if (lastExportMB * 4 * 1.5 > AvailableMB()) {
      std::printf("| export | %7d | skipped: about %.0f MB needed, %.0f MB available\n", mb,
                  lastExportMB * 4, AvailableMB());
    } else {
      const auto [exp, expFloor] = MeasurePair(
          runs, [&] { return ExportOnce(ex.block); }, [&] { return ExportFloor(ex); },
          [&] {
            PrepareExport(ex);
            g_countedBytes = ex.ok ? ex.xmlBytes : 0;
          });
      if (expFloor.bytes == 0) std::printf("| export | %7d | export of the block failed\n", mb);
      else Row("export", mb, expFloor.bytes, exp, expFloor);
      if (exp.code == 0 && expFloor.bytes != 0) costs.back().second = exp.seconds;
      lastExportMB = std::max(exp.totalMB, expFloor.totalMB);
    }
    if (ex.block != nullptr) QZ_GlobalFree(ex.block);
    QZ_GlobalFree(input);
    std::fflush(stdout);
  }
  // How the cost grows with the size: linear when it grows as the size does.
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    const auto ratio = [](double a, double b) { return a > 0 && b > 0 ? b / a : 0.0; };
    std::printf("\n%d MB against %d MB (%.2f times the size): import %.2f times the cost, export %.2f",
                sizes[i], sizes[i - 1], static_cast<double>(sizes[i]) / sizes[i - 1],
                ratio(costs[i - 1].first, costs[i].first), ratio(costs[i - 1].second, costs[i].second));
  }
  if (sizes.size() > 1) std::printf("\n");
  return 0;
}
