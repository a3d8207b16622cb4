// Every real package of the corpus opens and every entry extracts with its
// CRC-32 verified, whole and piece by piece.

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "package/zip.h"

namespace fs = std::filesystem;

// Reads each .docx below the corpus directory into memory, opens it as a package and extracts its
// entries twice, whole and through a PartInflater. The whole extraction is checked against the
// recorded size and a CRC computed by zlib, and then serves as the reference for the streamed
// bytes. A failed ASSERT ends the entire test, with the traces naming the package and entry.
TEST(ZipCorpus, EveryEntryOfEveryPackageExtracts) {
  const fs::path corpus = QZ_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;

  std::size_t files = 0;
  std::size_t entries = 0;
  for (const auto& item : fs::recursive_directory_iterator(corpus)) {
    if (!item.is_regular_file() || item.path().extension() != ".docx") continue;
    SCOPED_TRACE(item.path().string());
    std::ifstream in(item.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ZipPackage zip;
    ASSERT_TRUE(zip.Open(bytes.data(), bytes.size()));
    ++files;
    EXPECT_FALSE(zip.Entries().empty());
    for (const auto& [name, entry] : zip.Entries()) {
      SCOPED_TRACE(name);
      Part part;
      ASSERT_TRUE(zip.FindPartUtf8(name, part));
      std::vector<std::uint8_t> out;
      ASSERT_EQ(part.ExtractData(out), kZipOk);
      EXPECT_EQ(out.size(), part.GetUncompressedSize());
      // For an empty entry data() may be null; zlib then returns 0, which is also the CRC of no
      // bytes.
      const auto crc = static_cast<std::uint32_t>(
          crc32(0, out.data(), static_cast<uInt>(out.size())));
      EXPECT_EQ(crc, part.CentralHeader().crc32);
      std::vector<std::uint8_t> streamed;
      PartInflater inflater;
      ZipResult r = inflater.Start(part);
      while (r == kZipOk) {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        r = inflater.Next(data, size);
        // Size 0 means the end or a failure; r tells them apart after the loop.
        if (size == 0) break;
        streamed.insert(streamed.end(), data, data + size);
      }
      EXPECT_EQ(r, kZipOk);
      EXPECT_EQ(streamed, out);
      ++entries;
    }
  }
  // Keeps a nearly empty corpus directory from passing unnoticed.
  EXPECT_GT(files, 100u);
  RecordProperty("entries", static_cast<int>(entries));
}
