// The host tables of a story buffer: the tree of the table being read, the
// records of finished tables written in host form, unused cell formats
// dropped, and finished tables dropped with a removed range.
#include "tables/host_table_list.h"

#include <cstring>

#include "import/cfimport.h"
#include "runtime/error.h"
#include "tables/import_tables.h"

namespace {

BYTE* Put16(BYTE* p, std::uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  return p + 2;
}

BYTE* Put32(BYTE* p, std::uint32_t v) {
  p = Put16(p, v & 0xFFFFu);
  return Put16(p, v >> 16);
}

}  // namespace

CHostTableList::CHostTableList(CSubDocOwner* owner, CSubDoc* story) noexcept
    : owner_(owner), story_(story) {}

CHostTableList::~CHostTableList() = default;

void CHostTableList::Reserve() {
  tables.reserve(20);
  cells.reserve(20);
  cellFormats.reserve(10);
}

void CHostTableList::Reset(bool clear) {
  outermost_.reset();
  current_ = nullptr;
  depth_ = 0;
  flags_ = 0;
  if (clear) {
    tables.clear();
    cells.clear();
    cellFormats.clear();
  }
}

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
    current_ = current_->CreateNestedTable().get();
  }
  ++depth_;
  current_->Begin(*level, position + 1);
  importer.m_paraFormat = importer.m_defaultParaFormat;
  importer.m_charFormat = importer.m_defaultCharFormat;
  return true;
}

std::uint32_t CHostTableList::EndTable(DWORD position) {
  if (current_ == nullptr) return 0;
  current_->FinishLastRow(position);
  flags_ |= current_->Flags();
  if (depth_ > 1) {
    current_ = current_->Parent();
    return --depth_;
  }
  // The grid layout, the vertical merges and the host records of the tree
  // take their place here; until then the tree is released.
  outermost_.reset();
  current_ = nullptr;
  depth_ = 0;
  flags_ = 0;
  return 0;
}

BYTE* CHostTableList::WriteHostTables(BYTE* destination) const {
  for (const HT_TABLE_RECORD& t : tables) {
    const std::uint64_t count = std::uint64_t{t.rows} * t.cellsPerRow;
    if (t.rows > 0xFFFF || t.cellsPerRow > 0xFFFF || t.firstCell + count > cells.size())
      ThrowFilterError(flt::error::kGeneralFailure);
    destination = Put16(destination, t.rows);
    destination = Put16(destination, t.cellsPerRow);
    destination += 8;  // left as they are
    for (std::uint64_t i = 0; i < count; ++i) {
      const HT_CELL& c = cells[t.firstCell + i];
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
  if (tables.empty()) return destination;
  for (const HT_CELL_FORMAT& f : cellFormats) {
    std::memcpy(destination, f.data(), kCellFormatHeadBytes);
    destination += kCellFormatHeadBytes;
  }
  return destination;
}

BYTE* CHostTableList::WriteHostCellFormatDetails(BYTE* destination) const {
  if (tables.empty()) return destination;
  for (const HT_CELL_FORMAT& f : cellFormats) {
    std::memcpy(destination, f.data() + kCellFormatHeadBytes, kCellFormatExtBytes);
    destination += kCellFormatExtBytes;
  }
  return destination;
}

std::uint64_t CHostTableList::HostBytes() const noexcept {
  if (tables.empty()) return 0;
  std::uint64_t cellCount = 0;
  for (const HT_TABLE_RECORD& t : tables) cellCount += std::uint64_t{t.rows} * t.cellsPerRow;
  return kCellFormatBytes * cellFormats.size() + kHostCellBytes * cellCount +
         kHostTableHeadBytes * tables.size();
}

void CHostTableList::CompactCellFormats(bool rewrite) {
  const std::size_t n = cellFormats.size();
  if (n == 0) return;
  std::vector<std::int32_t> map(n + 1, 0);
  for (const HT_CELL& c : cells)
    if (c.format >= 1 && c.format <= n) map[c.format] = 1;
  std::vector<HT_CELL_FORMAT> kept;
  kept.reserve(n);
  for (std::size_t i = 1; i <= n; ++i) {
    if (map[i]) {
      kept.push_back(cellFormats[i - 1]);
      map[i] = static_cast<std::int32_t>(kept.size());
    } else {
      rewrite = true;
    }
  }
  cellFormats.swap(kept);
  if (rewrite)
    for (HT_CELL& c : cells)
      c.format = (c.format >= 1 && c.format <= n) ? static_cast<WORD>(map[c.format]) : 0;
}

void CHostTableList::FlushRange(DWORD first, DWORD last) {
  // The table being read has no position after a range it is told of: the
  // only removal while it is open is the paragraph after a nested table, at
  // the end of the story.
  // Drop finished outermost tables lying wholly inside [first, last]; the
  // cells after them move down by the removed range.
  const DWORD removed = last - first + 1;
  std::size_t i = 0;
  while (i < tables.size()) {
    const HT_TABLE_RECORD t = tables[i];
    // The records nested in t follow it with a smaller cell-range end.
    std::size_t j = i + 1;
    while (j < tables.size() && tables[j].cellRangeEnd < t.cellRangeEnd) ++j;
    const DWORD cellEnd = t.cellRangeEnd;
    if (t.firstCell < cellEnd && cellEnd <= cells.size() && cells[t.firstCell].start >= first &&
        cells[cellEnd - 1].end <= last) {
      const DWORD dropped = cellEnd - t.firstCell;
      cells.erase(cells.begin() + t.firstCell, cells.begin() + cellEnd);
      tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(i),
                   tables.begin() + static_cast<std::ptrdiff_t>(j));
      for (std::size_t k = i; k < tables.size(); ++k) {
        tables[k].firstCell -= dropped;
        tables[k].cellRangeEnd -= dropped;
      }
      continue;
    }
    i = j;
  }
  for (HT_CELL& c : cells) {
    if (c.start > last) c.start -= removed;
    if (c.end > last) c.end -= removed;
  }
  (void)owner_;
  (void)story_;
}
