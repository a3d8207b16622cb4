// The imported font list's record of one font.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"

// One font of the imported font list.  Until the font table is read this is
// its least form: the face, character set and pitch and family, with the
// defaults every new entry takes.
struct FI_FONT {
  std::int32_t height = -200;
  std::int32_t weight = 400;
  BYTE charset = 0;
  BYTE pitchAndFamily = 0;
  BYTE quality = 2;
  char16_t face[32] = {};  // UTF-16, at most 31 units and a NUL
  std::int32_t trailing = -1;
  char script[5] = {'Z', 'z', 'z', 'z', 0};
};
// The face := the first 31 units of `text`, the rest of the 32 units zero.
void SetFontRecordName(FI_FONT& font, std::u16string_view text);
