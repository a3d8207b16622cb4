// The table model of the import: one CTbl per w:tbl of a story, with its rows
// and cells as character positions of the story, the property records that
// w:tblPr, w:tblPrEx, w:trPr, w:tcPr and the table style give them, and the
// banding and table-style conditions of every row and cell.  The cells' text
// goes into the story as ordinary paragraphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "docparts/import_styles.h"
#include "hostdoc/host_format.h"
#include "hostdoc/records.h"
#include "import/borders_shading.h"
#include "import/formats.h"
#include "import/prescan.h"
#include "import/recorded_lists.h"
#include "platform/types.h"

class CFImport;
class CHostTableList;
class CSubDoc;

// A table width: kind 0 auto, 1 dxa (twips), 2 nil, 3 pct (fiftieths of a
// percent).
struct FI_WIDTH {
  std::int32_t kind = 0;
  std::int32_t value = 0;
  // An invalid width (another kind, or dxa or pct not positive) is {0, 0}.
  void SetValidated(const FI_WIDTH& width);
};
// A width in twips against a reference width: the value for dxa, the share of
// the reference for pct, 0 otherwise.
std::int64_t WidthToTwips(const FI_WIDTH& width, std::int64_t reference);
// Decodes a recorded width from `position` (just after its element token) up
// to and past its closing -1; false at a token of another kind.
bool ReadWidthTokens(FI_WIDTH& width, FI_LIST_READER& reader);
bool ReadWidthTokens(FI_WIDTH& width, const std::vector<std::int32_t>& list, std::size_t& position);
// The w:w of a table width: a plain number (form 0), a measure in twips
// (form 1) or a percentage in fiftieths of a percent (form 2); value 0 and
// form -1 when it does not parse.
bool ReadWidthValue(std::u16string_view text, std::int32_t& value, std::int32_t& form);

// Values that size the grid (grid spans, columns before and after a row, the
// columns of w:tblGrid) are capped at this many columns where they are read.
inline constexpr std::int32_t kMaxGridColumns = 1024;
// Band sizes are kept within 0..3.
inline constexpr std::int32_t kMaxBandSize = 3;
// An unset margin or indent.
inline constexpr std::int32_t kUnsetTwips = INT32_MIN;

// Table-look bits (w:tblLook).
inline constexpr std::uint32_t kLookFirstRow = 0x20;
inline constexpr std::uint32_t kLookLastRow = 0x40;
inline constexpr std::uint32_t kLookFirstColumn = 0x80;
inline constexpr std::uint32_t kLookLastColumn = 0x100;
inline constexpr std::uint32_t kLookNoHBand = 0x200;
inline constexpr std::uint32_t kLookNoVBand = 0x400;
inline constexpr std::uint32_t kDefaultTableLook = 0x04A0;

// The thirteen table-style conditions.  A condition's index is its position
// among the sorted names (band1Horz, band1Vert, band2Horz, band2Vert,
// firstCol, firstRow, lastCol, lastRow, neCell, nwCell, seCell, swCell,
// wholeTable); its bit is the one it has in the conditional bits of rows and
// cells (the w:cnfStyle bits, 0x1000 the whole table).
inline constexpr std::int32_t kTableConditionCount = kTableStyleSlotCount;
inline constexpr std::int32_t kWholeTableCondition = kTableStyleWholeTableSlot;
inline constexpr std::uint32_t kCondWholeTable = kTableStyleWholeTable;
inline constexpr std::uint32_t kCondBand1Horz = 0x20;
inline constexpr std::uint32_t kCondBand2Horz = 0x10;
inline constexpr std::uint32_t kCondBand1Vert = 0x80;
inline constexpr std::uint32_t kCondBand2Vert = 0x40;
inline constexpr std::uint32_t kCondFirstColumn = 0x200;
inline constexpr std::uint32_t kCondLastColumn = 0x100;
inline constexpr std::uint32_t kCondFirstRow = 0x800;
inline constexpr std::uint32_t kCondLastRow = 0x400;
inline constexpr std::uint32_t kCondNwCell = 0x4;
inline constexpr std::uint32_t kCondNeCell = 0x8;
inline constexpr std::uint32_t kCondSwCell = 0x1;
inline constexpr std::uint32_t kCondSeCell = 0x2;
struct FI_TABLE_CONDITION {
  std::uint32_t bit;
  std::int32_t index;
};
// The conditions in their order of precedence: where several apply they are
// visited in this order, and a later one overrides an earlier one.
inline constexpr FI_TABLE_CONDITION kTableConditionOrder[kTableConditionCount] = {
    {kCondWholeTable, 12}, {kCondBand1Horz, 0}, {kCondBand2Horz, 2},   {kCondBand1Vert, 1},
    {kCondBand2Vert, 3},   {kCondFirstColumn, 4}, {kCondLastColumn, 6}, {kCondFirstRow, 5},
    {kCondLastRow, 7},     {kCondNwCell, 9},    {kCondNeCell, 8},     {kCondSwCell, 11},
    {kCondSeCell, 10}};
// Every condition once, with the bit its slot has in the style records.
constexpr bool ConditionOrderMatchesSlots() {
  std::uint32_t seen = 0;
  for (const FI_TABLE_CONDITION& c : kTableConditionOrder) {
    if (kTableStyleConditionBits[c.index] != c.bit || (seen & c.bit)) return false;
    seen |= c.bit;
  }
  return true;
}
static_assert(ConditionOrderMatchesSlots());

// The border sets that a table style's conditional w:tblBorders or
// w:tcBorders fill, one per condition (set 12, the whole table, takes the
// style's own borders).  What a condition writes into its set is the same for
// every row and cell it applies to, so a table holds one array of them for
// its table properties and one for its cells; each record keeps the mask of
// the sets it filled.
struct FI_CONDITION_BORDERS {
  FI_BORDERSET sets[kTableConditionCount];
  FI_CONDITION_BORDERS();
};
// Sets with every side unset.
const FI_CONDITION_BORDERS& UnsetConditionBorders();

// The table's w:tblPr (and its table style's).
struct FI_TBLPROPS {
  std::uint32_t style = 0;  // 1-based style number, 0 none
  std::uint32_t look = kDefaultTableLook;
  std::uint8_t fixedLayout = 0;
  std::uint8_t rightToLeft = 0;  // w:bidiVisual
  std::uint32_t colBandSize = 0;
  std::uint32_t rowBandSize = 0;
  std::int32_t indent = 0;  // a dxa w:tblInd, else 0
  std::uint32_t jc = 4;     // center, end, left, right, start
  FI_WIDTH width{1, 0};
  std::int64_t absoluteWidth = 0;  // twips; a pct width taken of the available width
  FI_BORDERSET borders;            // every side unset (-2) until given
  std::uint32_t borderMask = 0;    // conditions whose sets of the table were filled
  std::int32_t margins[4] = {108, 0, 108, 0};  // left, top, right, bottom
  FI_SHADING shading;
  // Left offset of the first cell's text, set by the row resolution.
  std::int32_t firstCellOffset = -1;

  FI_TBLPROPS() { borders.Init(-2); }
  void Assign(const FI_TBLPROPS& other) { *this = other; }
  // Stores a validated width and the absolute width against `available`.
  void SetWidth(const FI_WIDTH& w, std::int64_t available);
};

// A row's w:trPr and w:tblPrEx, starting at each row from the table's.
struct FI_ROWPROPS {
  std::uint32_t look = 0;
  std::uint8_t fixedLayout = 0;
  std::uint8_t rightToLeft = 0;
  std::uint32_t colBandSize = 0;
  std::uint32_t rowBandSize = 0;
  std::int32_t indent = kUnsetTwips;
  std::int32_t jc = -1;  // -1: the table's
  FI_WIDTH width{1, 0};  // w:tblPrEx w:tblW
  FI_BORDERSET borders;
  std::int32_t margins[4] = {kUnsetTwips, kUnsetTwips, kUnsetTwips, kUnsetTwips};
  FI_SHADING shading;
  FI_WIDTH before{1, 0};
  FI_WIDTH after{1, 0};
  std::int32_t gridBefore = 0;
  std::int32_t gridAfter = 0;
  std::uint32_t conditions = 0;  // the table-style conditions of the row
  std::int32_t height = 0;       // twips: positive at least, negative exact, 0 automatic
  std::uint8_t cantSplit = 0;
  std::uint8_t header = 0;

  FI_ROWPROPS() {
    borders.Init(-2);
    shading.pattern = -2;
  }
  void Assign(const FI_ROWPROPS& other) { *this = other; }
  // Look, layout, direction, band sizes, indent, borders, margins and
  // shading from the table; the justification only while the row has none.
  void InitFromTable(const FI_TBLPROPS& table);
};

// A cell's w:tcPr (and the table style's for it).
struct FI_CELLPROPS {
  FI_WIDTH width{1, 0};
  FI_BORDERSET borders;
  std::uint32_t borderMask = 0;  // conditions whose cell sets were filled
  std::int32_t margins[4] = {kUnsetTwips, kUnsetTwips, kUnsetTwips, kUnsetTwips};
  FI_SHADING shading;
  std::uint32_t conditions = 0;  // the table-style conditions of the cell
  std::int32_t gridSpan = 1;
  std::int32_t vAlign = 3;  // both, bottom, center, top; -1 another name
  std::uint32_t merge = 0;  // 0x1 h restart, 0x2 h continue, 0x4 v restart, 0x8 v continue
  std::uint32_t bandPosition = 0;  // the vertical band counter when the cell began
  std::uint32_t rowCells = 0;      // cells of the row as the pre-scan counted them

  FI_CELLPROPS() {
    borders.Init(-2);
    shading.pattern = -2;
  }
  void Assign(const FI_CELLPROPS& other) { *this = other; }
};

// One cell.  Its first seven fields form the host cell.
struct FI_CELL {
  // Flag bits.
  static constexpr std::uint32_t kHMergeStart = 0x1;
  static constexpr std::uint32_t kHMergeContinue = 0x2;
  static constexpr std::uint32_t kVMergeStart = 0x4;
  static constexpr std::uint32_t kVMergeContinue = 0x8;
  static constexpr std::uint32_t kFirst = 0x10;
  static constexpr std::uint32_t kLast = 0x20;
  static constexpr std::uint32_t kNested = 0x40;
  static constexpr std::uint32_t kMergedAway = 0x80;
  static constexpr std::uint32_t kFiller = 0x200;

  DWORD start = 0;         // position plus one
  DWORD end = 0;           // position of its last character
  std::int32_t column = 0; // first grid column; its left edge (twips) after layout
  std::int32_t span = 0;   // the grid column after its last; its width after layout
  WORD format = 0;         // 1-based cell format
  WORD merge = 0;          // 0x1 into the left cell, 0x2 into the cell above, 0x4 with the right
  WORD reserved = 0;
  std::uint32_t flags = 0;
  std::int32_t gridSpan = 1;
  FI_WIDTH width{1, 0};
};

// One row.
struct FI_ROW {
  // Flag bits besides the cells' merge flags 0x1..0x8.
  static constexpr std::uint32_t kNested = 0x40;
  static constexpr std::uint32_t kMergedAway = 0x80;
  static constexpr std::uint32_t kFirst = 0x400;
  static constexpr std::uint32_t kLast = 0x800;
  static constexpr std::uint32_t kCantSplit = 0x1000;
  static constexpr std::uint32_t kHeader = 0x2000;
  static constexpr std::uint32_t kJoined = 0x4000;
  static constexpr std::uint32_t kJoinedNext = 0x8000;
  static constexpr std::uint32_t kTextRemoved = 0x20000;

  std::vector<FI_CELL> cells;
  std::uint32_t flags = 0;
  std::uint32_t jc = 0;  // center, end, left, right, start
  std::int32_t indent = 0;
  std::int32_t rtlIndent = 0;
  std::uint8_t rightToLeft = 0;
};

// A grid column: its declared width (0 for columns added later), its width
// and its right edge in twips.
struct FI_GRIDCOL {
  std::int32_t declared = 0;
  std::int32_t width = 0;
  std::int32_t right = 0;
};

// Where a position stands in the current table, for the bookmark reader.
struct FI_TABLE_POSITION {
  // Flag bits.
  static constexpr std::uint32_t kInRow = 0x1;
  static constexpr std::uint32_t kRowStart = 0x2;
  static constexpr std::uint32_t kInCell = 0x4;
  static constexpr std::uint32_t kCellStart = 0x8;
  std::int32_t depth = 0;          // nesting number, 1 outermost
  std::uint32_t element = 0;       // the w:tbl's element ordinal
  std::uint32_t row = 0;           // 1-based
  std::uint32_t cell = 0;          // 1-based in its row
  std::uint32_t parentElement = 0; // the enclosing table's ordinal, 0 none
  std::uint32_t parentRow = 0;     // 1-based, 0 without an enclosing table
  std::uint32_t parentCell = 0;
  std::uint32_t flags = 0;
};

// The vertical-merge resolution's record of one row: its cell count, its
// merge entries [firstEntry, endEntry) and how it stands in a row group.
struct FI_ROW_GROUP {
  static constexpr std::uint32_t kStarts = 0x1;     // the row starts a group
  static constexpr std::uint32_t kJoined = 0x4;     // joined to the group above
  static constexpr std::uint32_t kHoldsJoined = 0x8;  // (on a group's first row) a row joined it
  std::uint32_t row = 0;
  std::uint32_t cells = 0;
  std::uint32_t firstEntry = 0;
  std::uint32_t endEntry = 0;
  std::uint32_t flags = 0;
};

// One vertically merged run of cells of a row: the first cell with w:vMerge
// and the cells horizontally merged into it (mark 0x1), or the fillers that
// alignment put into the run.
struct FI_MERGE_ENTRY {
  static constexpr std::uint32_t kContinuation = 0x1;
  static constexpr std::uint32_t kCountDiffers = 0x2;
  static constexpr std::uint32_t kStartsBefore = 0x4;
  static constexpr std::uint32_t kStartsAfter = 0x8;
  static constexpr std::uint32_t kFewerAfter = 0x10;
  static constexpr std::uint32_t kMoreAfter = 0x20;
  static constexpr std::uint32_t kAlignmentBits = 0x3E;
  static constexpr std::uint32_t kJoinedAbove = 0x100;
  static constexpr std::uint32_t kHasBelow = 0x200;
  static constexpr std::uint32_t kTopOfGroup = 0x400;
  static constexpr std::uint32_t kReachesRowEnd = 0x800;
  static constexpr std::uint32_t kNotJoinable = 0x1000;
  std::uint32_t firstRow = 0;  // rows of the merged block
  std::uint32_t lastRow = 0;
  std::uint32_t firstCell = 0;  // cell indexes of the run in its row
  std::uint32_t lastCell = 0;
  std::int32_t left = 0;  // edges in twips
  std::int32_t right = 0;
  std::uint32_t row = 0;
  std::uint32_t cellsAfter = 0;
  std::uint32_t number = 0;  // 1-based
  std::uint32_t above = 0;   // number of the linked entry above, 0 none
  std::uint32_t below = 0;
  std::uint32_t flags = 0;
};

// A row that would pass this many cells through fillers is not joined.
inline constexpr std::size_t kMaxJoinedRowCells = 1024;
// The text a row group may span, in characters.
inline constexpr DWORD kMaxRowGroupText = 0xFFFE;

// One w:tbl being read.  The outermost table of a story is held by the
// story's CHostTableList; each nested one by its parent's child list.
class CTbl {
 public:
  // Table flag bits besides the rows' flags.
  static constexpr std::uint32_t kNested = 0x40;
  static constexpr std::uint32_t kInCell = 0x100;
  static constexpr std::uint32_t kInRow = 0x40000;

  CTbl(CFImport* importer, CSubDoc* story, CTbl* parent, std::uint32_t parentRow,
       std::uint32_t parentCell);
  ~CTbl();
  CTbl(const CTbl&) = delete;
  CTbl& operator=(const CTbl&) = delete;

  // A child table in the current cell of the current row; it is held by the
  // child list.
  std::shared_ptr<CTbl> CreateNestedTable();
  void DescribePosition(FI_TABLE_POSITION& record, DWORD position) const;
  // w:tblLook of a row exception: the row's look; without horizontal
  // banding the row loses its band.
  void SetTableLook(std::uint32_t look);
  // In a table with a style, the current cell's starting formats become the
  // importer's current ones; false, with nothing changed, otherwise.
  bool ApplyStyleParagraphDefaults() const;
  // True when `paragraphElement` is the last w:p the pre-scan saw in the
  // current cell.
  bool IsLastParagraphOfCell(std::uint32_t paragraphElement) const;

  // The pre-scan's record of this table (its row groups are consumed as rows
  // end) and the table's start (position plus one).
  void Begin(const FI_TABLELEVEL& level, DWORD start);
  void BeginRow(DWORD position);
  void BeginCell(DWORD position);
  void EndCell(DWORD position);
  void EndRow();
  void FinishLastRow(DWORD position);
  // The current row in host terms; the row's cell-properties copies are
  // consumed.
  void ResolveCellFormatting();

  // Table styles and recorded lists.
  void SetTableStyle(std::uint32_t style);
  // Replays a recorded w:tblPr over the working table properties, its
  // borders into `borders`; true when a border side was set.
  bool ApplyTableProperties(const std::vector<std::int32_t>& list, FI_BORDERSET& borders);
  // Replays a recorded w:trPr over the working row properties.
  void ApplyRowProperties(const std::vector<std::int32_t>& list);
  // Replays a recorded w:tcPr over the working cell properties, its borders
  // into `borders`; true when a border side was set.
  bool ApplyCellProperties(const std::vector<std::int32_t>& list, FI_BORDERSET& borders);
  void ApplyRowConditionalStyles();
  void ApplyCellConditionalStyles();

  // Grid columns of w:tblGrid (at most kMaxGridColumns).
  void AddGridColumn(std::int32_t width);

  // The grid total grows by `added`; a grid wider than the table's absolute
  // width is scaled down to it.
  void ScaleColumnWidths(std::int64_t added);
  // Grid columns to left edges and widths for every cell of the table and
  // of its nested tables; run on the outermost table when it ends.
  void LayoutGrid();
  // Border editors of a cell's format, which is interned again.  ClearCell-
  // Borders: 0x1 top, 0x2 left, 0x4 bottom, 0x8 right drop the side's width,
  // margin and colour; 0x10, 0x20, 0x40, 0x80 the width and colour only.
  // CopyCellBorders from local format `source`: 0x1000, 0x2000, 0x4000,
  // 0x8000 copy width, margin and colour; 0x10000 ... 0x80000 width and
  // colour.
  void ClearCellBorders(FI_CELL& cell, std::uint32_t flags);
  void CopyCellBorders(FI_CELL& cell, WORD source, std::uint32_t flags);
  // The table's own cell formats (1-based indexes of its cells until they
  // are interned into the story's list).
  const std::vector<HB_CELL_FORMAT_FULL>& CellFormats() const noexcept { return m_formats; }

  // Merges.  Horizontal: in every row with a continuation (flag 0x2) the
  // continuations are merged away into the cell that starts the merge and
  // their text leaves the story; run as the table's last row ends.
  // Vertical (outermost table, after the layout): rows whose merged runs
  // meet edge to edge are aligned by filler cells and joined into row
  // groups, the continuations merged into the block's first row and their
  // text removed.
  void ResolveHorizontalMerges();
  void ResolveVerticalMerges();
  // Operations of the vertical resolution.  InsertFillerCells puts `count`
  // fillers after cell `cell` of row `row` and of every row above it in its
  // group; false (nothing changed) when a row has no such cell or would pass
  // kMaxJoinedRowCells.  SplitCellForFillers shares the width of cell `cell`
  // of `row` with `count` fillers inserted after it.  ShiftMergeEntries
  // moves the row's entries after `cell` by `count` and widens the one
  // holding it.
  bool InsertFillerCells(std::size_t row, std::size_t cell, std::size_t count);
  void SplitCellForFillers(FI_ROW& row, std::size_t cell, std::size_t count);
  void ShiftMergeEntries(std::size_t row, std::size_t cell, std::size_t count);
  // The alignment cases for entry `e` (of the row being joined) and its
  // partner above; each returns false when it cannot make progress.
  bool AlignMergeBefore(std::size_t e, std::size_t count);
  bool AlignMergeBeforeAbove(std::size_t e, std::size_t count);
  bool AlignMergeAfter(std::size_t e, std::size_t count);
  bool AlignMergeAfterAbove(std::size_t e, std::size_t count);
  bool AlignMergeCellCount(std::size_t e);
  // The resolution's records (empty outside it, except in tests).
  std::vector<FI_ROW_GROUP>& RowGroups() noexcept { return m_rowGroupsV; }
  std::vector<FI_MERGE_ENTRY>& MergeEntries() noexcept { return m_entries; }
  // For tests that build a table by hand.
  std::vector<FI_ROW>& MutableRows() noexcept { return m_rows; }
  WORD AddCellFormat(const HB_CELL_FORMAT_FULL& format);

  // Host records: the local formats of the tree go into the story's list;
  // the table's records, each followed by those of the tables nested in its
  // rows, are appended to `list`.
  void InternCellFormats();
  void AppendHostTables(CHostTableList& list);
  // The story's paragraphs of [first, last] were removed: nested tables
  // inside the range go, rows and cells drop or shift what it held.
  void RemoveTextRange(DWORD first, DWORD last);
  // The nested tables in start order, each linked to the cell holding it.
  void RelinkNestedTables();

  // Read access.
  CTbl* Parent() const noexcept { return m_parent; }
  std::uint32_t ParentRow() const noexcept { return m_parentRow; }
  std::uint32_t ParentCell() const noexcept { return m_parentCell; }
  const FI_TABLELEVEL& Level() const noexcept { return m_level; }
  const std::vector<std::shared_ptr<CTbl>>& Children() const noexcept { return m_children; }
  const std::vector<FI_ROW>& Rows() const noexcept { return m_rows; }
  // The current row and cell, null when there is none.
  FI_ROW* CurrentRow() noexcept { return m_rows.empty() ? nullptr : &m_rows.back(); }
  FI_CELL* CurrentCell() noexcept;
  std::uint32_t RowsBegun() const noexcept { return m_rowsBegun; }
  std::uint32_t CellsBegunInRow() const noexcept { return m_rowCells; }
  std::uint32_t CellsBegun() const noexcept { return m_tableCells; }
  std::uint32_t Flags() const noexcept { return m_flags; }
  DWORD Start() const noexcept { return m_start; }
  DWORD End() const noexcept { return m_end; }
  DWORD RowStart() const noexcept { return m_rowStart; }
  const std::vector<FI_GRIDCOL>& Grid() const noexcept { return m_grid; }
  std::int64_t GridWidth() const noexcept { return m_gridWidth; }
  std::int32_t AvailableWidth() const noexcept { return m_available; }
  std::uint32_t HorizontalBand() const noexcept { return m_hBandBit; }
  std::uint32_t HorizontalBandCount() const noexcept { return m_hBandCount; }
  FI_TBLPROPS& TableProperties() noexcept { return m_tblProps; }
  // The records below belong to reading the table: they are gone once it
  // has ended.
  FI_ROWPROPS& RowProperties() noexcept { return m_read->rowProps; }
  FI_CELLPROPS& CellProperties() noexcept { return m_read->cellProps; }
  const FI_TBLPROPS& TableProperties() const noexcept { return m_tblProps; }
  const FI_ROWPROPS& RowProperties() const noexcept { return m_read->rowProps; }
  const FI_CELLPROPS& CellProperties() const noexcept { return m_read->cellProps; }
  const FI_TBLPROPS& SavedTableProperties() const noexcept { return m_read->savedTblProps; }
  // The cell properties of the ended cells of the current row.
  const std::vector<FI_CELLPROPS>& CellPropertiesCopies() const noexcept { return m_read->cellCopies; }
  // The conditional border sets of the table and of its cells (all unset
  // in a table without a style).
  const FI_CONDITION_BORDERS& TableConditionBorders() const noexcept;
  const FI_CONDITION_BORDERS& CellConditionBorders() const noexcept;
  // True while the table is being read.
  bool Reading() const noexcept { return m_read != nullptr; }

 private:
  CFImport* m_importer = nullptr;
  CSubDoc* m_story = nullptr;
  CTbl* m_parent = nullptr;
  std::uint32_t m_parentRow = 0;
  std::uint32_t m_parentCell = 0;
  FI_TABLELEVEL m_level;
  // The first row group not yet consumed.
  std::size_t m_rowGroup = 0;
  std::vector<std::shared_ptr<CTbl>> m_children;
  std::vector<FI_ROW> m_rows;
  std::uint32_t m_rowsBegun = 0;
  std::uint32_t m_rowCells = 0;
  std::uint32_t m_tableCells = 0;
  std::uint32_t m_flags = 0;
  // The table style's record, null when the table has none.
  const FI_STYLE* m_style = nullptr;
  DWORD m_start = 0;  // position plus one
  DWORD m_end = 0;    // 0 while open
  std::vector<FI_GRIDCOL> m_grid;
  std::int64_t m_gridWidth = 0;
  std::int32_t m_available = 0;
  std::uint32_t m_hBandBit = kCondBand1Horz;
  std::uint32_t m_hBandCount = 0;
  std::uint32_t m_vBandBit = kCondBand1Vert;
  std::uint32_t m_vBandCount = 0;
  // The working table properties (kept when the table ends: the layout
  // reads the table's widths from them).
  FI_TBLPROPS m_tblProps;
  // The table's cell formats, interned by the row resolution.
  std::vector<HB_CELL_FORMAT_FULL> m_formats;
  HB_CELL_FORMAT_INDEX m_formatIndex;
  DWORD m_rowStart = 0;
  // The vertical resolution's row records and merge entries.
  std::vector<FI_ROW_GROUP> m_rowGroupsV;
  std::vector<FI_MERGE_ENTRY> m_entries;
  // Collects the entries of row r (FI_ROW_GROUP filled, entries appended).
  void CollectMergeEntries(std::size_t r);
  // Aligns row r with the group above it (ending at row r - 1); true when
  // every linked entry sits at its partner's cell index with as many cells
  // and the two rows have as many cells.
  bool AlignRowWithGroup(std::size_t r);
  // Entry numbers of the previous and next linked entry of e's row.
  const FI_MERGE_ENTRY* PreviousLinked(std::size_t e) const;
  std::uint32_t FirstCellAfterPreviousLinked(std::size_t e, bool above) const;
  // Merges the joined rows' continuations into their blocks and removes
  // their text and the rows it emptied.
  void MergeJoinedRows();
  // Removes the story text of the given cell ranges, last first.
  void RemoveCellTexts(std::vector<std::pair<DWORD, DWORD>>& ranges);
  // What only reading the table needs, released when it ends: the working
  // row and cell records, the state of all three when the first row began,
  // the current row's cell defaults (taken when its first cell began), the
  // conditional border sets, the importer's formats when the first row
  // began (every row and cell starts from them) and right after the current
  // cell began, and the ended cells of the current row.
  struct ReadState {
    FI_ROWPROPS rowProps;
    FI_CELLPROPS cellProps;
    FI_TBLPROPS savedTblProps;
    FI_ROWPROPS savedRowProps;
    FI_CELLPROPS savedCellProps;
    FI_CELLPROPS rowCellDefaults;
    // Only a table with a style fills them.
    std::unique_ptr<FI_CONDITION_BORDERS> tableSets;
    std::unique_ptr<FI_CONDITION_BORDERS> cellSets;
    FI_PARAFORMAT savedParagraph;
    FI_CHARFORMAT savedRun;
    FI_PARAFORMAT cellParagraph;
    FI_CHARFORMAT cellRun;
    // False while the current cell starts from the saved formats.
    bool cellFormatsOwn = false;
    std::vector<FI_CELLPROPS> cellCopies;
  };
  std::unique_ptr<ReadState> m_read;
};
