// The table writers: while the body writer walks a block's text paragraph by
// paragraph, these open w:tbl, w:tr and w:tc at the positions the table tree
// gives and close them again, moving the current parent down and back up.
// Table, row and cell properties are written when the element opens; a
// cell writes only the borders and margins that differ from its table's.
// Closed rows and tables are written out once the paragraph that closed
// them is, so that a long table is held as text rather than as a tree.
#include <algorithm>

#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "runtime/error.h"
#include "tables/export_tables.h"
#include "xml/name_tables.h"

using flt::Export::BorderEighths;
using flt::Export::Dec;
using flt::Export::FE_CELL;
using flt::Export::FE_TABLE;
using flt::Export::W;

namespace {

[[noreturn]] void Fail() { ThrowFilterError(flt::error::kGeneralFailure); }

// The content-control types of a table, a row and a cell.
constexpr UINT kSdtCell = 98;
constexpr UINT kSdtBlock = 100;
constexpr UINT kSdtRow = 101;

struct Border {
  DWORD width = 0;  // eighths of a point
  DWORD color = 0;
  bool operator==(const Border&) const = default;
};

Border CellSide(WORD twips, COLORREF color) {
  if (twips == 0) return {};
  return {static_cast<DWORD>(BorderEighths(twips)), color};
}

void WriteBorder(CDomNode* parent, std::int32_t element, const Border& b, const char16_t* none) {
  CDomNode* e = W(parent, element);
  if (b.width == 0) {
    e->SetAttribute(u"w:val", none);
    return;
  }
  e->SetAttribute(u"w:val", u"single");
  e->SetAttribute(u"w:sz", Dec(b.width));
  e->SetAttribute(u"w:space", u"0");
  e->SetAttribute(u"w:color", CFExport::FormatColorHex(b.color));
}

void WriteWidth(CDomNode* parent, std::int32_t element, std::int64_t twips) {
  CDomNode* e = W(parent, element);
  e->SetAttribute(u"w:w", Dec(twips));
  e->SetAttribute(u"w:type", u"dxa");
}

// The cell the table's cursor stands on, checked.
FE_CELL& CursorCell(FE_TABLE& t) {
  if (t.cellCursor >= t.cells.size()) Fail();
  return t.cells[t.cellCursor];
}

}  // namespace

const FE_TABLE* CFExport::TableStackEntry(DWORD level) const noexcept {
  return level < tableStack_.size() ? tableStack_[level] : nullptr;
}

void CFExport::EnterTables() {
  if (nextTableStart_ == 0 || nextTableStart_ < paragraph_.wStart ||
      nextTableStart_ > paragraph_.wEnd) {
    return;
  }
  for (;;) {
    FE_TABLE* n = const_cast<FE_TABLE*>(TableStackEntry(tableDepth_ + 1));
    if (n == nullptr || n->cells.empty()) return;
    if (n->start > paragraph_.wEnd || n->start < paragraph_.wStart) {
      if (n->start <= currentCellEnd_) nextTableStart_ = n->start;
      return;
    }
    nextTableStart_ = n->start;
    currentCellEnd_ = n->cells.front().end;
    if (n->start != position_) {
      // The text before the table is a paragraph of its own; a line break
      // that ends it is not written.
      flags_ |= kTableCut;
      paragraph_.wEnd = static_cast<WORD>(n->start);
      const std::u16string_view text = reader_.Text();
      if (n->start >= 2 && n->start - 2 < text.size() && text[n->start - 2] == hb::kChLineBreak) {
        skipBreakAt_ = n->start - 1;
      }
      return;
    }
    ++tableDepth_;
    currentTable_ = n;
    nextTableStart_ = 0;
    WriteTableStart();
  }
}

void CFExport::WriteTableStart() {
  FE_TABLE* t = currentTable_;
  if (bodyParent_ == nullptr || t == nullptr || t->grid.empty()) return;
  bodyParent_ = OpenTableSdt(bodyParent_, kSdtBlock, t->start);
  CDomNode* tbl = W(bodyParent_, elem_idx::tbl);
  bodyParent_ = tbl;
  if (tableDepth_ == 1) outerTableNode_ = tbl;
  CDomNode* pr = W(tbl, elem_idx::tblPr);
  CDomNode* width = W(pr, elem_idx::tblW);
  width->SetAttribute(u"w:w", u"0");
  width->SetAttribute(u"w:type", u"auto");
  W(pr, elem_idx::jc)->SetAttribute(u"w:val", u"left");
  std::int64_t indent = t->grid.front();
  if (t->level == 1) {
    const HB_CELL_FORMAT_FULL& f = t->FormatOf(t->cells.front());
    indent += std::int64_t{f.base.wBorderLeft} + f.base.sMarginLeft;
  }
  WriteWidth(pr, elem_idx::tblInd, indent);
  CDomNode* borders = W(pr, elem_idx::tblBorders);
  static constexpr std::int32_t kSides[6] = {elem_idx::top,    elem_idx::left,
                                             elem_idx::bottom, elem_idx::right,
                                             elem_idx::insideH, elem_idx::insideV};
  for (int s = 0; s < 6; ++s) {
    WriteBorder(borders, kSides[s], {t->borderWidths[s], t->borderColors[s]}, u"none");
  }
  W(pr, elem_idx::tblLayout)->SetAttribute(u"w:type", u"fixed");
  CDomNode* margins = W(pr, elem_idx::tblCellMar);
  static constexpr std::int32_t kMargins[4] = {elem_idx::top, elem_idx::left, elem_idx::bottom,
                                               elem_idx::right};
  for (int s = 0; s < 4; ++s) WriteWidth(margins, kMargins[s], t->margins[s]);
  WriteTableGrid(W(tbl, elem_idx::tblGrid));
  t->currentRow = t->currentColumn = 0;
  t->rowCursor = t->cellCursor = 0;
  WriteRowStart();
}

void CFExport::WriteTableGrid(CDomNode* grid) {
  const FE_TABLE* t = currentTable_;
  if (grid == nullptr || t == nullptr) return;
  for (std::size_t i = 1; i < t->grid.size(); ++i) {
    W(grid, elem_idx::gridCol)
        ->SetAttribute(u"w:w", Dec(std::int64_t{t->grid[i]} - t->grid[i - 1]));
  }
}

void CFExport::WriteRowStart() {
  FE_TABLE* t = currentTable_;
  if (bodyParent_ == nullptr || t == nullptr) return;
  if (t->rowCursor + t->columns > t->cells.size() || t->grid.empty()) Fail();
  const FE_CELL* row = &t->cells[t->rowCursor];
  LONG height = 0;
  BYTE bits = 0;
  WORD previous = 0;
  for (DWORD k = 0; k < t->columns; ++k) {
    if (row[k].format == previous) continue;
    previous = row[k].format;
    const HB_CELL_FORMAT& f = t->FormatOf(row[k]).base;
    height = std::max<LONG>(height, f.wRowHeight);
    bits = static_cast<BYTE>(bits | f.bRowFlags);
  }
  const std::vector<LONG>& grid = t->grid;
  const auto find = [&](std::int64_t edge) -> std::ptrdiff_t {
    const auto it = std::lower_bound(grid.begin(), grid.end(), edge);
    return it != grid.end() && *it == edge ? it - grid.begin() : -1;
  };
  std::ptrdiff_t before = std::max<std::ptrdiff_t>(find(row[0].left), 0);
  const std::int64_t beforeWidth = std::int64_t{grid[before]} - grid.front();
  if (beforeWidth < 0) before = 0;
  const std::int64_t right = std::int64_t{row[t->columns - 1].left} + row[t->columns - 1].width;
  const std::ptrdiff_t at = find(right);
  std::ptrdiff_t after = at < 0 ? 0 : static_cast<std::ptrdiff_t>(grid.size()) - 1 - at;
  const std::int64_t afterWidth = std::int64_t{grid.back()} - right;
  if (afterWidth < 0) after = 0;

  bodyParent_ = OpenTableSdt(bodyParent_, kSdtRow, row[0].start);
  CDomNode* tr = W(bodyParent_, elem_idx::tr);
  bodyParent_ = tr;
  CDomNode* pr = W(tr, elem_idx::trPr);
  if (bits & 0x02) W(pr, elem_idx::cantSplit);
  if (bits & 0x08) W(pr, elem_idx::tblHeader);
  if (before > 0) {
    W(pr, elem_idx::gridBefore)->SetAttribute(u"w:val", Dec(before));
    WriteWidth(pr, elem_idx::wBefore, beforeWidth);
  }
  if (after > 0) {
    W(pr, elem_idx::gridAfter)->SetAttribute(u"w:val", Dec(after));
    WriteWidth(pr, elem_idx::wAfter, afterWidth);
  }
  if (height > 0) {
    CDomNode* h = W(pr, elem_idx::trHeight);
    h->SetAttribute(u"w:val", Dec(height));
    h->SetAttribute(u"w:hRule", u"atLeast");
  }
  pr->DropIfEmpty();
  WriteCellStart();
}

void CFExport::WriteCellStart() {
  FE_TABLE* t = currentTable_;
  if (bodyParent_ == nullptr || t == nullptr) return;
  const FE_CELL& c = CursorCell(*t);
  const HB_CELL_FORMAT_FULL& f = t->FormatOf(c);
  flags_ |= kTableOpen;
  if (c.HoldsText()) bodyParent_ = OpenTableSdt(bodyParent_, kSdtCell, c.start);
  CDomNode* tc = W(bodyParent_, elem_idx::tc);
  bodyParent_ = tc;
  CDomNode* pr = W(tc, elem_idx::tcPr);
  WriteWidth(pr, elem_idx::tcW, c.width);
  if (c.span > 1) W(pr, elem_idx::gridSpan)->SetAttribute(u"w:val", Dec(c.span));
  if (c.flags & (FE_CELL::kContinuedBelow | FE_CELL::kContinuesAbove)) {
    const bool restart =
        (c.flags & FE_CELL::kContinuedBelow) && !(c.flags & FE_CELL::kContinuesAbove);
    W(pr, elem_idx::vMerge)->SetAttribute(u"w:val", restart ? u"restart" : u"continue");
  }

  // Borders: only the sides that differ from the table's border there.
  const DWORD column = t->currentColumn;
  const DWORD rowIndex = t->currentRow;
  const auto tableBorder = [&](int slot) { return Border{t->borderWidths[slot], t->borderColors[slot]}; };
  const Border sides[4] = {CellSide(f.base.wBorderTop, f.ext.crTop),
                           CellSide(f.base.wBorderLeft, f.ext.crLeft),
                           CellSide(f.base.wBorderBottom, f.ext.crBottom),
                           CellSide(f.base.wBorderRight, f.ext.crRight)};
  bool write[4] = {true, true, true, true};
  if (rowIndex == 0) {
    if (!(t->flags & FE_TABLE::kFollowsTable)) write[0] = sides[0] != tableBorder(FE_TABLE::kTop);
  } else {
    write[0] = sides[0] != tableBorder(FE_TABLE::kInsideH);
  }
  if (rowIndex + 1 == t->rows) {
    if (!(t->flags & FE_TABLE::kFollowedByTable)) {
      write[2] = sides[2] != tableBorder(FE_TABLE::kBottom);
    }
  } else {
    write[2] = sides[2] != tableBorder(FE_TABLE::kInsideH);
  }
  write[1] = sides[1] != tableBorder(column == 0 ? FE_TABLE::kLeft : FE_TABLE::kInsideV);
  DWORD last = column;
  while (last + 1 < t->columns && (t->Cell(rowIndex, last).flags & FE_CELL::kContinuedRight)) {
    ++last;
  }
  write[3] = sides[3] != tableBorder(last + 1 == t->columns ? FE_TABLE::kRight : FE_TABLE::kInsideV);
  if (write[0] || write[1] || write[2] || write[3]) {
    CDomNode* borders = W(pr, elem_idx::tcBorders);
    static constexpr std::int32_t kSides[4] = {elem_idx::top, elem_idx::left, elem_idx::bottom,
                                               elem_idx::right};
    for (int s = 0; s < 4; ++s) {
      if (write[s]) WriteBorder(borders, kSides[s], sides[s], u"nil");
    }
  }
  // No shading is what a cell without w:shd has.
  if (f.base.crShading < 0x1000000u) WriteShading(pr, f.base.crShading);

  const LONG margins[4] = {f.base.sMarginTop, LONG{f.base.wBorderLeft} + f.base.sMarginLeft,
                           f.base.sMarginBottom, LONG{f.base.wBorderRight} + f.base.sMarginRight};
  bool differs = false;
  for (int s = 0; s < 4; ++s) differs = differs || margins[s] != t->margins[s];
  if (differs) {
    CDomNode* mar = W(pr, elem_idx::tcMar);
    static constexpr std::int32_t kSides[4] = {elem_idx::top, elem_idx::left, elem_idx::bottom,
                                               elem_idx::right};
    for (int s = 0; s < 4; ++s) {
      if (margins[s] != t->margins[s]) WriteWidth(mar, kSides[s], margins[s]);
    }
  }
  // Top is the alignment of a cell without w:vAlign.
  if (f.base.bVAlign == 1 || f.base.bVAlign == 2) {
    static constexpr const char16_t* kAlign[3] = {u"top", u"center", u"bottom"};
    W(pr, elem_idx::vAlign)->SetAttribute(u"w:val", kAlign[f.base.bVAlign]);
  }
}

bool CFExport::AdvanceTableCell(DWORD paragraphEnd) {
  if (bodyParent_ == nullptr || currentTable_ == nullptr || tableDepth_ == 0) return false;
  bool skip = false;
  bool closed = false;
  for (;;) {
    FE_TABLE* t = currentTable_;
    if (!skip) {
      // Close the cell.
      if (bodyParent_->parent == nullptr) Fail();
      bodyParent_ = CloseTableSdt(bodyParent_->parent, kSdtCell, tableDepth_);
      flags_ &= ~kTableOpen;
    }
    skip = false;
    if (t->currentColumn + 1 < t->columns) {
      ++t->currentColumn;
      ++t->cellCursor;
      const FE_CELL& c = CursorCell(*t);
      currentCellEnd_ = c.end;
      if (c.flags & FE_CELL::kContinuesLeft) {
        skip = true;  // absorbed by the run on its left: no w:tc of its own
        continue;
      }
      WriteCellStart();
      // A continued cell, or one without text, holds an empty paragraph and
      // is closed at once.
      if ((c.flags & (FE_CELL::kContinuesAbove | FE_CELL::kAboveInFirstRow)) || !c.HoldsText()) {
        WriteEmptyParagraph(bodyParent_);
        continue;
      }
      break;
    }

    // The row is finished.
    if (bodyParent_->parent == nullptr) Fail();
    CDomNode* row = bodyParent_;
    bodyParent_ = CloseTableSdt(bodyParent_->parent, kSdtRow, tableDepth_);
    closedTableNodes_.push_back(row);
    WriteBookmarksAtLevel(bodyParent_, static_cast<LONG>(tableDepth_),
                          t->currentRow + 1 >= t->rows);
    ++t->currentRow;
    if (t->currentRow < t->rows) {
      t->currentColumn = 0;
      t->rowCursor += t->columns;
      t->cellCursor = t->rowCursor;
      const FE_CELL& c = CursorCell(*t);
      currentCellEnd_ = c.end;
      WriteRowStart();
      if ((c.flags & FE_CELL::kContinuesAbove) || !c.HoldsText()) {
        WriteEmptyParagraph(bodyParent_);
        continue;
      }
      break;
    }

    // The table is finished.
    closed = true;
    if (bodyParent_->parent == nullptr) Fail();
    CDomNode* table = bodyParent_;
    bodyParent_ = CloseTableSdt(bodyParent_->parent, kSdtBlock, tableDepth_ - 1);
    WriteBookmarksAtLevel(bodyParent_, static_cast<LONG>(tableDepth_), false);
    if (tableDepth_ == 1) {
      closedTableNodes_.push_back(table);
      outerTableNode_ = nullptr;
    }
    // The stack from this level on: the next sibling and its first
    // descendants.
    FE_TABLE* s = t->next;
    for (std::size_t k = tableDepth_; k < tableStack_.size(); ++k) {
      tableStack_[k] = s;
      if (s == nullptr) break;
      s = s->firstChild;
    }
    --tableDepth_;
    if (tableDepth_ == 0) {
      currentTable_ = nullptr;
      currentCellEnd_ = 0;
      nextTableStart_ = t->next != nullptr ? t->next->start : 0;
      break;
    }
    currentTable_ = tableStack_[tableDepth_];
    if (currentTable_ == nullptr) Fail();
    currentCellEnd_ = CursorCell(*currentTable_).end;
    if (currentCellEnd_ > paragraphEnd) break;
    // The enclosing cell ends with the nested table.
    WriteEmptyParagraph(bodyParent_);
  }
  if (tableDepth_ > 0) flags_ |= kTableOpen;
  const FE_TABLE* inner = TableStackEntry(tableDepth_ + 1);
  if (currentCellEnd_ != 0 && inner != nullptr && inner->start <= currentCellEnd_) {
    nextTableStart_ = inner->start;
  }
  return closed;
}

void CFExport::CommitClosedTables() {
  // In the order they were closed: inner ones before the rows that hold
  // them.
  for (CDomNode* node : closedTableNodes_) node->Commit();
  closedTableNodes_.clear();
  // Content controls closed among the story's paragraphs, after the tables
  // they may hold.
  for (CDomNode* node : sdt_.closed) node->Commit();
  sdt_.closed.clear();
}

void CFExport::CloseOpenTables() {
  // A block whose text ends inside a table (a host block the import did not
  // write can do that): every open cell gets a paragraph and the elements
  // are closed, so that the part stays readable.
  if (tableDepth_ > 0 && outerTableNode_ != nullptr) {
    for (CDomNode* node = bodyParent_; node != nullptr && node != outerTableNode_;
         node = node->parent) {
      if (node->element != nullptr && node->element->qName() == u"w:tc") WriteEmptyParagraph(node);
    }
    bodyParent_ = outerTableNode_->parent;
    closedTableNodes_.push_back(outerTableNode_);
  }
  outerTableNode_ = nullptr;
  tableDepth_ = 0;
  currentTable_ = nullptr;
  currentCellEnd_ = 0;
  nextTableStart_ = 0;
  flags_ &= ~kTableOpen;
  CommitClosedTables();
}

LONG CFExport::CellTextWidth() const {
  const FE_TABLE* t = currentTable_;
  if (t == nullptr || t->cellCursor >= t->cells.size()) return 0;
  const FE_CELL& c = t->cells[t->cellCursor];
  if (c.format == 0 || c.format > t->formats.size()) return 0;
  const HB_CELL_FORMAT& f = t->formats[c.format - 1u].base;
  std::int64_t width = c.width;
  for (std::size_t k = t->cellCursor + 1;
       k < t->rowCursor + t->columns && k < t->cells.size() &&
       (t->cells[k].flags & FE_CELL::kContinuesLeft);
       ++k) {
    width += t->cells[k].width;
  }
  width -= std::int64_t{f.wBorderLeft} + f.sMarginLeft + f.wBorderRight + f.sMarginRight;
  return static_cast<LONG>(std::clamp<std::int64_t>(width, 0, INT32_MAX));
}
