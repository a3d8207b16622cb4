// The export table tree of one text block.  The host keeps each table as a
// flat record (rows x cells with text ranges, edges, formats and merge
// bits); the exporter turns a block's records into a tree ordered by text
// position, top-level tables under a root node and tables in cells under
// their enclosing table, with each table's column grid, merges, outer
// borders and default cell margins.  The table writers walk this tree while
// the body writer walks the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostdoc/host_format.h"
#include "hostdoc/records.h"
#include "platform/types.h"

namespace flt::Export {

// One cell.  A cell whose start lies after its end holds no text.
struct FE_CELL {
  enum : WORD {
    kContinuesLeft = 0x0001,    // absorbed by the cell on its left
    kContinuesAbove = 0x0002,   // continues the cell above
    kContinuedRight = 0x0004,   // the cell on its right continues it
    kHostBits = 0x0007,
    kContinuedBelow = 0x4000,   // the cell below continues it
    kAboveInFirstRow = 0x8000,  // marked as continuing above, in the first row
  };
  WORD start = 0;
  WORD end = 0;
  LONG left = 0;   // twips
  LONG width = 0;  // twips
  WORD format = 0; // 1-based into the table's formats
  WORD flags = 0;
  SHORT extra = 0;
  LONG span = 0;   // grid columns covered; 0 for an absorbed cell

  bool HoldsText() const noexcept { return start <= end; }
};

// A vertical merge over two or more rows.
struct FE_VMERGE {
  DWORD firstRow = 0;
  DWORD lastRow = 0;
  DWORD firstColumn = 0;
  DWORD lastColumn = 0;  // last cell of the horizontal run at the first column
  DWORD left = 0;        // edges, twips (as stored)
  DWORD right = 0;
};

// The 80-byte cell format the host block stores: the 28-byte record and
// its extension.
struct FE_CELLFORMAT {
  // Format k (0-based) of the block; without an extension section the
  // extension is zero with the four border colours automatic.
  static void Init(HB_CELL_FORMAT_FULL& target, const BYTE* formats, const BYTE* extensions,
                   std::size_t k) noexcept;
};

struct FE_TABLE {
  enum : DWORD {
    kFollowsTable = 0x10,   // starts right after another table
    kFollowedByTable = 0x20 // another table starts right after it
  };
  // Border slots of the outer borders.
  enum : int { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3, kInsideH = 4, kInsideV = 5 };
  // Margin slots.
  enum : int { kMarginTop = 0, kMarginLeft = 1, kMarginBottom = 2, kMarginRight = 3 };

  FE_TABLE() = default;
  FE_TABLE(const FE_TABLE&) = delete;
  FE_TABLE& operator=(const FE_TABLE&) = delete;
  ~FE_TABLE() { Reset(); }

  // Empties the arrays and zeroes every other member.
  void Reset() noexcept;

  // Where `position` stands among the nested tables: 0 none, 1 within a
  // child, 2 before the first, 3 after the last, 4 between `child` and the
  // next one.
  int FindChildAt(DWORD position, FE_TABLE** child) const noexcept;
  // The cell holding `position` (0-based row and column), with the row's
  // first cell and the cell when asked for; false when none holds it.
  bool FindCellAt(DWORD position, DWORD& row, DWORD& column, const FE_CELL** rowFirst = nullptr,
                  const FE_CELL** cell = nullptr) const noexcept;

  FE_CELL& Cell(std::size_t row, std::size_t column) { return cells[row * columns + column]; }
  const FE_CELL& Cell(std::size_t row, std::size_t column) const {
    return cells[row * columns + column];
  }
  // The format of a cell, checked: error 9 for an index outside the list.
  const HB_CELL_FORMAT_FULL& FormatOf(const FE_CELL& cell) const;
  // Interns a format into the table's list; error 9 when the list is full.
  WORD AddFormat(const HB_CELL_FORMAT_FULL& format);

  FE_TABLE* parent = nullptr;
  FE_TABLE* next = nullptr;
  FE_TABLE* firstChild = nullptr;
  FE_TABLE* lastChild = nullptr;
  std::size_t rowCursor = 0;   // index of the first cell of the row being written
  std::size_t cellCursor = 0;  // index of the cell being written
  DWORD level = 0;             // 0 root, 1 top level, 2 in a cell of a top-level table ...
  DWORD rows = 0;
  DWORD columns = 0;
  DWORD currentRow = 0;
  DWORD currentColumn = 0;
  DWORD start = 0;  // first cell's start
  DWORD end = 0;    // last cell's end
  DWORD borderWidths[6] = {};  // eighths of a point
  DWORD borderColors[6] = {};
  LONG margins[4] = {};        // twips
  DWORD flags = 0;
  std::vector<FE_CELL> cells;
  std::vector<FE_VMERGE> vmerges;
  std::vector<HB_CELL_FORMAT_FULL> formats;
  HB_CELL_FORMAT_INDEX formatIndex;
  std::vector<LONG> grid;  // sorted distinct column edges
};

}  // namespace flt::Export
