// Opens the input as a ZIP archive and extracts every entry, whole and
// piece by piece.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "package/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the input is caught.
  std::vector<std::uint8_t> archive(data, data + size);
  ZipPackage zip;
  if (!zip.Open(archive.data(), archive.size())) return 0;
  // Keep the fuzzer within its memory limit on entries that declare large
  // but possible sizes.
  zip.SetExtractionLimit(std::uint64_t{256} << 20);
  for (const auto& [name, entry] : zip.Entries()) {
    Part part;
    if (name.empty() || name.front() != '/') {
      if (!zip.FindPartUtf8(name, part)) __builtin_trap();
    } else {
      part = entry;
    }
    std::vector<std::uint8_t> out;
    const ZipResult result = part.ExtractData(out);
    if (result == kZipOk && out.size() != part.GetUncompressedSize()) __builtin_trap();
    if (result != kZipOk && !out.empty()) __builtin_trap();
    // Piece by piece: the same code, and the same bytes or a prefix of them.
    // (Each extraction is charged, so a cap reached by the second one is
    // the only difference allowed.)
    PartInflater inflater;
    ZipResult streamed = inflater.Start(part);
    std::size_t at = 0;
    while (streamed == kZipOk) {
      const std::uint8_t* piece = nullptr;
      std::size_t n = 0;
      streamed = inflater.Next(piece, n);
      if (n == 0) break;
      if (result == kZipOk &&
          (at + n > out.size() || std::memcmp(out.data() + at, piece, n) != 0)) {
        __builtin_trap();
      }
      at += n;
    }
    if (streamed != result && streamed != kZipOutOfMemory) __builtin_trap();
    if (streamed == kZipOk && at != out.size()) __builtin_trap();
  }
  return 0;
}
