// Builder of ZIP archives for test fixtures, independent of the library's own
// writer.  Entries are stored or deflated; any header field can be overridden
// to make damaged archives.
//
//   qztest::ZipBuilder b;
//   b.Add("word/document.xml", xml);                       // deflated
//   b.Add("word/media/image1.png", png, qztest::Method::Store);
//   auto& e = b.Add("word\\styles.xml", styles);            // backslash kept
//   e.dataDescriptor = true;                                // flag bit 3
//   std::vector<uint8_t> bytes = b.Build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qztest {

enum class Method { Store, Deflate };

std::vector<std::uint8_t> ToBytes(std::string_view text);
// Raw deflate (no zlib header), default level.
std::vector<std::uint8_t> RawDeflate(const std::vector<std::uint8_t>& data);
std::uint32_t Crc32(const std::vector<std::uint8_t>& data);

struct ZipEntry {
  std::string name;                // written in both headers unless overridden
  std::vector<std::uint8_t> data;  // uncompressed bytes
  Method method = Method::Deflate;
  // Flag bit 3: the local CRC and sizes are 0 and a descriptor (with its
  // optional signature 0x08074b50) follows the data.
  bool dataDescriptor = false;

  // Bytes written as the entry's data instead of the compressed `data`.
  std::optional<std::vector<std::uint8_t>> rawData;

  // Overrides: a value set here replaces what the builder would write.  The
  // plain fields set both headers; the local/central ones one header only and
  // win over the plain ones.
  std::optional<std::uint16_t> versionNeeded, flags, methodField, nameLength;
  std::optional<std::uint32_t> crc, compressedSize, uncompressedSize;
  std::optional<std::uint32_t> localSignature, centralSignature;
  std::optional<std::uint32_t> localCrc, localCompressedSize, localUncompressedSize;
  std::optional<std::uint32_t> centralCrc, centralCompressedSize, centralUncompressedSize;
  std::optional<std::uint16_t> localNameLength, centralNameLength, centralExtraLength,
      centralCommentLength;
  std::optional<std::uint32_t> localHeaderOffset;
  std::optional<std::string> centralName;
  std::vector<std::uint8_t> localExtra, centralExtra;
  std::string comment;
  bool descriptorSignature = true;
};

struct ZipEndOverrides {
  std::optional<std::uint32_t> signature;
  std::optional<std::uint16_t> thisDisk, directoryDisk, entriesOnDisk, totalEntries;
  std::optional<std::uint32_t> directorySize, directoryOffset;
  std::optional<std::uint16_t> commentLength;
};

// Where the records of the last build start.
struct ZipLayout {
  std::vector<std::size_t> localHeaders;  // per entry, in the order added
  std::vector<std::size_t> data;          // start of each entry's data
  std::vector<std::size_t> centralHeaders;
  std::size_t directory = 0;
  std::size_t endRecord = 0;
  std::size_t size = 0;
};

class ZipBuilder {
 public:
  // The returned entry stays valid while the builder lives; change its fields
  // before Build.
  ZipEntry& Add(std::string name, std::string_view data, Method method = Method::Deflate);
  ZipEntry& Add(std::string name, std::vector<std::uint8_t> data, Method method = Method::Deflate);

  // Bytes after the end record (the archive comment).
  std::vector<std::uint8_t> comment;
  ZipEndOverrides end;
  // Extra bytes between the last entry's data and the directory, and between
  // the directory and the end record (counted in neither).
  std::vector<std::uint8_t> gapBeforeDirectory, gapAfterDirectory;

  std::vector<std::uint8_t> Build(ZipLayout* layout = nullptr) const;

 private:
  std::deque<ZipEntry> entries_;
};

}  // namespace qztest
