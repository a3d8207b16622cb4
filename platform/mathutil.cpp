/*
 * Works on unsigned magnitudes and puts the sign back at the end, so rounding acts alike on both
 * sides of zero.
 */
#include "platform/mathutil.h"

#include <cstdint>

namespace plat {

INT MulDiv(INT a, INT b, INT c) noexcept {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  // |product| <= 2^62 and |c| <= 2^31, so 2|product| + |c| fits.
  const std::uint64_t num = product < 0 ? 0 - static_cast<std::uint64_t>(product)
                                        : static_cast<std::uint64_t>(product);
  const std::uint64_t den = c < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(c))
                                  : static_cast<std::uint64_t>(c);
  // Adding half the divisor first rounds halves up: 7 * 1 / 2 gives (14 + 2) / 4 = 4, and -7 gives
  // -4.
  const std::uint64_t q = (2 * num + den) / (2 * den);
  if (negative) {
    if (q > 0x80000000ull) return -1;
    return static_cast<INT>(-static_cast<std::int64_t>(q));
  }
  if (q > 0x7FFFFFFFull) return -1;
  return static_cast<INT>(q);
}

}  // namespace plat
