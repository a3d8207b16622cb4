// CGrowingBytes against std::vector: the same operations give the same
// bytes, on the heap and once the array has become a mapping.
#include "runtime/growing_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
  return v;
}

// Random appends, inserts, erasures (at the front as a block cut does),
// shrinks and zero-filled growth, some of them large enough to take the
// array past the size where it becomes a mapping and to move the mapping.
TEST(GrowingBytes, FollowsVectorThroughHeapAndMapping) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    CGrowingBytes bytes;
    std::vector<std::uint8_t> model;
    bool mapped = false;
    for (int step = 0; step < 400; ++step) {
      const std::size_t big = random() % 8 == 0 ? CGrowingBytes::kMappedBytes / 3 : 0;
      const std::size_t n = big + random() % 5000;
      const auto at = static_cast<std::ptrdiff_t>(model.empty() ? 0 : random() % model.size());
      switch (random() % 8) {
        case 0:
        case 1:
        case 6:
        case 7: {
          const std::vector<std::uint8_t> add = Pattern(n, static_cast<std::uint8_t>(step));
          bytes.insert(bytes.end(), add.data(), add.data() + add.size());
          model.insert(model.end(), add.begin(), add.end());
          break;
        }
        case 2: {
          const std::vector<std::uint8_t> add = Pattern(n % 300, static_cast<std::uint8_t>(step));
          bytes.insert(bytes.begin() + at, add.data(), add.data() + add.size());
          model.insert(model.begin() + at, add.begin(), add.end());
          break;
        }
        case 3: {
          const auto count = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(n),
                                                      static_cast<std::ptrdiff_t>(model.size()) - at);
          bytes.erase(bytes.begin() + at, bytes.begin() + at + count);
          model.erase(model.begin() + at, model.begin() + at + count);
          break;
        }
        case 4:
          // Shrinking and growing again exposes zeros, not the old bytes.
          bytes.resize(model.size() / 2);
          model.resize(model.size() / 2);
          bytes.resize(model.size() + n);
          model.resize(model.size() + n);
          break;
        case 5:
          bytes.erase(bytes.begin(), bytes.begin() + at);
          model.erase(model.begin(), model.begin() + at);
          break;
      }
      ASSERT_EQ(bytes.size(), model.size()) << "seed " << seed << " step " << step;
      ASSERT_TRUE(bytes == model) << "seed " << seed << " step " << step;
      mapped = mapped || bytes.IsMapped();
    }
    EXPECT_TRUE(mapped) << "seed " << seed << " never grew past the heap";
  }
}

TEST(GrowingBytes, CopiesMovesAndSwaps) {
  const std::vector<std::uint8_t> large = Pattern(3 * CGrowingBytes::kMappedBytes, 5);
  const std::vector<std::uint8_t> small = Pattern(100, 9);
  CGrowingBytes a(large.data(), large.data() + large.size());
  CGrowingBytes b(small.data(), small.data() + small.size());
  ASSERT_TRUE(a.IsMapped());
  ASSERT_FALSE(b.IsMapped());

  CGrowingBytes copy = a;
  EXPECT_TRUE(copy == large);
  copy[0] ^= 0xFF;
  EXPECT_TRUE(a == large) << "a copy shares nothing";

  a.swap(b);
  EXPECT_TRUE(a == small);
  EXPECT_TRUE(b == large);

  CGrowingBytes moved = std::move(b);
  EXPECT_TRUE(moved == large);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): a moved-from array is empty
  moved = a;
  EXPECT_TRUE(moved == small);
  moved = CGrowingBytes{};
  EXPECT_TRUE(moved.empty());

  // Growth in place keeps what is held, and a reserve that is already met
  // moves nothing.
  CGrowingBytes grown(large.data(), large.data() + large.size());
  const std::uint8_t* before = grown.data();
  grown.reserve(grown.size());
  EXPECT_EQ(grown.data(), before);
  grown.resize(5 * CGrowingBytes::kMappedBytes, 0xAB);
  EXPECT_TRUE(std::equal(large.begin(), large.end(), grown.begin()));
  EXPECT_EQ(grown[grown.size() - 1], 0xAB);
  grown.clear();
  EXPECT_TRUE(grown.empty());
  EXPECT_GE(grown.capacity(), 5 * CGrowingBytes::kMappedBytes);
}

}  // namespace
