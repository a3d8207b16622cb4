// The conditional property lists of a table style.
#pragma once

#include <cstdint>
#include <vector>

// The conditional w:pPr and w:rPr lists of a table style by condition index
// (band1Horz, band1Vert, band2Horz, band2Vert, firstCol, firstRow, lastCol,
// lastRow, neCell, nwCell, seCell, swCell, wholeTable), and the masks of the
// conditions that have one (bits as in w:cnfStyle, 0x1000 whole table).
struct FI_STYLE_CONDITIONS {
  static constexpr std::int32_t kCount = 13;
  static constexpr std::uint32_t kWholeTable = 0x1000;
  std::uint32_t paragraphMask = 0;
  std::uint32_t runMask = 0;
  std::vector<std::int32_t> paragraph[kCount];
  std::vector<std::int32_t> run[kCount];
};
