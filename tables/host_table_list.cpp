// The host tables of a story buffer: the tree of the table being read, the
// records of finished tables written in host form, unused cell formats
// dropped, and finished tables dropped with a removed range.
#include "tables/host_table_list.h"

#include <algorithm>
#include <cstring>

#include "hostdoc/host_format.h"
#include "hostdoc/records.h"
#include "hostdoc/subdoc.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "tables/import_tables.h"

namespace {

// Turns the tree of the table being read into flat host records, writes those records as
// little-endian bytes, and adjusts both forms when text is removed. BeginTable and EndTable move
// current_ down and up the tree that outermost_ owns. When the outermost table ends, the tree is
// laid out, its formats are interned into the story's list and its rows are appended as records.
// Nested records directly follow their enclosing record, and cellRangeEnd tells where that
// family's cells stop, which FlushRange relies on. The writers take no buffer size, so the
// destination must already have room for HostBytes.
BYTE* Put16(BYTE* p, std::uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  return p + 2;
}

// The low half goes first, so the four bytes come out in little-endian order whatever the
// alignment of p.
BYTE* Put32(BYTE* p, std::uint32_t v) {
  p = Put16(p, v & 0xFFFFu);
  return Put16(p, v >> 16);
}

}  // namespace

HB_CELL_FORMAT_FULL DefaultCellFormat() noexcept {
  HB_CELL_FORMAT_FULL f{};
  f.base.crShading = 0x50000000u;
  f.ext.crLeft = f.ext.crTop = f.ext.crRight = f.ext.crBottom = 0x40000000u;
  return f;
}

CHostTableList::CHostTableList(CSubDocOwner* owner, CSubDoc* story) noexcept
    : owner_(owner), story_(story) {}

CHostTableList::~CHostTableList() = default;

void CHostTableList::Reserve() {
  tables.reserve(20);
  cells.reserve(20);
  cellFormats.reserve(10);
}

// current_ points into the tree that outermost_ owns, so both go together. Without clear the
// finished records stay, which is what FlushRange needs when it releases just the held table.
void CHostTableList::Reset(bool clear) {
  outermost_.reset();
  current_ = nullptr;
  depth_ = 0;
  flags_ = 0;
  if (clear) {
    tables.clear();
    cells.clear();
    cellFormats.clear();
    // The index describes positions in cellFormats and would be stale once that list is emptied.
    cellFormatIndex.Forget();
  }
}

// The level is requested before the checks, so a refusal still makes that call on the importer.
// Depth, tree and the importer's formats change only after the checks have passed.
bool CHostTableList::BeginTable(CFImport& importer, DWORD position) {
  const FI_TABLELEVEL* level = importer.TakeTableLevel();
  if (level == nullptr || level->rows <= 0) return false;
  for (const FI_TABLELEVEL::RowGroup& group : level->rowGroups) {
    if (group.cells <= 0) return false;
  }
  if (depth_ == 0) {
    outermost_ = std::make_shared<CTbl>(&importer, story_, nullptr, 0, 0);
    current_ = outermost_.get();
  } else {
    // A nested table stands in a cell of the current table.
    if (current_ == nullptr || !(current_->Flags() & CTbl::kInCell)) return false;
    // current_ does not own the nested table; the tree has to keep it alive until EndTable steps
    // back to the parent.
    current_ = current_->CreateNestedTable().get();
  }
  ++depth_;
  // Text positions count from 1 here: with 40 characters already in the story, the table starts at
  // position 41.
  current_->Begin(*level, position + 1);
  importer.m_paraFormat = importer.m_defaultParaFormat;
  importer.m_charFormat = importer.m_defaultCharFormat;
  return true;
}

// A nested table just hands control back to its parent and produces no records yet. Conversion
// waits for the outermost table, because records are appended parent first with the nested ones
// behind.
std::uint32_t CHostTableList::EndTable(DWORD position) {
  if (current_ == nullptr) return 0;
  current_->FinishLastRow(position);
  // Flags are gathered over the whole tree, so a vertical merge in a nested table also triggers
  // the merge step when the outermost table ends.
  flags_ |= current_->Flags();
  if (depth_ > 1) {
    current_ = current_->Parent();
    return --depth_;
  }
  // The outermost table ends: its tree is laid out and becomes host records.
  outermost_->LayoutGrid();
  if (flags_ & FI_CELL::kVMergeContinue) outermost_->ResolveVerticalMerges();
  // Interning must come before appending: AppendHostTables copies the cells' format numbers as
  // they stand, and these must already refer to the story's list.
  outermost_->InternCellFormats();
  outermost_->AppendHostTables(*this);
  outermost_.reset();
  current_ = nullptr;
  depth_ = 0;
  flags_ = 0;
  return 0;
}

BYTE* CHostTableList::WriteHostTables(BYTE* destination) const {
  for (const HT_TABLE_RECORD& t : tables) {
    // The product is taken in 64 bits so that the range check below cannot wrap. Counts above
    // 65535 or a cell range past the array raise an error, after earlier records may already have
    // been written.
    const std::uint64_t count = std::uint64_t{t.rows} * t.cellsPerRow;
    if (t.rows > 0xFFFF || t.cellsPerRow > 0xFFFF || t.firstCell + count > cells.size())
      ThrowFilterError(flt::error::kGeneralFailure);
    destination = Put16(destination, t.rows);
    destination = Put16(destination, t.cellsPerRow);
    // Two counts and these eight zero bytes make up the 12-byte record head.
    std::memset(destination, 0, 8);
    destination += 8;
    for (std::uint64_t i = 0; i < count; ++i) {
      const HT_CELL& c = cells[t.firstCell + i];
      // Positions are cut to their low 16 bits, while the edges keep 32. A cell takes
      // 2+2+4+4+2+2+2 = 18 bytes, matching kHostCellBytes.
      destination = Put16(destination, c.start & 0xFFFFu);
      destination = Put16(destination, c.end & 0xFFFFu);
      destination = Put32(destination, c.left);
      destination = Put32(destination, c.width);
      destination = Put16(destination, c.format);
      destination = Put16(destination, c.merge);
      destination = Put16(destination, c.extra);
    }
  }
  return destination;
}

BYTE* CHostTableList::WriteHostCellFormats(BYTE* destination) const {
  // Formats without tables are not written, in agreement with HostBytes, which returns 0 in that
  // case.
  if (tables.empty()) return destination;
  for (const HB_CELL_FORMAT_FULL& f : cellFormats) {
    hb::StoreRecord(destination, f.base);
    destination += kCellFormatHeadBytes;
  }
  return destination;
}

BYTE* CHostTableList::WriteHostCellFormatDetails(BYTE* destination) const {
  if (tables.empty()) return destination;
  for (const HB_CELL_FORMAT_FULL& f : cellFormats) {
    hb::StoreRecord(destination, f.ext);
    destination += kCellFormatExtBytes;
  }
  return destination;
}

// Cells are counted through the records, as WriteHostTables does, not by the size of the array.
// One record of 2 rows by 3 cells with one format gives 80 + 6 x 18 + 12 = 200 bytes.
std::uint64_t CHostTableList::HostBytes() const noexcept {
  if (tables.empty()) return 0;
  std::uint64_t cellCount = 0;
  for (const HT_TABLE_RECORD& t : tables) cellCount += std::uint64_t{t.rows} * t.cellsPerRow;
  return kCellFormatBytes * cellFormats.size() + kHostCellBytes * cellCount +
         kHostTableHeadBytes * tables.size();
}

// Must run after the nested tables have been appended, so that the range covers their cells as
// well as the record's own.
void CHostTableList::CloseHostTable(std::size_t n) {
  if (n == 0 || n > tables.size()) return;
  tables[n - 1].cellRangeEnd = static_cast<DWORD>(cells.size());
}

void CHostTableList::CompactCellFormats(bool rewrite) {
  const std::size_t n = cellFormats.size();
  if (n == 0) return;
  // Slot 0 stays unused because format numbers start at 1. A slot first marks a format as used,
  // then holds its new number: with three formats and cells using 1 and 3, slot 1 becomes 1 and
  // slot 3 becomes 2.
  std::vector<std::int32_t> map(n + 1, 0);
  for (const HT_CELL& c : cells)
    if (c.format >= 1 && c.format <= n) map[c.format] = 1;
  std::vector<HB_CELL_FORMAT_FULL> kept;
  kept.reserve(n);
  for (std::size_t i = 1; i <= n; ++i) {
    if (map[i]) {
      kept.push_back(cellFormats[i - 1]);
      map[i] = static_cast<std::int32_t>(kept.size());
    } else {
      // A dropped format shifts the numbers after it, so the cells have to be renumbered even if
      // the caller did not ask for it.
      rewrite = true;
    }
  }
  cellFormats.swap(kept);
  // n still holds the old count after the swap, which the renumbering below needs for its range
  // check. The index is forgotten because list positions may have changed.
  cellFormatIndex.Forget();
  if (rewrite)
    for (HT_CELL& c : cells)
      c.format = (c.format >= 1 && c.format <= n) ? static_cast<WORD>(map[c.format]) : 0;
}

void CHostTableList::FlushRange(DWORD first, DWORD last) {
  if (last < first) return;
  // The finished records lie before the held table, which is at the end of
  // the story: a range inside the held table leaves them as they are.
  const bool heldOnly = outermost_ && first >= outermost_->Start();
  // heldOnly is worked out before this block because Reset may release the table it looks at.
  if (outermost_) {
    // An end of 0 means the table is still open. Such a table is not released here but trimmed by
    // RemoveTextRange.
    const DWORD end = outermost_->End();
    if (end != 0 && end < first) {
      // Ended before the range: untouched.
    } else if (end != 0 && outermost_->Start() >= first && end <= last) {
      // Wholly inside the range: only the held table goes.
      Reset(false);
    } else {
      outermost_->RemoveTextRange(first, last);
    }
  }
  if (heldOnly) return;
  // Finished records wholly inside [first, last] are dropped with the
  // records nested in them; the cells after them move down by the range.
  const DWORD removed = last - first + 1;
  std::size_t i = 0;
  while (i < tables.size()) {
    // A copy is taken because the erase below would invalidate a reference into the vector.
    const HT_TABLE_RECORD t = tables[i];
    // The records nested in t follow it and end with it or before.
    std::size_t j = i + 1;
    while (j < tables.size() && tables[j].cellRangeEnd <= t.cellRangeEnd) ++j;
    const DWORD cellEnd = t.cellRangeEnd;
    if (t.firstCell < cellEnd && cellEnd <= cells.size() && cells[t.firstCell].start >= first &&
        cells[cellEnd - 1].end <= last) {
      const DWORD dropped = cellEnd - t.firstCell;
      cells.erase(cells.begin() + t.firstCell, cells.begin() + cellEnd);
      tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(i),
                   tables.begin() + static_cast<std::ptrdiff_t>(j));
      // Later records index the same cell array, so both bounds move down. If cells 4 to 9 go, a
      // record that began at cell 10 now begins at 4.
      for (std::size_t k = i; k < tables.size(); ++k) {
        tables[k].firstCell -= dropped;
        tables[k].cellRangeEnd -= dropped;
      }
      // i stays put, since the next record has moved into this slot.
      continue;
    }
    i = j;
  }
  // Start and end are tested separately, so a cell that encloses the range keeps its start and
  // just gets shorter. Removing 10 to 14 turns a cell of 5 to 20 into 5 to 15.
  for (HT_CELL& c : cells) {
    if (c.start > last) c.start -= removed;
    if (c.end > last) c.end -= removed;
  }
  (void)owner_;
  (void)story_;
}

// Replaces the table's own format numbers with numbers in the story's list, then empties the local
// list so that a repeated call does not map the cells twice. Nested tables have their own lists
// and are handled afterwards.
void CTbl::InternCellFormats() {
  if (m_story != nullptr && !m_formats.empty()) {
    std::vector<HB_CELL_FORMAT_FULL>& story = m_story->Tables().cellFormats;
    // Maps local numbers to story numbers, with 0 meaning not looked up yet. It must arrive zeroed
    // and reach index m_formats.size(), since numbers start at 1. Each distinct format is thus
    // searched for once per table.
    std::vector<std::int32_t>& map = m_story->GetUsageMap(m_formats.size());
    for (FI_ROW& row : m_rows) {
      for (FI_CELL& cell : row.cells) {
        if (cell.format == 0 || cell.format > m_formats.size()) continue;
        std::int32_t& to = map[cell.format];
        if (to == 0)
          to = FindOrAddCellFormat(story, m_story->Tables().cellFormatIndex,
                                   m_formats[cell.format - 1], false);
        cell.format = static_cast<WORD>(to);
      }
    }
  }
  m_formats.clear();
  m_formatIndex.Forget();
  for (const std::shared_ptr<CTbl>& child : m_children) child->InternCellFormats();
}

void CTbl::AppendHostTables(CHostTableList& list) {
  const auto hostCell = [](const FI_CELL& c) {
    HT_CELL h;
    h.start = c.start;
    h.end = c.end;
    h.left = static_cast<DWORD>(c.column);
    h.width = static_cast<DWORD>(c.span);
    h.format = c.format;
    h.merge = c.merge;
    h.extra = c.reserved;
    return h;
  };
  // The child cursor runs on across rows, since the nested tables are expected in position order.
  std::size_t child = 0;
  std::size_t r = 0;
  while (r < m_rows.size()) {
    if (m_rows[r].cells.empty()) {
      ++r;
      continue;
    }
    // The row and the following rows joined to it, all of its cell count.
    HT_TABLE_RECORD record;
    // The record takes its cell count from its first row. That row's own joined flag is not looked
    // at, so it starts a record either way.
    record.cellsPerRow = static_cast<DWORD>(m_rows[r].cells.size());
    record.rows = 1;
    std::size_t end = r + 1;
    while (end < m_rows.size() && (m_rows[end].flags & FI_ROW::kJoined)) {
      // The writer reads rows x cells-per-row cells of a record.
      if (m_rows[end].cells.size() != m_rows[r].cells.size()) ThrowFilterError(flt::error::kGeneralFailure);
      ++record.rows;
      record.multiRow = 1;
      ++end;
    }
    record.firstCell = static_cast<DWORD>(list.cells.size());
    list.tables.push_back(record);
    // The 1-based number is kept instead of a reference, because appending nested tables can
    // reallocate list.tables.
    const std::size_t number = list.tables.size();
    for (std::size_t k = r; k < end; ++k)
      for (const FI_CELL& c : m_rows[k].cells) list.cells.push_back(hostCell(c));
    // The tables nested in these rows follow, in their order.
    for (std::size_t k = r; k < end; ++k) {
      FI_ROW& row = m_rows[k];
      if (!(row.flags & FI_ROW::kNested)) continue;
      // The row has cells here: the first row was checked above and joined rows must match its
      // count.
      const DWORD rowStart = row.cells.front().start;
      const DWORD rowEnd = row.cells.back().end;
      bool appended = false;
      // The first pass continues from the cursor; if it appends nothing, the second starts again
      // at child 0. For a row spanning 10 to 30, a child at 12 to 18 is appended, while one at 35
      // to 40 stops the walk and waits for a later row.
      for (int pass = 0; pass < 2; ++pass) {
        bool any = false;
        while (child < m_children.size() && m_children[child]->End() <= rowEnd) {
          if (m_children[child]->Start() >= rowStart) {
            m_children[child]->AppendHostTables(list);
            any = true;
          }
          ++child;
        }
        appended = appended || any;
        if (any || pass == 1) break;
        child = 0;
      }
      if (!appended) row.flags &= ~FI_ROW::kNested;
    }
    list.CloseHostTable(number);
    r = end;
  }
}

// Cuts [first, last] out of the tree: children first, then rows and cells, then the table's own
// extent. An end of 0 marks something still open, so it does not count as lying before the range.
void CTbl::RemoveTextRange(DWORD first, DWORD last) {
  if (last < first) return;
  if (m_end != 0 && m_end < first) return;
  const DWORD n = last - first + 1;
  const auto inside = [&](DWORD start, DWORD end) { return start >= first && end <= last; };
  bool dropped = false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_children.size(); ++i) {
    const std::shared_ptr<CTbl>& c = m_children[i];
    if (c->m_end != 0 && inside(c->m_start, c->m_end)) {
      dropped = true;
      continue;
    }
    c->RemoveTextRange(first, last);
    // Surviving children are packed to the front in their old order, and the resize then cuts off
    // the leftover slots.
    m_children[kept++] = c;
  }
  m_children.resize(kept);
  // Rows wholly after the range move with it, also in a table that begins
  // after it (a nested table below the removed text).
  {
    for (FI_ROW& row : m_rows) {
      if (row.cells.empty()) continue;
      // A finished row before the range keeps its cells.
      if (row.cells.back().end != 0 && row.cells.back().end < first &&
          row.cells.back().start <= first)
        continue;
      if (row.cells.front().start > last) {
        for (FI_CELL& c : row.cells) {
          c.start -= n;
          c.end -= n;
        }
        continue;
      }
      if (inside(row.cells.front().start, row.cells.back().end) && row.cells.back().end != 0) {
        // A row wholly inside the range is flagged but stays in m_rows with its cells unchanged.
        row.flags |= FI_ROW::kTextRemoved;
        continue;
      }
      std::size_t i = 0;
      while (i < row.cells.size() && row.cells[i].end < first) ++i;
      bool removed = false;
      std::int64_t left = 0;
      std::vector<FI_CELL> cells(row.cells.begin(), row.cells.begin() + static_cast<std::ptrdiff_t>(i));
      for (; i < row.cells.size(); ++i) {
        // An empty cell has its end one below its start. With 10 to 14 removed, an empty cell at
        // 15 to 14 passes the inside test, hence the extra check on its start.
        FI_CELL c = row.cells[i];
        // An empty cell just after the range is not inside it.
        if (inside(c.start, c.end) && c.start <= last) {
          // A merged-away cell keeps its place with an empty range.
          if (c.flags & FI_CELL::kMergedAway) {
            // An end one below the start is the form of an empty range.
            c.end = c.start - 1;
            cells.push_back(c);
            continue;
          }
          // Remembers the left edge of the first removed cell, so the cells after it can close the
          // gap. With columns 0, 100 and 250, removing the middle cell puts the third at 100.
          if (!removed) left = c.column;
          removed = true;
          continue;
        }
        if (removed) {
          c.column = static_cast<std::int32_t>(left);
          left += c.span;
          if (c.start >= last) c.start -= n;
          c.end -= n;
        } else {
          if ((c.merge & 0x3) || c.start >= last) c.start -= n;
          c.end -= n;
        }
        cells.push_back(c);
      }
      row.cells.swap(cells);
    }
  }
  // The table's own extent moves only where it lies after the range.
  if (m_start > last)
    m_start -= n;
  else if (m_start > first)
    m_start = first;
  // With 10 to 14 removed, an end of 20 becomes 15 and an end of 12 becomes 9. The 0 of an open
  // table stays 0 as long as first is above 0.
  if (m_end > last)
    m_end -= n;
  else if (m_end >= first)
    m_end = first - 1;
  // Comes last because relinking compares the children's extents with the cell ranges, and both
  // must have been adjusted by then.
  if (dropped) RelinkNestedTables();
}

void CTbl::RelinkNestedTables() {
  std::stable_sort(m_children.begin(), m_children.end(),
                   [](const std::shared_ptr<CTbl>& a, const std::shared_ptr<CTbl>& b) {
                     return a->m_start < b->m_start;
                   });
  // Nested marks exist on the table, its rows and its cells. They are cleared together and set
  // again only where a child is found.
  m_flags &= ~kNested;
  for (FI_ROW& row : m_rows) {
    row.flags &= ~FI_ROW::kNested;
    for (FI_CELL& c : row.cells) c.flags &= ~FI_CELL::kNested;
  }
  // Children and cells are both in position order: one walk links them.
  std::size_t k = 0;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    FI_ROW& row = m_rows[r];
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      FI_CELL& c = row.cells[i];
      while (k < m_children.size() && m_children[k]->m_start < c.start) ++k;
      // j looks ahead without moving k, so several children can link to one cell. A child that
      // starts in the cell but ends beyond it is passed over.
      for (std::size_t j = k; j < m_children.size() && m_children[j]->m_start <= c.end; ++j) {
        CTbl& child = *m_children[j];
        if (child.m_end > c.end) continue;
        child.m_parentRow = static_cast<std::uint32_t>(r);
        child.m_parentCell = static_cast<std::uint32_t>(i);
        c.flags |= FI_CELL::kNested;
        row.flags |= FI_ROW::kNested;
        m_flags |= kNested;
      }
    }
  }
}
