// Importing a body of pictures: paragraphs that each hold a DrawingML
// picture, in turn inline and anchored, all drawn from a few media parts,
// each with its own name and (every fourth) a hyperlink.
//
// BM_ImportPicturesAgainstFloor/N: QZ_Import from memory against the floor
// measured in the same run, in turns (inflating every part piece by piece
// and a bare libxml2 SAX2 push parse of the XML parts with empty callbacks,
// and writing each inline picture's bytes once into a block of their total
// size, as every inline object record carries them); counters: import and
// floor processor seconds (best of the turns) and their ratio, the ratio
// against inflating and parsing alone, and the pictures per second.
// BM_ImportPicturesGrowth/N: the import of N and of 2N pictures in turns;
// "growth" is the time of 2N over the time of N (2 for a cost linear in the
// pictures).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "package/zip.h"
#include "package_support.h"
#include "support/zip_builder.h"

namespace {

constexpr int kMediaParts = 4;
constexpr int kTurns = 5;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string Picture(int i) {
  const std::string id = std::to_string(i + 1);
  const std::string media = "rIdImg" + std::to_string(i % kMediaParts);
  const std::string link = i % 4 == 0 ? "<a:hlinkClick r:id=\"rIdLink\"/>" : "";
  const std::string graphic =
      "<wp:docPr id=\"" + id + "\" name=\"Picture " + id + "\">" + link +
      "</wp:docPr><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/>"
      "</wp:cNvGraphicFramePr><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
      "<pic:cNvPr id=\"0\" name=\"image" + id + ".png\"/><pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"" + media + "\"/><a:stretch><a:fillRect/></a:stretch>"
      "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1905000\" "
      "cy=\"1270000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
      "</pic:pic></a:graphicData></a:graphic>";
  std::string drawing;
  if (i % 2 == 0) {
    drawing = "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent "
              "cx=\"1905000\" cy=\"1270000\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>" +
              graphic + "</wp:inline>";
  } else {
    drawing = "<wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" "
              "simplePos=\"0\" relativeHeight=\"" + std::to_string(251658240 + i) +
              "\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
              "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\">"
              "<wp:posOffset>" + std::to_string(12700 * (i % 50)) + "</wp:posOffset>"
              "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:align>top</wp:align>"
              "</wp:positionV><wp:extent cx=\"1905000\" cy=\"1270000\"/><wp:effectExtent l=\"0\" "
              "t=\"0\" r=\"0\" b=\"0\"/><wp:wrapSquare wrapText=\"bothSides\"/>" +
              graphic + "</wp:anchor>";
  }
  return "<w:p><w:r><w:t xml:space=\"preserve\">Figure " + id + " </w:t></w:r><w:r><w:drawing>" +
         drawing + "</w:drawing></w:r></w:p>";
}

std::vector<std::uint8_t> MakePackage(int pictures, std::vector<std::vector<std::uint8_t>>* media = nullptr) {
  qztest::ZipBuilder zip;
  zip.Add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
          "ContentType=\"application/xml\"/><Default Extension=\"png\" "
          "ContentType=\"image/png\"/><Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml."
          "document.main+xml\"/></Types>");
  zip.Add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>");
  const std::string relBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
      "2006/relationships\"><Relationship Id=\"rIdLink\" Type=\"" + relBase +
      "hyperlink\" Target=\"http://example.com/figures\" TargetMode=\"External\"/>";
  for (int m = 0; m < kMediaParts; ++m) {
    const std::string name = "media/image" + std::to_string(m + 1) + ".png";
    rels += "<Relationship Id=\"rIdImg" + std::to_string(m) + "\" Type=\"" + relBase +
            "image\" Target=\"" + name + "\"/>";
    // Pictures of some tens of kilobytes, not compressible to nothing.
    std::vector<std::uint8_t> bytes(48 * 1024);
    std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(m + 1);
    for (std::uint8_t& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(std::begin(signature), std::end(signature), bytes.begin());
    zip.Add("word/" + name, bytes, qztest::Method::Store);
    if (media != nullptr) media->push_back(bytes);
  }
  rels += "</Relationships>";
  zip.Add("word/_rels/document.xml.rels", rels);
  std::string body;
  body.reserve(static_cast<std::size_t>(pictures) * 1800);
  for (int i = 0; i < pictures; ++i) body += Picture(i);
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

template <class F>
double BestOf(F&& f, double& best) {
  const double start = CpuSeconds();
  f();
  const double t = CpuSeconds() - start;
  best = std::min(best, t);
  return t;
}

void BM_ImportPicturesAgainstFloor(benchmark::State& state) {
  const int pictures = static_cast<int>(state.range(0));
  std::vector<std::vector<std::uint8_t>> media;
  const std::vector<std::uint8_t> package = MakePackage(pictures, &media);
  // A first import outside the timing pays for the heap's first touches.
  if (!qzbench::ImportOnce(package)) {
    state.SkipWithError("import failed");
    return;
  }
  // The inline pictures (every other one) carry their part's bytes.
  std::vector<qzbench::OutputPiece> pieces;
  for (int i = 0; i < pictures; i += 2) {
    const std::vector<std::uint8_t>& m = media[static_cast<std::size_t>(i % kMediaParts)];
    pieces.push_back({m.data(), m.size()});
  }
  double importBest = std::numeric_limits<double>::max();
  double floorBest = importBest;
  double outputBest = importBest;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      BestOf([&] { qzbench::ImportFloor(package); }, floorBest);
      BestOf([&] { qzbench::OutputFloor(pieces); }, outputBest);
      BestOf([&] { qzbench::ImportOnce(package); }, importBest);
    }
  }
  state.counters["import_s"] = importBest;
  state.counters["floor_s"] = floorBest + outputBest;
  state.counters["output_s"] = outputBest;
  state.counters["ratio"] = importBest / (floorBest + outputBest);
  state.counters["ratio_without_output"] = importBest / floorBest;
  state.counters["pictures_per_s"] = pictures / importBest;
  state.counters["package_MB"] = static_cast<double>(package.size()) / (1 << 20);
}
BENCHMARK(BM_ImportPicturesAgainstFloor)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ImportPicturesGrowth(benchmark::State& state) {
  const int pictures = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t> single = MakePackage(pictures);
  const std::vector<std::uint8_t> twice = MakePackage(2 * pictures);
  if (!qzbench::ImportOnce(single) || !qzbench::ImportOnce(twice)) {
    state.SkipWithError("import failed");
    return;
  }
  double singleBest = std::numeric_limits<double>::max();
  double twiceBest = singleBest;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      BestOf([&] { qzbench::ImportOnce(single); }, singleBest);
      BestOf([&] { qzbench::ImportOnce(twice); }, twiceBest);
    }
  }
  state.counters["single_s"] = singleBest;
  state.counters["twice_s"] = twiceBest;
  state.counters["growth"] = twiceBest / singleBest;
}
BENCHMARK(BM_ImportPicturesGrowth)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
