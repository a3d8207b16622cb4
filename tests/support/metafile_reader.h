// A reader of Windows metafiles for tests, written from the published record
// layout and independent of the library: the header, every record with its
// parameters, and the enhanced metafile carried in "WMFC" comment records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qztest {

struct WmfRecord {
  std::uint32_t offset = 0;  // from the start of the metafile
  std::uint32_t words = 0;   // record size in 16-bit words
  std::uint16_t function = 0;
  std::vector<std::uint8_t> params;  // everything after the function

  std::uint16_t Word(std::size_t i) const;  // i-th 16-bit parameter
  std::int16_t Short(std::size_t i) const { return static_cast<std::int16_t>(Word(i)); }
  std::uint32_t Dword(std::size_t byteOffset) const;
};

struct WmfFile {
  std::uint16_t type = 0;
  std::uint16_t headerWords = 0;
  std::uint16_t version = 0;
  std::uint32_t sizeWords = 0;
  std::uint16_t objects = 0;
  std::uint32_t largestRecord = 0;
  std::vector<WmfRecord> records;  // the end record last
};

// Parses a metafile without a placeable header; false with a reason in
// `error` when the header or a record is damaged or the end record is missing.
bool ParseWmf(const std::vector<std::uint8_t>& bytes, WmfFile& out, std::string& error);

// The enhanced metafile of the "WMFC" comment records, checked for a
// consistent count, sizes and order; empty with `error` set otherwise.
std::vector<std::uint8_t> ExtractEmbeddedEmf(const WmfFile& wmf, std::string& error);

// Runs wmf2svg over the bytes; "" when it converts them, its output when it
// refuses them, "skip" when wmf2svg is not installed.
std::string CheckWithWmf2svg(const std::vector<std::uint8_t>& bytes, const std::string& name);

// An enhanced metafile for tests: a header record of `headerSize` bytes (88,
// 100 or 108) with the given bounds, a picture frame of 10583 x 5291
// hundredths of a millimetre and a 1920 x 1080 pixel, 508 x 286 mm reference
// device, `fill` bytes of comment records, the end record.
std::vector<std::uint8_t> MakeTestEmf(std::uint32_t headerSize, std::size_t fill,
                                      std::int32_t left = 10, std::int32_t top = 20,
                                      std::int32_t right = 409, std::int32_t bottom = 219);

// Whole files.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// A fresh directory under the build's temporary folder.
std::string MakeTempDir(const std::string& stem);

}  // namespace qztest
