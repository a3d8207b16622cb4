// The page background of the document as w:background gives it.
#pragma once

#include <cstdint>

#include "platform/types.h"

// The page background as w:background gives it.
struct FI_PAGE_BACKGROUND {
  std::int32_t pattern = 30;  // solid; -1 when a drawing gives the background
  COLORREF patternColor = 0x80000000u;
  COLORREF fillColor = 0xFF000000u;
  std::int32_t themeColor = 14;  // slot among the 17 theme colour names, 14 none
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;
};
