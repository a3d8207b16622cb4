// The round trip of many distinct pictures: 2,000 inline pictures of 50 KB,
// each its own media part.
//
// BM_PicturesImportAgainstFloor: QZ_Import from memory against its floor in
// the same run, in turns: inflating every part of the package and a bare
// libxml2 SAX2 parse of its XML parts, and writing the pictures' bytes once
// into a block of their size, as the host block must carry them ("ratio");
// "ratio_without_output" is against the inflating and parsing alone, and
// "ratio_global" the import of the package from a global block (read in
// place, where memory input is first copied) against the floor.
// BM_PicturesExportAgainstFloor: QZ_Export of that import's host block
// against its floor: deflating the parts the export writes into an archive
// and saving it.
// Counters: processor seconds of each (best of the turns) and their ratio.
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

// Generates a package of pictures and compares the processor time of importing and exporting it
// with that of the bare work underneath. MakePackage feeds both benchmarks: the import one times
// the package itself, the export one first turns it into a host block with ImportBlock and times
// exports of that. BestOf keeps the smallest time of each step over kTurns turns, and the counters
// come from those minima; the time the benchmark library reports covers all the steps of the loop
// together.
constexpr int kTurns = 3;
constexpr std::size_t kPictureBytes = 50 * 1024;

// Counts the processor time of the whole process, all threads included; time spent waiting does
// not show.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Only ever lowers best, which lives in the caller and carries over from turn to turn. It must
// therefore start above any real time; the callers use the largest double.
template <class F>
void BestOf(F&& f, double& best) {
  const double start = CpuSeconds();
  f();
  best = std::min(best, CpuSeconds() - start);
}

// Gathers the relationships and the body in one loop and adds both parts after it, once they are
// complete. If media is given, it receives a copy of each picture in the order of the body.
std::vector<std::uint8_t> MakePackage(int pictures, std::vector<std::vector<std::uint8_t>>* media = nullptr) {
  qztest::ZipBuilder zip;
  zip.Add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
          "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  zip.Add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>");
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
      "2006/relationships\">";
  std::string body;
  // A fixed seed gives the same pictures on every call, so runs can be compared. It must not be
  // zero: the shifts and xors below would then yield nothing but zeros.
  std::uint32_t x = 0x9E3779B9u;
  for (int i = 0; i < pictures; ++i) {
    const std::string n = std::to_string(i + 1);
    // The id ties the picture to the r:embed in the body, and the target is relative to word/. For
    // i = 0, rIdImg1 leads to media/image1.png, which is the part word/media/image1.png added
    // below.
    rels += "<Relationship Id=\"rIdImg" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"media/image" + n + ".png\"/>";
    // Pictures that do not compress, as real ones.
    std::vector<std::uint8_t> bytes(kPictureBytes);
    for (std::uint8_t& b : bytes) {
      // A xorshift generator: each byte advances the 32-bit state once and takes its low eight
      // bits. The state runs on from one picture to the next, which is what makes the pictures
      // distinct.
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Overwrites the first eight bytes with the PNG signature, so the size stays kPictureBytes;
    // what follows is noise and not a decodable image.
    std::copy(std::begin(signature), std::end(signature), bytes.begin());
    zip.Add("word/media/image" + n + ".png", bytes);
    if (media != nullptr) media->push_back(bytes);
    // Extents are in EMU, 12,700 to the point, so each picture is shown at 150 by 100 points.
    body += "<w:p><w:r><w:t>Figure " + n + " </w:t></w:r><w:r><w:drawing><wp:inline distT=\"0\" "
            "distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"1905000\" cy=\"1270000\"/>"
            "<wp:docPr id=\"" + n + "\" name=\"Picture " + n + "\"/><a:graphic><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
            "<pic:cNvPr id=\"0\" name=\"image" + n + ".png\"/><pic:cNvPicPr/></pic:nvPicPr>"
            "<pic:blipFill><a:blip r:embed=\"rIdImg" + n + "\"/><a:stretch><a:fillRect/></a:stretch>"
            "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1905000\" "
            "cy=\"1270000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
            "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  }
  rels += "</Relationships>";
  zip.Add("word/_rels/document.xml.rels", rels);
  zip.Add("word/document.xml",
          "<?xml version=\"1.0\"?><w:document "
          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<w:body>" + body + "<w:sectPr/></w:body></w:document>");
  return zip.Build();
}

// The import's host block.
std::vector<std::uint8_t> ImportBlock(const std::vector<std::uint8_t>& package) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  // Goes in holding the same number as wVersion and comes back holding the handle of the new block
  // as an integer.
  std::uint64_t cell = 1800;
  // An empty vector stands for a failed import; the export benchmark tests for it.
  if (QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr) != 0) return {};
  auto* handle = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const std::size_t size = QZ_GlobalSize(handle);
  const auto* p = static_cast<const std::uint8_t*>(QZ_GlobalLock(handle));
  // Copied before the unlock and the free, so the result does not depend on the global block.
  std::vector<std::uint8_t> block(p, p + size);
  QZ_GlobalUnlock(handle);
  QZ_GlobalFree(handle);
  return block;
}

void BM_PicturesImportAgainstFloor(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> media;
  const std::vector<std::uint8_t> package = MakePackage(static_cast<int>(state.range(0)), &media);
  // An untimed trial import; a package that fails ends the benchmark here, before the input block
  // is allocated.
  if (!qzbench::ImportOnce(package)) {
    state.SkipWithError("import failed");
    return;
  }
  std::vector<qzbench::OutputPiece> pieces;
  // The pieces only point into media, which must stay alive and unchanged while OutputFloor uses
  // them.
  for (const std::vector<std::uint8_t>& m : media) pieces.push_back({m.data(), m.size()});
  // Filled once, outside the measured steps, and handed to every global import.
  // ImportFromGlobalOnce frees only the block it gets back, so this one is freed after the loop.
  HGLOBAL input = plat::GlobalAlloc(GHND, package.size());
  std::memcpy(plat::GlobalLock(input), package.data(), package.size());
  plat::GlobalUnlock(input);
  const auto inputSize = static_cast<DWORD>(package.size());
  double importBest = std::numeric_limits<double>::max();
  double floorBest = importBest;
  double outputBest = importBest;
  double globalBest = importBest;
  for (auto _ : state) {
    // The four steps alternate within a turn, so that a slow spell of the machine does not fall on
    // one of them alone.
    for (int turn = 0; turn < kTurns; ++turn) {
      BestOf([&] { qzbench::ImportFloor(package); }, floorBest);
      BestOf([&] { qzbench::OutputFloor(pieces); }, outputBest);
      BestOf([&] { qzbench::ImportOnce(package); }, importBest);
      BestOf([&] { qzbench::ImportFromGlobalOnce(input, inputSize); }, globalBest);
    }
  }
  plat::GlobalFree(input);
  state.counters["import_global_s"] = globalBest;
  state.counters["ratio_global"] = globalBest / (floorBest + outputBest);
  state.counters["import_s"] = importBest;
  state.counters["floor_s"] = floorBest + outputBest;
  state.counters["output_s"] = outputBest;
  // With a floor of 0.5 s, an output of 0.1 s and an import of 0.9 s, this is 0.9 / 0.6 = 1.5, and
  // the ratio without output is 0.9 / 0.5 = 1.8.
  state.counters["ratio"] = importBest / (floorBest + outputBest);
  state.counters["ratio_without_output"] = importBest / floorBest;
  state.counters["package_MB"] = static_cast<double>(package.size()) / (1 << 20);
}
// One iteration is enough because the loop body repeats the steps kTurns times itself; each
// minimum is thus taken over three runs.
BENCHMARK(BM_PicturesImportAgainstFloor)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PicturesExportAgainstFloor(benchmark::State& state) {
  const std::vector<std::uint8_t> block = ImportBlock(MakePackage(static_cast<int>(state.range(0))));
  QZ_HGLOBAL handle = QZ_GlobalAlloc(0x2, block.size());
  std::memcpy(QZ_GlobalLock(handle), block.data(), block.size());
  QZ_GlobalUnlock(handle);
  // One export tells the parts it writes; the floor deflates the same.
  std::map<std::string, std::vector<std::uint8_t>> parts;
  {
    QZ_HGLOBAL out = nullptr;
    std::uint32_t size = 0;
    // The empty test comes first, so a failed import is never passed on to the export.
    if (block.empty() || QZ_Export(handle, QZ_INVALID_HANDLE, &out, nullptr, &size) != 0) {
      state.SkipWithError("export failed");
      return;
    }
    std::vector<std::uint8_t> archive(size);
    std::memcpy(archive.data(), QZ_GlobalLock(out), size);
    QZ_GlobalUnlock(out);
    QZ_GlobalFree(out);
    ZipPackage zip;
    zip.Open(archive.data(), archive.size());
    // Indexing creates the empty entry that ExtractData then fills. The map keeps the parts sorted
    // by name, which is the order the floor adds them in.
    for (const auto& [name, part] : zip.Entries()) part.ExtractData(parts[name]);
  }
  // Builds a new package on each call, so no turn can reuse work of the one before.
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
  // Frees its output inside the measured step, as the floor does, so the cost of the release falls
  // on both sides of the ratio.
  const auto exportOnce = [&] {
    QZ_HGLOBAL out = nullptr;
    std::uint32_t size = 0;
    QZ_Export(handle, QZ_INVALID_HANDLE, &out, nullptr, &size);
    QZ_GlobalFree(out);
  };
  double exportBest = std::numeric_limits<double>::max();
  double floorBest = exportBest;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      BestOf(floor, floorBest);
      BestOf(exportOnce, exportBest);
    }
  }
  // Every turn exports from this block, so it can go only after the loop.
  QZ_GlobalFree(handle);
  state.counters["export_s"] = exportBest;
  state.counters["floor_s"] = floorBest;
  state.counters["ratio"] = exportBest / floorBest;
  state.counters["host_MB"] = static_cast<double>(block.size()) / (1 << 20);
}
BENCHMARK(BM_PicturesExportAgainstFloor)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
