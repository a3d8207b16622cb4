// The body pre-scan's record of each table: its rows, row groups and the
// last paragraph of each cell, which the content pass takes in order.
#pragma once

#include <cstdint>
#include <vector>

// The shape of one table seen by the pre-scan.
struct FI_TABLELEVEL {
  struct RowGroup {
    std::int32_t firstRow = 0;
    std::int32_t lastRow = 0;
    std::int32_t cells = 0;
  };
  std::vector<RowGroup> rowGroups;
  std::vector<std::uint32_t> cellLastParagraphs;
  std::uint32_t tableElement = 0;
  std::int32_t depth = 0;
  std::int32_t rows = 0;
  std::int32_t cells = 0;
  std::uint32_t parentElement = 0;
};
