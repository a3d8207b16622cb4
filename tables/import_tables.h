// Records of the table import: widths, and the properties of a table and its
// cells as w:tblPr, w:tblGrid, w:tblPrEx and w:tcPr give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "import/borders_shading.h"
#include "import/formats.h"

// A table width: kind 0 auto, 1 dxa (twips), 2 nil, 3 pct (fiftieths of a
// percent).
struct FI_WIDTH {
  std::int32_t kind = 0;
  std::int32_t value = 0;
  // An invalid width (another kind, or dxa or pct not positive) is {0, 0}.
  void SetValidated(const FI_WIDTH& width);
};
// Decodes a recorded width from `position` (just after its element token) up
// to and past its closing -1; false at a token of another kind.
bool ReadWidthTokens(FI_WIDTH& width, const std::vector<std::int32_t>& list, std::size_t& position);
// The w:w of a table width: a plain number (form 0), a measure in twips
// (form 1) or a percentage in fiftieths of a percent (form 2); value 0 and
// form -1 when it does not parse.
bool ReadWidthValue(std::u16string_view text, std::int32_t& value, std::int32_t& form);

// Properties of one cell as w:tcPr gives them.
struct FI_CELLPROPS {
  FI_WIDTH width;
  std::int32_t gridSpan = 1;
  std::uint32_t merge = 0;  // 0x1 h restart, 0x2 h continue, 0x4 v restart, 0x8 v continue
  std::int32_t vAlign = -1; // both, bottom, center, top
  FI_SHADING shading;
  FI_BORDERSET borders;
  std::int32_t margins[4] = {};  // start, top, end, bottom
};

// Properties of one table: w:tblPr, the grid, the row exceptions and the
// cells read so far.  Cell content is read as paragraphs; these are kept for
// the table model.
struct FI_TABLEPROPS {
  FI_WIDTH width;
  std::int64_t absoluteWidth = 0;
  std::int64_t referenceWidth = 0;
  std::int32_t jc = -1;  // center, end, left, right, start
  bool fixedLayout = false;
  FI_BORDERSET borders;
  std::int32_t cellMargins[4] = {};
  std::vector<std::int64_t> grid;
  std::int64_t gridWidth = 0;
  FI_WIDTH exceptionWidth;
  std::int32_t exceptionJc = -1;
  bool exceptionFixedLayout = false;
  FI_BORDERSET exceptionBorders;
  std::int32_t exceptionMargins[4] = {};
  std::int32_t rowJc = -1;
  // Cell margins in force in the current row: the table's, or its row
  // exception's.
  std::int32_t rowMargins[4] = {};
  std::vector<FI_CELLPROPS> cells;
  // The pre-scan's record of this table (index, -1 none) and the running
  // number of the current cell (-1 before the first).
  std::int32_t level = -1;
  std::int32_t cellNumber = -1;
  // The table style (1-based, 0 none); the formats it gives (its own with
  // its whole-table lists), which every cell starts from; and the formats
  // the current cell started with (those and the cell's conditions), which
  // each of its paragraphs starts from.
  std::int32_t style = 0;
  FI_PARAFORMAT styleParagraph;
  FI_CHARFORMAT styleRun;
  FI_PARAFORMAT cellStartParagraph;
  FI_CHARFORMAT cellStartRun;

  // Stores a validated width and the absolute width against the reference.
  void SetWidth(const FI_WIDTH& w);
};
using FI_TBLPROPS = FI_TABLEPROPS;
