// Floating pictures and text frames in one story: paragraphs that each hold
// an anchored picture or a text box (a DrawingML shape with its text, a VML
// fallback beside it), all pictures drawn from a few media parts.
//
// BM_FloatingImportAgainstFloor/N: QZ_Import from memory against its floor
// measured in the same run, in turns (inflating every part piece by piece
// and a bare libxml2 SAX2 parse of the XML parts with empty callbacks).
// BM_FloatingExportAgainstFloor/N: QZ_Export of that import's host block
// against its floor: deflating the parts the export writes into an archive.
// BM_FloatingGrowth/N: import and export of N and of 8N objects in turns;
// "import_growth" and "export_growth" are the times of 8N over those of N
// (8 for a cost linear in the objects).
// Counters: processor seconds (best of the turns) and their ratios.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "include/qzdocx.h"
#include "package/zip.h"
#include "package_support.h"
#include "support/zip_builder.h"

namespace {

// Each benchmark below is registered with one iteration, so these turns are the only repeats a
// best time is taken from.
constexpr int kTurns = 3;
constexpr int kMediaParts = 4;

// Processor time of the whole process, all threads together. Time spent waiting for the disk or
// for other programs is not counted, which keeps the ratios steadier than a wall clock would.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs f once and lowers best if this run was faster. The caller sets best to the largest double
// beforehand, so the first run replaces it and later runs can only reduce it.
template <class F>
void BestOf(F&& f, double& best) {
  const double start = CpuSeconds();
  f();
  best = std::min(best, CpuSeconds() - start);
}

// Wraps a graphic in a wp:anchor whose settings vary with i on different periods (5 for behindDoc,
// 3 for the horizontal base, 4 for centring), so neighbouring objects rarely share the same mix.
std::string Anchor(int i, const std::string& graphic, const char* wrap) {
  const std::string id = std::to_string(i + 1);
  // 7919 shares no factor with 100000, so the stacking heights differ for the first 100000
  // objects: i = 13 gives 102947 % 100000 = 2947, hence 251661187. The product fits an int up to i
  // = 271181, and the largest document here has 50000 objects. Offsets are in EMU, 12700 to the
  // point: i = 7 is placed 7 points across and 3.5 points down.
  return "<wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
         "relativeHeight=\"" + std::to_string(251658240 + (i * 7919) % 100000) +
         "\" behindDoc=\"" + (i % 5 == 0 ? "1" : "0") +
         "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>"
         "<wp:positionH relativeFrom=\"" + (i % 3 == 0 ? "page" : "column") + "\">" +
         (i % 4 == 0 ? "<wp:align>center</wp:align>"
                     : "<wp:posOffset>" + std::to_string(12700 * (i % 50)) + "</wp:posOffset>") +
         "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>" +
         std::to_string(6350 * (i % 20)) + "</wp:posOffset></wp:positionV>"
         "<wp:extent cx=\"1905000\" cy=\"952500\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>" +
         wrap + "<wp:docPr id=\"" + id + "\" name=\"Object " + id + "\"/>" + graphic + "</wp:anchor>";
}

// One body paragraph per object: even i gives a picture with square wrapping, odd i a text box
// without wrapping. Both number themselves from i + 1, so the ids start at 1 and stay unique in
// the document.
std::string Object(int i) {
  const std::string id = std::to_string(i + 1);
  if (i % 2 == 0) {
    // The r:embed id has to match a relationship written by MakePackage, or the picture has no
    // media part to point to. For example i = 6 refers to rIdImg2, which is media/image3.png.
    const std::string graphic =
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image" + id + ".png\"/><pic:cNvPicPr/>"
        "</pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg" + std::to_string(i % kMediaParts) +
        "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
        "y=\"0\"/><a:ext cx=\"1905000\" cy=\"952500\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
        "</a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>";
    return "<w:p><w:r><w:t xml:space=\"preserve\">Figure " + id + " </w:t></w:r><w:r><w:drawing>" +
           Anchor(i, graphic, "<wp:wrapSquare wrapText=\"bothSides\"/>") + "</w:drawing></w:r></w:p>";
  }
  // The caption goes into both the Choice and the Fallback branch below. A reader that knows the
  // wps namespace takes the Choice and must leave the Fallback out, otherwise each caption would
  // appear twice. The fallback's 150pt by 75pt is the same size as the anchor's 1905000 by 952500
  // EMU.
  const std::string text = "<w:p><w:r><w:t>Caption " + id + " in its own box</w:t></w:r></w:p>";
  const std::string graphic =
      "<a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
      "<wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1905000\" "
      "cy=\"952500\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></wps:spPr><wps:txbx>"
      "<w:txbxContent>" + text + "</w:txbxContent></wps:txbx><wps:bodyPr lIns=\"91440\" tIns=\"45720\" "
      "rIns=\"91440\" bIns=\"45720\"/></wps:wsp></a:graphicData></a:graphic>";
  return "<w:p><w:r><w:t xml:space=\"preserve\">Box " + id + " </w:t></w:r><w:r><mc:AlternateContent>"
         "<mc:Choice Requires=\"wps\"><w:drawing>" + Anchor(i, graphic, "<wp:wrapNone/>") +
         "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape style=\"position:absolute;width:150pt;"
         "height:75pt\"><v:textbox><w:txbxContent>" + text + "</w:txbxContent></v:textbox></v:shape>"
         "</w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
}

// Builds the whole package in memory. The part names given to zip.Add, the content types and the
// relationship targets must agree, since a reader finds the document and its pictures through
// them.
std::vector<std::uint8_t> MakePackage(int objects) {
  qztest::ZipBuilder zip;
  zip.Add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
          "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  zip.Add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
          "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  const std::string relBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                     "package/2006/relationships\">";
  for (int m = 0; m < kMediaParts; ++m) {
    const std::string name = "media/image" + std::to_string(m + 1) + ".png";
    rels += "<Relationship Id=\"rIdImg" + std::to_string(m) + "\" Type=\"" + relBase + "image\" Target=\"" +
            name + "\"/>";
    std::vector<std::uint8_t> bytes(4 * 1024);
    // The generator below stays at zero once it is zero, so the seed must not be zero. An odd
    // factor times m + 1, taken modulo 2^32, cannot be zero for these small values, and it gives
    // each media part its own bytes.
    std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(m + 1);
    for (std::uint8_t& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    // Only these first eight bytes are those of a PNG file; the rest is noise and not a picture
    // that could be decoded.
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(std::begin(signature), std::end(signature), bytes.begin());
    // Stored without compression, because noise would not shrink.
    zip.Add("word/" + name, bytes, qztest::Method::Store);
  }
  rels += "</Relationships>";
  // Added after the loop because each pass appends its own relationship to the string.
  zip.Add("word/_rels/document.xml.rels", rels);
  std::string body;
  // An estimate of 2000 bytes per object, to spare repeated regrowth. A longer body still works,
  // as the string grows when it must.
  body.reserve(static_cast<std::size_t>(objects) * 2000);
  for (int i = 0; i < objects; ++i) body += Object(i);
  // The root declares every prefix used by the strings from Anchor and Object. This includes wps,
  // which the Requires attribute names by its prefix.
  zip.Add("word/document.xml",
          "<?xml version=\"1.0\"?><w:document "
          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
          "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
          "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
          "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<w:body>" + body + "<w:sectPr/></w:body></w:document>");
  return zip.Build();
}

// Imports the package and returns the host block, or null on failure. The caller owns the block
// and frees it with QZ_GlobalFree.
QZ_HGLOBAL ImportBlock(const std::vector<std::uint8_t>& package) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  // This variable works both ways: it goes in holding the same 1800 as wVersion and comes back
  // holding the block's handle, which the cast below recovers.
  std::uint64_t cell = 1800;
  if (QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr) != 0) return nullptr;
  return reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
}

// Freeing the output is part of the timed work, and it keeps memory from piling up over the turns.
// The block itself is left to the caller, so one import can serve many exports.
void ExportOnce(QZ_HGLOBAL block) {
  QZ_HGLOBAL out = nullptr;
  std::uint32_t size = 0;
  QZ_Export(block, QZ_INVALID_HANDLE, &out, nullptr, &size);
  if (out != nullptr) QZ_GlobalFree(out);
}

void BM_FloatingImportAgainstFloor(benchmark::State& state) {
  const std::vector<std::uint8_t> package = MakePackage(static_cast<int>(state.range(0)));
  // An import outside the timing, which shows that the package can be read and lets the heap grow
  // before the first measured turn.
  if (!qzbench::ImportOnce(package)) {
    state.SkipWithError("import failed");
    return;
  }
  double importBest = std::numeric_limits<double>::max();
  double floorBest = importBest;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      // Floor and import alternate, so a slow spell of the machine tends to touch both and not
      // just one side of the ratio.
      BestOf([&] { qzbench::ImportFloor(package); }, floorBest);
      BestOf([&] { qzbench::ImportOnce(package); }, importBest);
    }
  }
  state.counters["import_s"] = importBest;
  state.counters["floor_s"] = floorBest;
  state.counters["ratio"] = importBest / floorBest;
  state.counters["package_MB"] = static_cast<double>(package.size()) / (1 << 20);
}
// The fixed single iteration stops the library from choosing its own count. The time it prints
// covers all turns of floor and import together, so the counters are the figures to read.
BENCHMARK(BM_FloatingImportAgainstFloor)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FloatingExportAgainstFloor(benchmark::State& state) {
  QZ_HGLOBAL block = ImportBlock(MakePackage(static_cast<int>(state.range(0))));
  if (block == nullptr) {
    state.SkipWithError("import failed");
    return;
  }
  // One export tells the parts it writes; the floor deflates the same.
  std::map<std::string, std::vector<std::uint8_t>> parts;
  {
    QZ_HGLOBAL out = nullptr;
    std::uint32_t size = 0;
    if (QZ_Export(block, QZ_INVALID_HANDLE, &out, nullptr, &size) != 0) {
      QZ_GlobalFree(block);
      state.SkipWithError("export failed");
      return;
    }
    // The archive is copied out so that the handle can be freed at once. The copy stays alive
    // until every entry has been extracted.
    std::vector<std::uint8_t> archive(size);
    std::memcpy(archive.data(), QZ_GlobalLock(out), size);
    QZ_GlobalUnlock(out);
    QZ_GlobalFree(out);
    ZipPackage zip;
    zip.Open(archive.data(), archive.size());
    for (const auto& [name, part] : zip.Entries()) part.ExtractData(parts[name]);
  }
  // Builds a new package on each call, because AddPart takes its Part by move. The extracted data
  // is only read, so every turn deflates the same parts. The output is freed here as in
  // ExportOnce, which keeps both sides comparable.
  const auto floor = [&] {
    ZipPackage zip;
    for (const auto& [name, data] : parts) {
      Part p;
      p.SetNameUtf8(name);
      p.SetData(data.data(), data.size());
      zip.AddPart(std::move(p));
    }
    HGLOBAL out = nullptr;
    zip.SaveToHGlobal(&out);
    QZ_GlobalFree(out);
  };
  double exportBest = std::numeric_limits<double>::max();
  double floorBest = exportBest;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      BestOf(floor, floorBest);
      BestOf([&] { ExportOnce(block); }, exportBest);
    }
  }
  // The size has to be read before the block is freed on the next line.
  state.counters["host_MB"] = static_cast<double>(QZ_GlobalSize(block)) / (1 << 20);
  QZ_GlobalFree(block);
  state.counters["export_s"] = exportBest;
  state.counters["floor_s"] = floorBest;
  state.counters["ratio"] = exportBest / floorBest;
}
BENCHMARK(BM_FloatingExportAgainstFloor)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

// With the registered 6250 the two documents hold 6250 and 50000 objects.
void BM_FloatingGrowth(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t> single = MakePackage(n);
  const std::vector<std::uint8_t> eight = MakePackage(8 * n);
  // Both blocks are made before the timing, so the export figures contain no import work.
  QZ_HGLOBAL singleBlock = ImportBlock(single);
  QZ_HGLOBAL eightBlock = ImportBlock(eight);
  if (singleBlock == nullptr || eightBlock == nullptr) {
    // One import may have succeeded while the other failed, so each block is checked by itself
    // before it is freed.
    if (singleBlock) QZ_GlobalFree(singleBlock);
    if (eightBlock) QZ_GlobalFree(eightBlock);
    state.SkipWithError("import failed");
    return;
  }
  double importSingle = std::numeric_limits<double>::max(), importEight = importSingle;
  double exportSingle = importSingle, exportEight = importSingle;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      BestOf([&] { qzbench::ImportOnce(single); }, importSingle);
      BestOf([&] { qzbench::ImportOnce(eight); }, importEight);
      BestOf([&] { ExportOnce(singleBlock); }, exportSingle);
      BestOf([&] { ExportOnce(eightBlock); }, exportEight);
    }
  }
  QZ_GlobalFree(singleBlock);
  QZ_GlobalFree(eightBlock);
  // Times of 0.1 s and 0.8 s give 8; a cost growing with the square of the objects would come near
  // 64.
  state.counters["import_growth"] = importEight / importSingle;
  state.counters["export_growth"] = exportEight / exportSingle;
}
BENCHMARK(BM_FloatingGrowth)->Arg(6250)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
