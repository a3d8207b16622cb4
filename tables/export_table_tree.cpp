// The export table tree: the host table records of a text block, from its
// three table lists, become one tree of FE_TABLE nodes ordered by position.
// A section break inside a top-level table is moved to the table's end, or
// the table is split at a row where no vertical merge crosses.  The nodes
// come from a pool that lives as long as the exporter.
#include <algorithm>
#include <cstring>

#include "export/cfexport.h"
#include "runtime/error.h"
#include "tables/export_tables.h"

using flt::Export::FE_CELL;
using flt::Export::FE_CELLFORMAT;
using flt::Export::FE_TABLE;

namespace {

[[noreturn]] void Fail() { ThrowFilterError(flt::error::kGeneralFailure); }

// Two tables meet when the later one starts at the earlier one's end or
// the position after it.
bool Adjacent(DWORD earlierEnd, DWORD laterStart) {
  return laterStart >= earlierEnd && laterStart - earlierEnd <= 1;
}

void LinkAdjacent(FE_TABLE& earlier, FE_TABLE& later) {
  if (!Adjacent(earlier.end, later.start)) return;
  earlier.flags |= FE_TABLE::kFollowedByTable;
  later.flags |= FE_TABLE::kFollowsTable;
}

bool Contains(const FE_TABLE& outer, const FE_TABLE& inner) {
  return inner.start >= outer.start && inner.end <= outer.end;
}

}  // namespace

void FE_CELLFORMAT::Init(HB_CELL_FORMAT_FULL& target, const BYTE* formats, const BYTE* extensions,
                         std::size_t k) noexcept {
  target = HB_CELL_FORMAT_FULL{};
  target.base = hb::LoadRecord<HB_CELL_FORMAT>(formats + k * sizeof(HB_CELL_FORMAT));
  if (extensions != nullptr) {
    target.ext = hb::LoadRecord<HB_CELL_FORMAT_EXT>(extensions + k * sizeof(HB_CELL_FORMAT_EXT));
  } else {
    target.ext.crLeft = target.ext.crTop = target.ext.crRight = target.ext.crBottom =
        hb::kColorAuto;
  }
}

void FE_TABLE::Reset() noexcept {
  parent = next = firstChild = lastChild = nullptr;
  rowCursor = cellCursor = 0;
  level = rows = columns = currentRow = currentColumn = start = end = flags = 0;
  std::fill(std::begin(borderWidths), std::end(borderWidths), 0u);
  std::fill(std::begin(borderColors), std::end(borderColors), 0u);
  std::fill(std::begin(margins), std::end(margins), 0);
  cells.clear();
  vmerges.clear();
  formats.clear();
  formatIndex.Forget();
  grid.clear();
}

const HB_CELL_FORMAT_FULL& FE_TABLE::FormatOf(const FE_CELL& cell) const {
  if (cell.format == 0 || cell.format > formats.size()) Fail();
  return formats[cell.format - 1u];
}

WORD FE_TABLE::AddFormat(const HB_CELL_FORMAT_FULL& format) {
  const WORD index = FindOrAddCellFormat(formats, formatIndex, format, false);
  if (index == 0) Fail();
  return index;
}

int FE_TABLE::FindChildAt(DWORD position, FE_TABLE** child) const noexcept {
  if (child != nullptr) *child = nullptr;
  if (firstChild == nullptr) return 0;
  const auto give = [&](FE_TABLE* t, int relation) {
    if (child != nullptr) *child = t;
    return relation;
  };
  if (position > lastChild->end) return give(lastChild, 3);
  if (position < firstChild->start) return give(firstChild, 2);
  for (FE_TABLE* c = firstChild; c != nullptr; c = c->next) {
    if (position >= c->start && position <= c->end) return give(c, 1);
    if (c->next != nullptr && position > c->end && position < c->next->start) return give(c, 4);
  }
  return give(lastChild, 3);
}

bool FE_TABLE::FindCellAt(DWORD position, DWORD& row, DWORD& column, const FE_CELL** rowFirst,
                          const FE_CELL** cell) const noexcept {
  row = column = 0;
  if (rowFirst != nullptr) *rowFirst = nullptr;
  if (cell != nullptr) *cell = nullptr;
  if (rows == 0 || columns == 0 || cells.size() < std::size_t{rows} * columns) return false;
  if (position < start || position > end) return false;
  DWORD r = 0;
  while (r < rows && Cell(r, columns - 1u).end < position) ++r;
  if (r == rows) return false;
  for (DWORD k = 0; k < columns; ++k) {
    const FE_CELL& c = Cell(r, k);
    if (c.start <= position && position <= c.end) {
      row = r;
      column = k;
      if (rowFirst != nullptr) *rowFirst = &Cell(r, 0);
      if (cell != nullptr) *cell = &c;
      return true;
    }
  }
  row = r;
  return false;
}

void CFExport::ReleaseTables() {
  const std::size_t n = std::min(liveTables_, tablePool_.size());
  for (std::size_t i = 0; i < n; ++i) tablePool_[i]->Reset();
  liveTables_ = 0;
}

void CFExport::AllocateTables(std::size_t count, bool release) {
  if (release && liveTables_ != 0) ReleaseTables();
  tablePool_.reserve(count);
  while (tablePool_.size() < count) tablePool_.push_back(std::make_shared<FE_TABLE>());
  liveTables_ = count;
}

void CFExport::BuildTables() {
  const std::size_t lists[3] = {reader_.Tables(0).size(), reader_.Tables(1).size(),
                                reader_.Tables(2).size()};
  const std::size_t count = lists[0] + lists[1] + lists[2];
  ReleaseTables();
  tableRoot_ = nullptr;
  currentTable_ = nullptr;
  tableDepth_ = 0;
  nextTableStart_ = 0;
  currentCellEnd_ = 0;
  tableStack_.clear();
  if (count == 0) return;

  AllocateTables(count + 1, true);
  tableRoot_ = tablePool_[0].get();
  if (cellFormatMap_.size() < std::size_t{reader_.CellFormatCount()} + 1) {
    cellFormatMap_.resize(std::size_t{reader_.CellFormatCount()} + 1);
  }
  std::fill(cellFormatMap_.begin(), cellFormatMap_.end(), 0u);
  cellFormatsMapped_.clear();
  DWORD maxLevel = 0;
  std::size_t first = 1;
  lastPlacedTable_ = nullptr;
  for (int list = 0; list < 3; ++list) {
    BuildTableList(reader_.Tables(list), first, maxLevel);
    first += lists[list];
  }
  MoveSectionsOutOfTables();

  // The stack: at each level the table that opens next.
  tableStack_.assign(std::size_t{maxLevel} + 2, nullptr);
  FE_TABLE* t = tableRoot_->firstChild;
  if (t == nullptr) return;
  nextTableStart_ = t->start;
  currentCellEnd_ = t->cells.empty() ? 0 : t->cells.front().end;
  for (std::size_t k = 1; t != nullptr && k < tableStack_.size(); ++k, t = t->firstChild) {
    tableStack_[k] = t;
  }
}

void CFExport::BuildTableList(const std::vector<HB_RECORD_REF>& list, std::size_t first,
                              DWORD& maxLevel) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (first + i >= liveTables_) Fail();
    FE_TABLE& n = *tablePool_[first + i];
    const HB_RECORD_REF& ref = list[i];
    // The reader bounded each record to its head and rows x cells cells.
    if (ref.p == nullptr || ref.size < sizeof(HB_TABLE)) Fail();
    const HB_TABLE head = hb::LoadRecord<HB_TABLE>(ref.p);
    const std::size_t cells = std::size_t{head.wRows} * head.wCellsPerRow;
    if (ref.size < sizeof(HB_TABLE) + cells * sizeof(HB_TABLE_CELL)) Fail();
    n.rows = head.wRows;
    n.columns = head.wCellsPerRow;
    InitTableCells(n, ref.p + sizeof(HB_TABLE), cells);
    if (n.rows == 0 || n.columns == 0) Fail();
    n.start = n.cells.front().start;
    n.end = n.cells.back().end;
    if (n.start == 0 || n.start > n.end) Fail();

    ComputeCellSpans(n);
    LinkTableCells(n);
    PlaceTable(n);
    CollectGridColumns(n);
    ComputeOuterBorders(n);
    maxLevel = std::max(maxLevel, n.level);
  }
}

void CFExport::PlaceTable(FE_TABLE& n) {
  // Tables usually come in document order, a table's nested tables right
  // after it: the search starts at the innermost table placed last that
  // holds the new one, so that such a list costs its length.
  FE_TABLE* p = tableRoot_;
  for (FE_TABLE* a = lastPlacedTable_; a != nullptr && a != tableRoot_; a = a->parent) {
    if (Contains(*a, n)) {
      p = a;
      break;
    }
  }
  for (;;) {
    FE_TABLE* l = p->lastChild;
    if (l == nullptr) {
      p->firstChild = p->lastChild = &n;
      break;
    }
    if (n.start > l->end) {
      l->next = &n;
      p->lastChild = &n;
      LinkAdjacent(*l, n);
      break;
    }
    if (n.start >= l->start) {
      if (n.end > l->end) Fail();
      p = l;
      continue;
    }
    FE_TABLE* f = p->firstChild;
    if (n.end < f->start) {
      n.next = f;
      p->firstChild = &n;
      LinkAdjacent(n, *f);
      break;
    }
    if (n.end <= f->end) {
      if (n.start < f->start) Fail();
      p = f;
      continue;
    }
    FE_TABLE* q = f;
    FE_TABLE* s = f->next;
    bool descended = false;
    for (; s != nullptr; q = s, s = s->next) {
      if (n.end < s->start) {
        if (n.start <= q->end) Fail();
        q->next = &n;
        n.next = s;
        LinkAdjacent(n, *s);
        break;
      }
      if (n.end <= s->end) {
        if (n.start < s->start) Fail();
        p = s;
        descended = true;
        break;
      }
    }
    if (descended) continue;
    if (s == nullptr) Fail();
    break;
  }
  n.parent = p;
  n.level = p->level + 1;
  lastPlacedTable_ = &n;
}

void CFExport::InitTableCells(FE_TABLE& t, const BYTE* cells, std::size_t n) {
  // Only the entries the table before set are cleared, so that a block of
  // many tables and many formats costs their sum.
  for (WORD m : cellFormatsMapped_) cellFormatMap_[m] = 0;
  cellFormatsMapped_.clear();
  t.cells.assign(n, FE_CELL{});
  t.rowCursor = t.cellCursor = 0;
  if (n == 0) return;
  const WORD formatCount = reader_.CellFormatCount();
  const HB_BLOCK_VIEW& view = reader_.View();
  const BYTE* extensions =
      (reader_.Flags() & hb::kSecCellFormatExt) ? view.pCellFormatExt : nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    const HB_TABLE_CELL h = hb::LoadRecord<HB_TABLE_CELL>(cells + i * sizeof(HB_TABLE_CELL));
    FE_CELL& c = t.cells[i];
    c.start = h.wStart;
    c.end = h.wEnd;
    c.left = h.lLeft;
    c.width = h.lWidth;
    c.extra = static_cast<SHORT>(h.wExtra);
    c.flags = static_cast<WORD>(h.wMerge & FE_CELL::kHostBits);
    const WORD m = h.wFormat;
    if (m == 0 || m > formatCount || m >= cellFormatMap_.size() || view.pCellFormats == nullptr) {
      Fail();
    }
    if (cellFormatMap_[m] == 0) {
      HB_CELL_FORMAT_FULL f;
      FE_CELLFORMAT::Init(f, view.pCellFormats, extensions, m - 1u);
      cellFormatMap_[m] = t.AddFormat(f);
      cellFormatsMapped_.push_back(m);
    }
    c.format = static_cast<WORD>(cellFormatMap_[m]);
  }
}

namespace {

// The first row from `from` on before which the table may be cut for a
// section break at `position`: the break lies before the row, the row below
// starts apart, and no cell of the row is part of a vertical merge; 0 when
// there is none.
DWORD SplitRowAfter(const FE_TABLE& t, DWORD position, DWORD from) {
  for (DWORD row = std::max<DWORD>(from, 1); row < t.rows; ++row) {
    const FE_CELL& first = t.Cell(row, 0);
    if (first.start == 0 || position > DWORD{first.start} - 1) continue;
    if (row + 1 < t.rows && t.Cell(row + 1, 0).start == first.start) continue;
    bool merged = false;
    for (DWORD c = 0; c < t.columns && !merged; ++c) {
      merged = (t.Cell(row, c).flags & (FE_CELL::kContinuedBelow | FE_CELL::kContinuesAbove)) != 0;
    }
    if (!merged) return row;
  }
  return 0;
}

}  // namespace

void CFExport::MoveSectionsOutOfTables() {
  // Nodes come in position order, so the search for the table that holds a
  // node's end goes on from where the node before left it; the nodes that
  // end in one table are taken together and the table is split once at all
  // their rows, so that each cell is copied once.
  FE_TABLE* t = tableRoot_->firstChild;
  DWORD previous = 0;
  std::vector<DWORD> cuts;
  for (UINT i = 0; i < reader_.NodeCount();) {
    const DWORD p = reader_.Node(i).wLast;
    if (p < previous) t = tableRoot_->firstChild;
    previous = p;
    while (t != nullptr && t->end <= p) t = t->next;
    if (t == nullptr) break;
    if (t->start > p) {
      ++i;
      continue;
    }
    cuts.clear();
    DWORD from = 1;
    for (; i < reader_.NodeCount(); ++i) {
      const DWORD q = reader_.Node(i).wLast;
      if (q < previous || q >= t->end) break;
      const DWORD k = SplitRowAfter(*t, q, from);
      if (k == 0) {
        // No row to cut at: the break moves to the table's end, which
        // removes the later nodes inside the table.
        SetBlockNodeEnd(i, static_cast<WORD>(t->end));
        previous = t->end;
        ++i;
        break;
      }
      cuts.push_back(k);
      previous = DWORD{t->Cell(k, 0).start} - 1;
      SetBlockNodeEnd(i, static_cast<WORD>(previous));
      from = k + 1;
    }
    if (!cuts.empty()) t = SplitTable(*t, cuts);
  }
}

FE_TABLE* CFExport::SplitTable(FE_TABLE& t, const std::vector<DWORD>& cuts) {
  const std::size_t first = liveTables_;
  AllocateTables(liveTables_ + cuts.size(), false);
  const std::size_t columns = t.columns;
  const DWORD followed = t.flags & FE_TABLE::kFollowedByTable;
  FE_TABLE* const after = t.next;
  std::vector<FE_TABLE*> parts{&t};
  std::vector<WORD> map(t.formats.size() + 1, 0);
  std::vector<WORD> mapped;
  for (std::size_t n = 0; n < cuts.size(); ++n) {
    const DWORD k = cuts[n];
    const DWORD stop = n + 1 < cuts.size() ? cuts[n + 1] : t.rows;
    FE_TABLE& j = *tablePool_[first + n];
    j.parent = tableRoot_;
    j.level = 1;
    j.rows = stop - k;
    j.columns = t.columns;
    j.cells.assign(t.cells.begin() + static_cast<std::ptrdiff_t>(k * columns),
                   t.cells.begin() + static_cast<std::ptrdiff_t>(stop * columns));
    j.rowCursor = j.cellCursor = 0;
    j.start = t.Cell(k, 0).start;
    j.end = stop < t.rows ? DWORD{t.Cell(stop, 0).start} - 1 : t.end;
    // Each part lists only the formats its own cells use.
    for (WORD m : mapped) map[m] = 0;
    mapped.clear();
    for (FE_CELL& c : j.cells) {
      const WORD m = c.format;
      if (map.at(m) == 0) {
        map[m] = j.AddFormat(t.FormatOf(c));
        mapped.push_back(m);
      }
      c.format = map[m];
    }
    for (const flt::Export::FE_VMERGE& v : t.vmerges) {
      if (v.firstRow < k || v.firstRow >= stop) continue;
      flt::Export::FE_VMERGE moved = v;
      moved.firstRow -= k;
      moved.lastRow -= k;
      j.vmerges.push_back(moved);
    }
    parts.back()->next = &j;
    parts.push_back(&j);
  }
  // As each cut leaves it: the parts above the last have no flags, the last
  // follows the one above and keeps what followed the whole table.
  FE_TABLE* last = parts.back();
  last->next = after;
  last->flags = FE_TABLE::kFollowsTable | followed;
  if (tableRoot_->lastChild == &t) tableRoot_->lastChild = last;
  std::erase_if(t.vmerges, [&](const flt::Export::FE_VMERGE& v) { return v.firstRow >= cuts[0]; });
  t.end = DWORD{t.Cell(cuts[0], 0).start} - 1;
  t.rows = cuts[0];
  t.cells.resize(std::size_t{t.rows} * columns);
  t.rowCursor = t.cellCursor = 0;
  t.flags = 0;

  // The nested tables go to the part they lie in.
  FE_TABLE* child = t.firstChild;
  for (FE_TABLE* part : parts) part->firstChild = part->lastChild = nullptr;
  std::size_t at = 0;
  while (child != nullptr) {
    FE_TABLE* following = child->next;
    while (at + 1 < parts.size() && child->start > parts[at]->end) ++at;
    FE_TABLE* part = parts[at];
    child->next = nullptr;
    child->parent = part;
    if (part->lastChild != nullptr) {
      part->lastChild->next = child;
    } else {
      part->firstChild = child;
    }
    part->lastChild = child;
    child = following;
  }
  for (FE_TABLE* part : parts) {
    CollectGridColumns(*part);
    ComputeOuterBorders(*part);
  }
  return last;
}
