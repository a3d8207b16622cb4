// Extracting a large deflated entry (`Part::ExtractData`: checks, allocation,
// inflate, CRC-32) against a bare raw inflate of the same bytes into a new
// buffer, side by side; and the end-record search over a comment full of
// false end records.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "package/zip.h"

namespace {

// Body XML of a document: paragraphs of runs with random words, about 4:1
// under deflate like real main parts.
std::string MakeXml(std::size_t bytes) {
  std::mt19937 gen(42);
  std::string xml = "<w:document><w:body>";
  while (xml.size() < bytes) {
    xml += "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
           "<w:t xml:space=\"preserve\">";
    const int words = 5 + static_cast<int>(gen() % 20);
    for (int w = 0; w < words; ++w) {
      const int letters = 2 + static_cast<int>(gen() % 9);
      for (int i = 0; i < letters; ++i) xml += static_cast<char>('a' + gen() % 26);
      xml += ' ';
    }
    xml += "</w:t></w:r></w:p>\n";
  }
  return xml + "</w:body></w:document>";
}

struct Fixture {
  std::string xml;
  std::vector<std::uint8_t> archive;
  ZipPackage zip;
  Part part;

  explicit Fixture(std::size_t bytes) : xml(MakeXml(bytes)) {
    ZipPackage writer;
    Part entry;
    entry.SetNameUtf8("word/document.xml");
    if (entry.SetData(xml.data(), xml.size()) != kZipOk) std::abort();
    writer.AddPart(std::move(entry));
    archive.resize(static_cast<std::size_t>(writer.ComputeArchiveSize()));
    if (writer.Write(archive.data(), archive.size()) != kZipOk) std::abort();
    if (!zip.Open(archive.data(), archive.size())) std::abort();
    zip.SetExtractionLimit(~std::uint64_t{0});
    if (!zip.FindPartUtf8("word/document.xml", part)) std::abort();
  }

  const std::uint8_t* Compressed() const {
    return archive.data() + sizeof(ZP_LOCAL_HEADER) + part.GetName().size();
  }
};

Fixture& TheFixture() {
  static Fixture f(64u << 20);
  return f;
}

void BM_ExtractData(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    Part part;
    f.zip.FindPartUtf8("word/document.xml", part);
    std::vector<std::uint8_t> out;
    if (part.ExtractData(out) != kZipOk) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.xml.size()));
}

// Extraction into a vector kept across calls, as a caller that reads part
// after part into one buffer does.
void BM_ExtractDataReusedVector(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (f.part.ExtractData(out) != kZipOk) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.xml.size()));
}

// The floor: one raw inflate call into a new, uninitialised buffer.
void BM_BareInflate(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::size_t size = f.part.GetUncompressedSize();
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
    z_stream s{};
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = const_cast<Bytef*>(f.Compressed());
    s.avail_in = f.part.GetCompressedSize();
    s.next_out = out.get();
    s.avail_out = static_cast<uInt>(size);
    if (inflate(&s, Z_NO_FLUSH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&s);
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.xml.size()));
}

// The same into a buffer reused across iterations (pages already mapped).
void BM_BareInflateReusedBuffer(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::size_t size = f.part.GetUncompressedSize();
  std::vector<std::uint8_t> out(size);
  for (auto _ : state) {
    z_stream s{};
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = const_cast<Bytef*>(f.Compressed());
    s.avail_in = f.part.GetCompressedSize();
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(size);
    if (inflate(&s, Z_NO_FLUSH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&s);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.xml.size()));
}

void BM_Crc32(benchmark::State& state) {
  Fixture& f = TheFixture();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(f.xml.data());
  for (auto _ : state) benchmark::DoNotOptimize(ZipCrc32(0, bytes, f.xml.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.xml.size()));
}

// An archive of many central headers and a comment full of end records that
// point at them with one entry too many: without a bound every candidate
// walks the whole directory.
std::vector<std::uint8_t> FalseEndRecords(std::size_t headers) {
  std::vector<std::uint8_t> zip;
  auto put16 = [&](std::uint16_t v) { zip.push_back(v & 0xFF); zip.push_back(v >> 8); };
  auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  ZP_LOCAL_HEADER local{};
  local.signature = kZipLocalSignature;
  zip.resize(sizeof local);
  std::memcpy(zip.data(), &local, sizeof local);
  const auto dirOffset = static_cast<std::uint32_t>(zip.size());
  for (std::size_t i = 0; i < headers; ++i) {
    ZP_CENTRAL_HEADER c{};
    c.signature = kZipCentralSignature;
    const std::size_t at = zip.size();
    zip.resize(at + sizeof c);
    std::memcpy(zip.data() + at, &c, sizeof c);
  }
  const auto dirSize = static_cast<std::uint32_t>(zip.size() - dirOffset);
  const std::size_t records = 65535 / 22;
  for (std::size_t i = 0; i <= records; ++i) {
    put32(kZipEndSignature);
    put16(0);
    put16(0);
    put16(static_cast<std::uint16_t>(headers + 1));
    put16(static_cast<std::uint16_t>(headers + 1));
    put32(dirSize);
    put32(dirOffset);
    put16(i == 0 ? static_cast<std::uint16_t>(records * 22) : 0);
  }
  return zip;
}

void BM_OpenFalseEndRecords(benchmark::State& state) {
  const auto zip = FalseEndRecords(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    ZipPackage pkg;
    benchmark::DoNotOptimize(pkg.Open(zip.data(), zip.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(zip.size()));
}

}  // namespace

BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInflateReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractDataReusedVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFalseEndRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
