// The field import's record of one open complex field.
#pragma once

#include <cstdint>
#include <string>

// One open complex field: 19 while its instruction is read, 20 after the
// separator.
struct FI_FIELD_FRAME {
  std::int32_t phase = 19;
  std::uint32_t flags = 0;
  std::u16string instruction;  // w:instrText collected so far
};
