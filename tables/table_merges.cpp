// Merged cells in host terms.  A horizontal merge leaves its continuations
// in the row as merged-away cells (mark 0x1) behind the cell that starts it
// (mark 0x4); their text leaves the story.  A vertical merge exists in the
// host only inside a record of several rows with one cell count: rows whose
// merged runs meet edge to edge are joined into a row group, their cells
// aligned by filler cells so that every row of the group has as many cells
// and every merged block sits at one cell index, and each continuation is
// merged into the block's first row (mark 0x2) with its text removed.
#include <algorithm>
#include <limits>

#include "hostdoc/host_format.h"
#include "hostdoc/subdoc.h"
#include "import/cfimport.h"
#include "tables/host_table_list.h"
#include "tables/import_tables.h"

namespace {

// Merge marks of a host cell.
constexpr WORD kMarkLeft = 0x1;   // merged into the cell on its left
constexpr WORD kMarkAbove = 0x2;  // merged into the cell above
constexpr WORD kMarkRight = 0x4;  // merged with the cell on its right

constexpr std::uint32_t kVerticalBits = FI_CELL::kVMergeStart | FI_CELL::kVMergeContinue;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::int32_t ClampTwips(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

WORD CTbl::AddCellFormat(const HB_CELL_FORMAT_FULL& format) {
  return FindOrAddCellFormat(m_formats, m_formatIndex, format, false);
}

void CTbl::RemoveCellTexts(std::vector<std::pair<DWORD, DWORD>>& ranges) {
  if (m_story == nullptr || ranges.empty()) return;
  // Last first: a removal moves only what follows it, so the ranges still
  // to go keep their positions.
  std::sort(ranges.begin(), ranges.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  DWORD below = std::numeric_limits<DWORD>::max();
  for (const auto& [first, last] : ranges) {
    if (last >= below) continue;  // overlaps a range already removed
    if (!m_story->IsParagraphRange(first, last)) continue;
    m_story->RemoveParagraphRange(first, last);
    below = first;
  }
  ranges.clear();
}

void CTbl::ResolveHorizontalMerges() {
  std::vector<std::pair<DWORD, DWORD>> texts;
  for (FI_ROW& row : m_rows) {
    if (!(row.flags & FI_CELL::kHMergeContinue)) continue;
    std::vector<FI_CELL>& cells = row.cells;
    for (std::size_t i = 0; i < cells.size();) {
      if (!(cells[i].flags & FI_CELL::kHMergeStart)) {
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      for (; j < cells.size() && (cells[j].flags & FI_CELL::kHMergeContinue); ++j) {
        FI_CELL& c = cells[j];
        cells[i].merge |= kMarkRight;
        c.merge |= kMarkLeft;
        c.flags |= FI_CELL::kMergedAway;
        row.flags |= FI_ROW::kMergedAway;
        m_flags |= FI_ROW::kMergedAway;
        if (c.start <= c.end) texts.emplace_back(c.start, c.end);
      }
      // The merged cell ends where its last piece did.
      if (j > i + 1 && cells[j - 1].format != cells[i].format)
        CopyCellBorders(cells[i], cells[j - 1].format, 0x8000);
      i = j;
    }
  }
  RemoveCellTexts(texts);
}

// ---- vertical merges ----------------------------------------------------------------

void CTbl::CollectMergeEntries(std::size_t r) {
  FI_ROW& row = m_rows[r];
  FI_ROW_GROUP& g = m_rowGroupsV[r];
  g.row = static_cast<std::uint32_t>(r);
  g.cells = static_cast<std::uint32_t>(row.cells.size());
  g.firstEntry = g.endEntry = static_cast<std::uint32_t>(m_entries.size());
  if (!(row.flags & kVerticalBits)) return;
  const std::size_t n = row.cells.size();
  for (std::size_t i = 0; i < n;) {
    const FI_CELL& c = row.cells[i];
    if ((c.merge & kMarkLeft) || !(c.flags & kVerticalBits)) {
      ++i;
      continue;
    }
    FI_MERGE_ENTRY e;
    e.firstRow = e.lastRow = e.row = static_cast<std::uint32_t>(r);
    e.firstCell = e.lastCell = static_cast<std::uint32_t>(i);
    std::size_t j = i + 1;
    // The cells merged into it from the right belong to its run.
    while (j < n && (row.cells[j].merge & kMarkLeft)) e.lastCell = static_cast<std::uint32_t>(j++);
    e.left = c.column;
    e.right = ClampTwips(std::int64_t{c.column} + c.span);
    e.cellsAfter = static_cast<std::uint32_t>(n - 1 - e.lastCell);
    e.number = static_cast<std::uint32_t>(m_entries.size() + 1);
    // A restart wins over a continuation given with it.
    if ((c.flags & FI_CELL::kVMergeContinue) && !(c.flags & FI_CELL::kVMergeStart))
      e.flags |= FI_MERGE_ENTRY::kContinuation;
    if (e.cellsAfter == 0) e.flags |= FI_MERGE_ENTRY::kReachesRowEnd;
    m_entries.push_back(e);
    i = j;
  }
  g.endEntry = static_cast<std::uint32_t>(m_entries.size());
}

void CTbl::ShiftMergeEntries(std::size_t r, std::size_t cell, std::size_t count) {
  if (r >= m_rowGroupsV.size()) return;
  const FI_ROW_GROUP& g = m_rowGroupsV[r];
  const std::size_t n = m_rows[r].cells.size();
  const auto add = static_cast<std::uint32_t>(count);
  for (std::uint32_t k = g.firstEntry; k < g.endEntry && k < m_entries.size(); ++k) {
    FI_MERGE_ENTRY& e = m_entries[k];
    if (e.firstCell > cell) {
      e.firstCell += add;
      e.lastCell += add;
    } else if (e.lastCell >= cell) {
      e.lastCell += add;  // the split cell is in the entry's run
    }
    e.cellsAfter = e.lastCell + 1 < n ? static_cast<std::uint32_t>(n - 1 - e.lastCell) : 0;
    if (e.cellsAfter == 0)
      e.flags |= FI_MERGE_ENTRY::kReachesRowEnd;
    else
      e.flags &= ~FI_MERGE_ENTRY::kReachesRowEnd;
  }
}

void CTbl::SplitCellForFillers(FI_ROW& row, std::size_t cell, std::size_t count) {
  if (cell >= row.cells.size() || count == 0) return;
  std::int64_t inset = 0;
  if (row.cells[cell].format >= 1 && row.cells[cell].format <= m_formats.size()) {
    const HB_CELL_FORMAT_FULL& f = m_formats[row.cells[cell].format - 1];
    inset = std::int64_t{f.base.wBorderLeft} + f.base.wBorderRight + f.base.sMarginLeft +
            f.base.sMarginRight;
  }
  // Fillers take the default format, with the row's split and header bits.
  HB_CELL_FORMAT_FULL ff = DefaultCellFormat();
  if (row.flags & FI_ROW::kCantSplit) ff.base.bRowFlags = static_cast<BYTE>((ff.base.bRowFlags | 0x2) & ~0x1);
  if (row.flags & FI_ROW::kHeader) ff.base.bRowFlags = static_cast<BYTE>((ff.base.bRowFlags | 0x8) & ~0x4);
  const WORD fillerFormat = FindOrAddCellFormat(m_formats, m_formatIndex, ff, false);

  FI_CELL& c = row.cells[cell];
  // The text width (the cell's width less its borders and margins) is
  // shared equally; the cell keeps what the fillers do not take, so that
  // the pieces still cover it edge to edge.
  const std::int64_t width = c.span;
  const std::int64_t share = std::max<std::int64_t>(0, (width - inset) / static_cast<std::int64_t>(count + 1));
  const std::int64_t taken = share * static_cast<std::int64_t>(count);
  ClearCellBorders(c, 0x2 | 0x8);
  c.span = ClampTwips(width - taken);
  c.merge |= kMarkRight;
  FI_CELL filler;
  filler.start = c.end + 1;  // empty: it ends where the cell before it does
  filler.end = c.end;
  filler.format = fillerFormat;
  filler.merge = static_cast<WORD>(kMarkLeft | (c.merge & kMarkAbove));
  filler.flags = FI_CELL::kMergedAway | FI_CELL::kFiller;
  filler.gridSpan = 1;
  std::int64_t left = std::int64_t{c.column} + c.span;
  std::vector<FI_CELL> fillers(count, filler);
  for (FI_CELL& f : fillers) {
    f.column = ClampTwips(left);
    f.span = ClampTwips(share);
    left += share;
  }
  row.cells.insert(row.cells.begin() + static_cast<std::ptrdiff_t>(cell + 1), fillers.begin(), fillers.end());
}

bool CTbl::InsertFillerCells(std::size_t r, std::size_t cell, std::size_t count) {
  if (r >= m_rows.size() || count == 0) return false;
  // The row and every row above it in its group take the same fillers.
  std::size_t top = r;
  while (top > 0 && top < m_rowGroupsV.size() && (m_rowGroupsV[top].flags & FI_ROW_GROUP::kJoined)) --top;
  for (std::size_t k = top; k <= r; ++k) {
    const std::size_t n = m_rows[k].cells.size();
    if (cell >= n || n + count > kMaxJoinedRowCells) return false;
  }
  for (std::size_t k = top; k <= r; ++k) {
    SplitCellForFillers(m_rows[k], cell, count);
    ShiftMergeEntries(k, cell, count);
    if (k < m_rowGroupsV.size()) m_rowGroupsV[k].cells = static_cast<std::uint32_t>(m_rows[k].cells.size());
  }
  return true;
}

const FI_MERGE_ENTRY* CTbl::PreviousLinked(std::size_t e) const {
  const std::uint32_t r = m_entries[e].row;
  const FI_ROW_GROUP& g = m_rowGroupsV[r];
  for (std::size_t k = e; k-- > g.firstEntry;)
    if (m_entries[k].above != 0) return &m_entries[k];
  return nullptr;
}

std::uint32_t CTbl::FirstCellAfterPreviousLinked(std::size_t e, bool above) const {
  const FI_MERGE_ENTRY* previous = PreviousLinked(e);
  if (previous == nullptr) return 0;
  if (above) previous = &m_entries[previous->above - 1];
  return previous->lastCell + 1;
}

bool CTbl::AlignMergeBefore(std::size_t e, std::size_t count) {
  // Pads the entry's row right before the entry, in the cells that follow
  // the previous linked entry.
  const FI_MERGE_ENTRY& E = m_entries[e];
  if (E.firstCell == 0 || E.firstCell - 1 < FirstCellAfterPreviousLinked(e, false)) return false;
  return InsertFillerCells(E.row, E.firstCell - 1, count);
}

bool CTbl::AlignMergeBeforeAbove(std::size_t e, std::size_t count) {
  const FI_MERGE_ENTRY& P = m_entries[m_entries[e].above - 1];
  if (P.firstCell == 0 || P.firstCell - 1 < FirstCellAfterPreviousLinked(e, true)) return false;
  return InsertFillerCells(P.row, P.firstCell - 1, count);
}

bool CTbl::AlignMergeAfter(std::size_t e, std::size_t count) {
  const FI_MERGE_ENTRY& E = m_entries[e];
  if (E.cellsAfter == 0) return false;
  return InsertFillerCells(E.row, E.lastCell + 1, count);
}

bool CTbl::AlignMergeAfterAbove(std::size_t e, std::size_t count) {
  const FI_MERGE_ENTRY& P = m_entries[m_entries[e].above - 1];
  if (P.cellsAfter == 0) return false;
  return InsertFillerCells(P.row, P.lastCell + 1, count);
}

bool CTbl::AlignMergeCellCount(std::size_t e) {
  // The run with fewer cells grows inside itself: its last cell is split.
  const FI_MERGE_ENTRY& E = m_entries[e];
  const FI_MERGE_ENTRY& P = m_entries[E.above - 1];
  const std::uint32_t cE = E.lastCell - E.firstCell + 1;
  const std::uint32_t cP = P.lastCell - P.firstCell + 1;
  if (cE == cP) return false;
  if (cE < cP) return InsertFillerCells(E.row, E.lastCell, cP - cE);
  return InsertFillerCells(P.row, P.lastCell, cE - cP);
}

bool CTbl::AlignRowWithGroup(std::size_t r) {
  const FI_ROW_GROUP& g = m_rowGroupsV[r];
  std::size_t last = kNone;
  // Left to right: each linked entry is brought to its partner's index and
  // cell count; every round inserts fillers or gives up, and rows are capped
  // in cells, so the loop ends.
  for (std::size_t e = g.firstEntry; e < g.endEntry; ++e) {
    if (m_entries[e].above == 0) continue;
    for (;;) {
      FI_MERGE_ENTRY& E = m_entries[e];
      const FI_MERGE_ENTRY& P = m_entries[E.above - 1];
      const std::uint32_t cE = E.lastCell - E.firstCell + 1;
      const std::uint32_t cP = P.lastCell - P.firstCell + 1;
      std::uint32_t bits = 0;
      if (cE != cP) bits |= FI_MERGE_ENTRY::kCountDiffers;
      if (E.firstCell < P.firstCell) bits |= FI_MERGE_ENTRY::kStartsBefore;
      if (E.firstCell > P.firstCell) bits |= FI_MERGE_ENTRY::kStartsAfter;
      if (E.cellsAfter < P.cellsAfter) bits |= FI_MERGE_ENTRY::kFewerAfter;
      if (E.cellsAfter > P.cellsAfter) bits |= FI_MERGE_ENTRY::kMoreAfter;
      E.flags = (E.flags & ~FI_MERGE_ENTRY::kAlignmentBits) | bits;
      bool progress = true;
      if (bits & FI_MERGE_ENTRY::kStartsBefore)
        progress = AlignMergeBefore(e, P.firstCell - E.firstCell);
      else if (bits & FI_MERGE_ENTRY::kStartsAfter)
        progress = AlignMergeBeforeAbove(e, E.firstCell - P.firstCell);
      else if (bits & FI_MERGE_ENTRY::kCountDiffers)
        progress = AlignMergeCellCount(e);
      else
        break;
      if (!progress) return false;
    }
    last = e;
  }
  if (last == kNone) return false;
  // The cells after the last linked entry.
  for (;;) {
    const FI_MERGE_ENTRY& E = m_entries[last];
    const FI_MERGE_ENTRY& P = m_entries[E.above - 1];
    bool progress = true;
    if (E.cellsAfter < P.cellsAfter)
      progress = AlignMergeAfter(last, P.cellsAfter - E.cellsAfter);
    else if (E.cellsAfter > P.cellsAfter)
      progress = AlignMergeAfterAbove(last, E.cellsAfter - P.cellsAfter);
    else
      break;
    if (!progress) return false;
  }
  m_entries[last].flags &= ~FI_MERGE_ENTRY::kAlignmentBits;
  return m_rows[r].cells.size() == m_rows[r - 1].cells.size();
}

void CTbl::ResolveVerticalMerges() {
  m_rowGroupsV.assign(m_rows.size() + 1, FI_ROW_GROUP{});
  m_entries.clear();
  std::size_t groupStart = 0;
  // Text of the group's joined continuations, which merging removes.
  std::uint64_t removedText = 0;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    CollectMergeEntries(r);
    FI_ROW& row = m_rows[r];
    const FI_ROW_GROUP& g = m_rowGroupsV[r];
    bool joined = false;
    const bool linkable = r > 0 && !row.cells.empty() && (row.flags & kVerticalBits) &&
                          !m_rows[r - 1].cells.empty() && (m_rows[r - 1].flags & kVerticalBits);
    if (linkable) {
      // Partners: the previous row's entries with the same two edges, found
      // by a search over them in edge order.
      const FI_ROW_GROUP& up = m_rowGroupsV[r - 1];
      std::vector<std::uint32_t> order;
      order.reserve(up.endEntry - up.firstEntry);
      for (std::uint32_t k = up.firstEntry; k < up.endEntry; ++k) order.push_back(k);
      const auto key = [this](std::uint32_t k) { return std::pair(m_entries[k].left, m_entries[k].right); };
      std::stable_sort(order.begin(), order.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
      bool any = false;
      for (std::uint32_t k = g.firstEntry; k < g.endEntry; ++k) {
        FI_MERGE_ENTRY& e = m_entries[k];
        if (!(e.flags & FI_MERGE_ENTRY::kContinuation)) continue;
        const std::pair<std::int32_t, std::int32_t> edges(e.left, e.right);
        auto it = std::lower_bound(order.begin(), order.end(), edges,
                                   [&](std::uint32_t a, const auto& v) { return key(a) < v; });
        for (; it != order.end() && key(*it) == edges; ++it) {
          FI_MERGE_ENTRY& p = m_entries[*it];
          if (p.below != 0) continue;
          e.above = p.number;
          p.below = e.number;
          any = true;
          break;
        }
      }
      if (any) {
        // The group's text, less what merging takes out of it, must stay
        // within what a record can span.
        const std::uint64_t first = m_rows[groupStart].cells.front().start;
        const std::uint64_t last = row.cells.back().end;
        const std::uint64_t span = last + 1 >= first ? last + 1 - first : 0;
        if (span - std::min(span, removedText) <= kMaxRowGroupText) {
          joined = AlignRowWithGroup(r);
        } else {
          for (std::uint32_t k = g.firstEntry; k < g.endEntry; ++k)
            m_entries[k].flags |= FI_MERGE_ENTRY::kNotJoinable;
        }
      }
      if (!joined) {
        // The row starts a group: its continuations have no partner.
        for (std::uint32_t k = g.firstEntry; k < g.endEntry; ++k) {
          FI_MERGE_ENTRY& e = m_entries[k];
          if (e.above != 0) m_entries[e.above - 1].below = 0;
          e.above = 0;
        }
      }
    }
    // Continuations without a partner are ordinary cells without a top side.
    for (std::uint32_t k = g.firstEntry; k < g.endEntry; ++k) {
      FI_MERGE_ENTRY& e = m_entries[k];
      if (!(e.flags & FI_MERGE_ENTRY::kContinuation) || e.above != 0) continue;
      if (!joined) e.flags |= FI_MERGE_ENTRY::kTopOfGroup;
      for (std::uint32_t c = e.firstCell; c <= e.lastCell && c < row.cells.size(); ++c)
        ClearCellBorders(row.cells[c], 0x1);
    }
    if (!joined) {
      m_rowGroupsV[r].flags |= FI_ROW_GROUP::kStarts;
      groupStart = r;
      removedText = 0;
      continue;
    }
    row.flags |= FI_ROW::kJoined;
    m_rows[r - 1].flags |= FI_ROW::kJoinedNext;
    m_rowGroupsV[r].flags |= FI_ROW_GROUP::kJoined;
    m_rowGroupsV[groupStart].flags |= FI_ROW_GROUP::kHoldsJoined;
    for (std::uint32_t k = g.firstEntry; k < g.endEntry; ++k) {
      FI_MERGE_ENTRY& e = m_entries[k];
      if (e.above == 0) continue;
      FI_MERGE_ENTRY& p = m_entries[e.above - 1];
      e.firstRow = p.firstRow;
      p.lastRow = static_cast<std::uint32_t>(r);
      e.flags |= FI_MERGE_ENTRY::kJoinedAbove;
      p.flags |= FI_MERGE_ENTRY::kHasBelow;
      // The chain's shared bits.
      const std::uint32_t shared = FI_MERGE_ENTRY::kTopOfGroup | FI_MERGE_ENTRY::kReachesRowEnd;
      e.flags |= p.flags & shared;
      const DWORD a = row.cells[e.firstCell].start;
      const DWORD b = row.cells[e.lastCell].end;
      if (a <= b) removedText += b - a + 1;
    }
  }
  MergeJoinedRows();
  std::vector<FI_ROW_GROUP>().swap(m_rowGroupsV);
  std::vector<FI_MERGE_ENTRY>().swap(m_entries);
}

void CTbl::MergeJoinedRows() {
  std::vector<std::pair<DWORD, DWORD>> texts;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    FI_ROW& row = m_rows[r];
    if (!(row.flags & FI_ROW::kJoined)) continue;
    const FI_ROW_GROUP& g = m_rowGroupsV[r];
    for (std::uint32_t k = g.firstEntry; k < g.endEntry; ++k) {
      const FI_MERGE_ENTRY& e = m_entries[k];
      if (!(e.flags & FI_MERGE_ENTRY::kJoinedAbove)) continue;
      FI_ROW& top = m_rows[e.firstRow];
      DWORD end = 0;
      for (std::uint32_t c = e.firstCell; c <= e.lastCell && c < row.cells.size(); ++c) {
        FI_CELL& cell = row.cells[c];
        cell.merge |= kMarkAbove;
        cell.flags |= FI_CELL::kMergedAway;
        end = std::max(end, cell.end);
        // The block ends where its lowest row does.
        if (c < top.cells.size()) CopyCellBorders(top.cells[c], cell.format, 0x4000);
        if ((cell.merge & kMarkRight) && !(cell.merge & kMarkLeft) && c + 1 < row.cells.size())
          cell.span = ClampTwips(std::int64_t{row.cells[c + 1].column} - cell.column);
      }
      row.flags |= FI_ROW::kMergedAway;
      m_flags |= FI_ROW::kMergedAway;
      const DWORD start = row.cells[e.firstCell].start;
      if (start <= end) texts.emplace_back(start, end);
    }
  }
  RemoveCellTexts(texts);
  // Rows whose whole text went were merged away entirely; the block above
  // keeps the bottom side handed up from them.
  const std::size_t before = m_rows.size();
  m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                              [](const FI_ROW& row) {
                                return (row.flags & FI_ROW::kJoined) && (row.flags & FI_ROW::kTextRemoved);
                              }),
               m_rows.end());
  if (m_rows.size() != before && !m_children.empty()) RelinkNestedTables();
}
