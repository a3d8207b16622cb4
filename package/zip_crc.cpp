// CRC-32 of entry data.  Extraction checks every inflated byte, so the CRC is a
// visible share of its cost: on x86-64 processors with carry-less multiply,
// blocks of 64 bytes are folded four lanes at a time and reduced at the end
// (the folding method of Intel's "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ"); short tails and other processors use zlib's crc32.

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "package/zip.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QZ_CRC_FOLDING 1
#endif

namespace {

std::uint32_t ZlibCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
  uLong value = crc;
  while (length != 0) {
    const uInt step = static_cast<uInt>(std::min<std::size_t>(length, UINT_MAX));
    value = crc32(value, bytes, step);
    bytes += step;
    length -= step;
  }
  return static_cast<std::uint32_t>(value);
}

#ifdef QZ_CRC_FOLDING

#define QZ_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

QZ_CRC_TARGET inline __m128i Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One 128-bit lane folded forward over the constants in `k` onto `next`.
QZ_CRC_TARGET inline __m128i Fold(__m128i acc, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// Folds `length` bytes (a multiple of 16, at least 64) into the CRC register
// `reg` (the inverted CRC) and returns the new register.
QZ_CRC_TARGET std::uint32_t FoldCrc(std::uint32_t reg, const std::uint8_t* p,
                                    std::size_t length) {
  // x^(4*128+32) mod P, x^(4*128-32) mod P; x^(128+32), x^(128-32); x^64;
  // and the Barrett constants P' and mu, all bit-reflected.
  alignas(16) static const std::uint64_t k1k2[2] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const std::uint64_t k3k4[2] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const std::uint64_t k5k0[2] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const std::uint64_t poly[2] = {0x01db710641, 0x01f7011641};

  __m128i x1 = Load(p);
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  p += 64;
  length -= 64;

  while (length >= 64) {
    x1 = Fold(x1, k, Load(p));
    x2 = Fold(x2, k, Load(p + 16));
    x3 = Fold(x3, k, Load(p + 32));
    x4 = Fold(x4, k, Load(p + 48));
    p += 64;
    length -= 64;
  }

  // Four lanes into one.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  while (length >= 16) {
    x1 = Fold(x1, k, Load(p));
    p += 16;
    length -= 16;
  }

  // 128 bits to 64, then Barrett reduction to 32.
  const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, mask32);
  x1 = _mm_clmulepi64_si128(x1, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_and_si128(x1, mask32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x10);
  x2 = _mm_and_si128(x2, mask32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool CanFold() {
  static const bool supported =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return supported;
}

#endif

}  // namespace

std::uint32_t ZipCrc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
#ifdef QZ_CRC_FOLDING
  if (length >= 64 && CanFold()) {
    const std::size_t blocks = length & ~std::size_t{15};
    crc = ~FoldCrc(~crc, bytes, blocks);
    bytes += blocks;
    length -= blocks;
  }
#endif
  return length == 0 ? crc : ZlibCrc(crc, bytes, length);
}
