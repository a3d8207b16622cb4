// The table model: a table's rows and cells as they begin and end, with the
// horizontal and vertical bands, the first and last rows and columns and the
// corners that give each row and cell its table-style conditions, and the
// importer's formats that every row and cell starts from.
#include <algorithm>
#include <utility>

#include "docparts/import_styles.h"
#include "import/cfimport.h"
#include "tables/import_tables.h"

// ReplayBorderSides stores a side only when its recorded style differs from -2, so a side that no
// list gave keeps the mark left here and can be told from one set to none.
FI_CONDITION_BORDERS::FI_CONDITION_BORDERS() {
  // Every side starts as none and is then marked unset.
  for (FI_BORDERSET& set : sets) set.Init(-2);
}

// BeginRow calls this once the saved row and table records are back in place and before the row's
// conditions are applied, so conditional row properties replayed afterwards override what is
// copied here.
void FI_ROWPROPS::InitFromTable(const FI_TBLPROPS& table) {
  look = table.look;
  fixedLayout = table.fixedLayout;
  rightToLeft = table.rightToLeft;
  colBandSize = table.colBandSize;
  rowBandSize = table.rowBandSize;
  indent = table.indent;
  // A justification of -1 means that no recorded w:trPr gave one. A value that ApplyRowProperties
  // stored while the style was being set survives, and the table's applies otherwise.
  if (jc == -1) jc = static_cast<std::int32_t>(table.jc);
  borders = table.borders;
  std::copy(std::begin(table.margins), std::end(table.margins), margins);
  shading = table.shading;
}

// The importer is read at once for the text width, so it must not be null. The reading state made
// here lasts until FinishLastRow drops it.
CTbl::CTbl(CFImport* importer, CSubDoc* story, CTbl* parent, std::uint32_t parentRow,
           std::uint32_t parentCell)
    : m_importer(importer),
      m_story(story),
      m_parent(parent),
      m_parentRow(parentRow),
      m_parentCell(parentCell),
      m_available(importer->m_textWidth),
      m_read(std::make_unique<ReadState>()) {}

CTbl::~CTbl() = default;

// The child keeps a plain pointer to this table and shares its importer and story, while
// m_children holds a share of the child. Its place is stored zero-based: begun in the second cell
// of the third row, it gets row 2 and cell 1. With no row or cell yet, both are 0.
std::shared_ptr<CTbl> CTbl::CreateNestedTable() {
  const std::uint32_t row = m_rows.empty() ? 0 : static_cast<std::uint32_t>(m_rows.size() - 1);
  const std::uint32_t cell = m_rowCells == 0 ? 0 : m_rowCells - 1;
  auto child = std::make_shared<CTbl>(m_importer, m_story, this, row, cell);
  m_children.push_back(child);
  if (FI_ROW* r = CurrentRow()) r->flags |= FI_ROW::kNested;
  if (FI_CELL* c = CurrentCell()) c->flags |= FI_CELL::kNested;
  m_flags |= kNested;
  return child;
}

// One set is built on the first call and shared from then on. The two accessors below fall back to
// it, and SetTableStyle copies it.
const FI_CONDITION_BORDERS& UnsetConditionBorders() {
  static const FI_CONDITION_BORDERS unset;
  return unset;
}

// Falls back to the unset sets when no style was set and after FinishLastRow has dropped m_read. A
// reference into m_read must not be kept beyond that point.
const FI_CONDITION_BORDERS& CTbl::TableConditionBorders() const noexcept {
  return m_read && m_read->tableSets ? *m_read->tableSets : UnsetConditionBorders();
}

const FI_CONDITION_BORDERS& CTbl::CellConditionBorders() const noexcept {
  return m_read && m_read->cellSets ? *m_read->cellSets : UnsetConditionBorders();
}

// This is the last cell begun, open or already ended; EndRow relies on that to mark it. Adding
// another cell to the row can move the cells, so the pointer must not be kept across BeginCell.
FI_CELL* CTbl::CurrentCell() noexcept {
  FI_ROW* row = CurrentRow();
  return row == nullptr || row->cells.empty() ? nullptr : &row->cells.back();
}

// Rows and cells are reported counted from 1. The begin counters already are, while the parent's
// stored indexes are zero-based and get 1 added, which leaves 0 to mean that there is no parent.
void CTbl::DescribePosition(FI_TABLE_POSITION& record, DWORD position) const {
  record.depth = m_level.depth;
  record.element = m_level.tableElement;
  record.row = m_rowsBegun;
  record.cell = m_rowCells;
  record.parentElement = m_level.parentElement;
  record.parentRow = m_parent != nullptr ? m_parentRow + 1 : 0;
  record.parentCell = m_parent != nullptr ? m_parentCell + 1 : 0;
  // The low four bits are rebuilt on each call; the record's other flags pass through unchanged.
  std::uint32_t flags = record.flags & ~0xFu;
  if (m_flags & kInRow) {
    flags |= FI_TABLE_POSITION::kInRow;
    if (position == m_rowStart) flags |= FI_TABLE_POSITION::kRowStart;
  }
  if (m_flags & kInCell) {
    flags |= FI_TABLE_POSITION::kInCell;
    const FI_ROW& row = m_rows.back();
    // BeginCell stores the position after the one it is given: a cell begun at 40 has start 41, so
    // describing position 40 reports the cell's start.
    if (!row.cells.empty() && row.cells.back().start == position + 1) {
      flags |= FI_TABLE_POSITION::kCellStart;
    }
  }
  record.flags = flags;
}

// Vertical bands need no reset here, because BeginRow zeroes their count for each row and
// BeginCell tests kLookNoVBand itself.
void CTbl::SetTableLook(std::uint32_t look) {
  m_read->rowProps.look = look;
  if (look & kLookNoHBand) {
    m_hBandCount = 0;
    m_read->rowProps.conditions &= ~(kCondBand1Horz | kCondBand2Horz);
  }
}

// False leaves the importer's formats untouched. The saved formats exist from the first BeginRow
// on, and the cell's own ones are chosen only when its conditions were not empty.
bool CTbl::ApplyStyleParagraphDefaults() const {
  if (m_tblProps.style == 0) return false;
  const bool own = m_read->cellFormatsOwn;
  m_importer->m_paraFormat.Assign(own ? m_read->cellParagraph : m_read->savedParagraph);
  m_importer->m_charFormat.Assign(own ? m_read->cellRun : m_read->savedRun);
  return true;
}

bool CTbl::IsLastParagraphOfCell(std::uint32_t paragraphElement) const {
  if (m_tableCells == 0) return false;
  const std::vector<std::uint32_t>& last = m_level.cellLastParagraphs;
  // The list runs over the cells of the whole table, not of one row, hence the table-wide count
  // less one. A cell beyond the list's end answers false.
  const std::size_t cell = m_tableCells - 1;
  return cell < last.size() && last[cell] == paragraphElement;
}

void CTbl::AddGridColumn(std::int32_t width) {
  // A column past the limit is dropped whole, so it adds nothing to m_gridWidth either.
  if (m_grid.size() >= static_cast<std::size_t>(kMaxGridColumns)) return;
  m_grid.push_back(FI_GRIDCOL{width, width, 0});
  m_gridWidth += width;
}

void CTbl::Begin(const FI_TABLELEVEL& level, DWORD start) {
  m_level = level;
  m_rowGroup = 0;
  m_start = start;
}

void CTbl::BeginRow(DWORD position) {
  CFImport& im = *m_importer;
  m_flags |= kInRow;
  m_rowStart = position;
  if (m_rows.empty()) {
    // The state after w:tblPr and the table style: every row starts from it.
    m_read->savedParagraph.Assign(im.m_paraFormat);
    m_read->savedRun.Assign(im.m_charFormat);
    m_read->savedTblProps.Assign(m_tblProps);
    m_read->savedRowProps.Assign(m_read->rowProps);
    m_read->savedCellProps.Assign(m_read->cellProps);
  } else {
    // This must come before the restoring below, which overwrites the properties the row just
    // ended was read with. FinishLastRow does the same for the last row, which no further BeginRow
    // follows.
    ResolveCellFormatting();
    im.m_paraFormat.Assign(m_read->savedParagraph);
    im.m_charFormat.Assign(m_read->savedRun);
    m_tblProps.Assign(m_read->savedTblProps);
    m_read->rowProps.Assign(m_read->savedRowProps);
    m_read->cellProps.Assign(m_read->savedCellProps);
  }
  m_rows.emplace_back();
  FI_ROW& row = m_rows.back();
  m_rowCells = 0;
  // Vertical banding starts afresh in each row, whereas the horizontal count carries over from row
  // to row.
  m_vBandCount = 0;
  m_vBandBit = kCondBand1Vert;
  m_read->rowProps.InitFromTable(m_tblProps);
  std::uint32_t& conditions = m_read->rowProps.conditions;
  conditions = 0;
  const std::uint32_t look = m_read->rowProps.look;
  if (!(look & kLookNoHBand) && m_read->rowProps.rowBandSize != 0) {
    // With a band size of 2, two rows count 1 and 2; the third would make 3, so the band bit flips
    // and the count goes back to 1.
    if (++m_hBandCount > m_read->rowProps.rowBandSize) {
      m_hBandBit = m_hBandBit == kCondBand1Horz ? kCondBand2Horz : kCondBand1Horz;
      m_hBandCount = 1;
    }
    conditions |= m_hBandBit;
  }
  if (m_rowsBegun == 0) {
    row.flags |= FI_ROW::kFirst;
    // The header row is not banded, and the banding restarts after it.
    if (look & kLookFirstRow) {
      conditions |= kCondFirstRow;
      // Only the count is zeroed and m_hBandBit keeps its value, so the next row counts as the
      // first of that same band.
      m_hBandCount = 0;
      conditions &= ~m_hBandBit;
    }
  }
  ++m_rowsBegun;
  // The last-row condition depends on the row count given to Begin. Without one, FinishLastRow
  // still sets kLast, but too late for the row's conditional styles.
  if (m_level.rows > 0 && m_rowsBegun == static_cast<std::uint32_t>(m_level.rows)) {
    row.flags |= FI_ROW::kLast;
    if (look & kLookLastRow) {
      conditions |= kCondLastRow;
      m_hBandCount = 0;
      conditions &= ~m_hBandBit;
    }
  }
  // Needs the complete condition mask, so it runs after the band, first-row and last-row
  // decisions.
  ApplyRowConditionalStyles();
}

void CTbl::BeginCell(DWORD position) {
  FI_ROW* row = CurrentRow();
  if (row == nullptr) return;
  CFImport& im = *m_importer;
  m_flags |= kInCell;
  // The row's first cell works out the defaults, and later cells restore them, so that merges,
  // widths and conditions of one cell do not leak into the next. Margins a style already gave are
  // kept; unset sides take the row's.
  if (m_rowCells == 0) {
    m_read->cellProps.conditions = m_read->rowProps.conditions;
    for (std::size_t side = 0; side < 4; ++side) {
      if (m_read->cellProps.margins[side] == kUnsetTwips) m_read->cellProps.margins[side] = m_read->rowProps.margins[side];
    }
    if (m_rowGroup < m_level.rowGroups.size()) {
      m_read->cellProps.rowCells = static_cast<std::uint32_t>(m_level.rowGroups[m_rowGroup].cells);
    }
    m_read->rowCellDefaults.Assign(m_read->cellProps);
  } else {
    m_read->cellProps.Assign(m_read->rowCellDefaults);
  }
  im.m_paraFormat.Assign(m_read->savedParagraph);
  im.m_charFormat.Assign(m_read->savedRun);
  row->cells.emplace_back();
  FI_CELL& cell = row->cells.back();
  cell.start = position + 1;
  ++m_rowCells;
  ++m_tableCells;
  // The last column is known in advance only from the expected cell count: with 3 cells expected,
  // the third one matches. EndRow sets kLast regardless, but not the last-column condition.
  const bool last = m_rowCells == m_read->cellProps.rowCells;
  if (last) cell.flags |= FI_CELL::kLast;
  std::uint32_t& conditions = m_read->cellProps.conditions;
  const std::uint32_t look = m_read->rowProps.look;
  if (!(look & kLookNoVBand) && m_read->rowProps.colBandSize != 0) {
    if (++m_vBandCount > m_read->rowProps.colBandSize) {
      m_vBandBit = m_vBandBit == kCondBand1Vert ? kCondBand2Vert : kCondBand1Vert;
      m_vBandCount = 1;
    }
    conditions |= m_vBandBit;
  }
  if (m_rowCells == 1) {
    cell.flags |= FI_CELL::kFirst;
    if (look & kLookFirstColumn) {
      conditions |= kCondFirstColumn;
      // A corner needs both its row and its column condition; the row's were copied in above. A
      // single cell can be first and last at once and then takes corners on both sides.
      if (conditions & kCondFirstRow) conditions |= kCondNwCell;
      if (conditions & kCondLastRow) conditions |= kCondSwCell;
      m_vBandCount = 0;
      conditions &= ~m_vBandBit;
    }
  }
  if (last && (look & kLookLastColumn)) {
    conditions |= kCondLastColumn;
    if (conditions & kCondFirstRow) conditions |= kCondNeCell;
    if (conditions & kCondLastRow) conditions |= kCondSeCell;
    m_vBandCount = 0;
    conditions &= ~m_vBandBit;
  }
  // Counted from 1 within the band; 0 for a cell outside the banding, such as a styled first or
  // last column.
  m_read->cellProps.bandPosition = m_vBandCount;
  // A cell without conditions starts from the formats the table's rows
  // start from; only a cell whose conditions changed them keeps its own.
  m_read->cellFormatsOwn = conditions != 0;
  if (conditions != 0) {
    ApplyCellConditionalStyles();
    im.SetCellConditionMask(conditions);
    if (m_style != nullptr) im.ApplyTableStyleConditions(*m_style);
    m_read->cellParagraph.Assign(im.m_paraFormat);
    m_read->cellRun.Assign(im.m_charFormat);
  }
}

void CTbl::EndCell(DWORD position) {
  FI_CELL* cell = CurrentCell();
  m_flags &= ~kInCell;
  if (cell == nullptr) return;
  cell->end = position;
  cell->flags |= m_read->cellProps.merge;
  // A copy is kept per ended cell because the next BeginCell overwrites cellProps.
  m_read->cellCopies.push_back(m_read->cellProps);
}

void CTbl::EndRow() {
  m_flags &= ~kInRow;
  // The row's last cell, whether or not the pre-scan's count named it.
  if (FI_CELL* cell = CurrentCell()) cell->flags |= FI_CELL::kLast;
  // A group's last row is counted from 1, like m_rowsBegun. If it is 3, the index advances as the
  // third row ends, and the fourth row's cells are counted against the next group.
  if (m_rowGroup < m_level.rowGroups.size() &&
      static_cast<std::uint32_t>(m_level.rowGroups[m_rowGroup].lastRow) == m_rowsBegun) {
    ++m_rowGroup;
  }
}

// The cell formatting is resolved before the horizontal merges, which compare and copy cell
// formats, and both run before the reading state goes. BeginRow, BeginCell and EndCell use that
// state unchecked, so none of them may follow.
void CTbl::FinishLastRow(DWORD position) {
  m_end = position;
  if (!m_rows.empty()) {
    m_rows.back().flags |= FI_ROW::kLast;
    ResolveCellFormatting();
    if (m_flags & FI_CELL::kHMergeContinue) ResolveHorizontalMerges();
  }
  // A nested table stays in its parent's tree until the outermost one ends;
  // what only its reading needed goes now.
  m_read.reset();
  m_level.rowGroups = {};
  m_level.cellLastParagraphs = {};
}
