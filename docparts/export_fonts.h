// One entry of the export font table.
#pragma once

#include <string>

#include "platform/types.h"

// One export font-table entry.
struct FE_FONT {
  std::u16string name;
  BYTE charset = 0;
  BYTE pitchAndFamily = 0;
};
