// The CRC-32 of entry data agrees with zlib's for every length, alignment
// and split of the input.

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

#include "package/zip.h"

namespace {

// Computes the expected CRC with zlib, which the test compares with ZipCrc32 over one fixed
// megabyte of pseudo-random bytes. Short inputs cover the combinations of start offset and length,
// longer ones are tried from offset 0, and split inputs check that a CRC can be carried on.
std::uint32_t Reference(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

}  // namespace

TEST(ZipCrc, MatchesZlib) {
  std::mt19937 gen(5);
  std::vector<std::uint8_t> data(1 << 20);
  for (auto& b : data) b = static_cast<std::uint8_t>(gen());

  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t n = 0; n <= 300; ++n) {
      ASSERT_EQ(ZipCrc32(0, data.data() + offset, n), Reference(data.data() + offset, n))
          << "offset " << offset << " length " << n;
    }
  }
  for (std::size_t n : {4095u, 4096u, 65537u, 1u << 20}) {
    EXPECT_EQ(ZipCrc32(0, data.data(), n), Reference(data.data(), n)) << n;
  }
  // Continued over pieces, as extraction computes it.
  for (std::size_t split : {1u, 63u, 64u, 100u, 4096u, 300001u}) {
    // The first piece's CRC is the starting value for the rest, so the pair must equal one pass
    // over all 1,048,576 bytes.
    const std::uint32_t first = ZipCrc32(0, data.data(), split);
    EXPECT_EQ(ZipCrc32(first, data.data() + split, data.size() - split),
              Reference(data.data(), data.size()))
        << split;
  }
  const std::vector<std::uint8_t> zeros(1000, 0), ones(1000, 0xFF);
  EXPECT_EQ(ZipCrc32(0, zeros.data(), zeros.size()), Reference(zeros.data(), zeros.size()));
  EXPECT_EQ(ZipCrc32(0, ones.data(), ones.size()), Reference(ones.data(), ones.size()));
  const char* check = "123456789";
  // The published check value for these nine digits, independent of zlib.
  EXPECT_EQ(ZipCrc32(0, reinterpret_cast<const std::uint8_t*>(check), 9), 0xCBF43926u);
}
