// The finished tables of one story buffer, in host form.  The table import
// fills the three arrays while a story is read; the block writer writes them
// into a text block and moves them between buffers when a story is cut.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

class CFImport;
class CSubDoc;
class CSubDocOwner;
class CTbl;

// One table record: a row, or a group of rows that stay together.
struct HT_TABLE_RECORD {
  DWORD rows = 0;
  DWORD cellsPerRow = 0;
  DWORD firstCell = 0;     // 0-based index of the record's first cell
  DWORD cellRangeEnd = 0;  // cells held when this record and its nested tables ended
  DWORD multiRow = 0;      // not 0: several consecutive rows grouped
};

// One cell record, in cell order.
struct HT_CELL {
  DWORD start = 0;
  DWORD end = 0;
  DWORD left = 0;
  DWORD width = 0;
  WORD format = 0;  // 1-based cell-format index
  WORD merge = 0;
  WORD extra = 0;
};

// A cell format: the 28 bytes of the host record and its 52-byte extension.
inline constexpr std::size_t kCellFormatHeadBytes = 28;
inline constexpr std::size_t kCellFormatExtBytes = 52;
inline constexpr std::size_t kCellFormatBytes = kCellFormatHeadBytes + kCellFormatExtBytes;
using HT_CELL_FORMAT = std::array<BYTE, kCellFormatBytes>;

// Host sizes of a table record head and of one cell.
inline constexpr std::size_t kHostTableHeadBytes = 12;
inline constexpr std::size_t kHostCellBytes = 18;

class CHostTableList {
 public:
  CHostTableList(CSubDocOwner* owner, CSubDoc* story) noexcept;
  ~CHostTableList();
  CHostTableList(const CHostTableList&) = delete;
  CHostTableList& operator=(const CHostTableList&) = delete;

  // Room for 20 table records, 20 cells and 10 cell formats.
  void Reserve();
  // Releases the table being read; with clear also empties the arrays.
  void Reset(bool clear);

  // Starts a table at `position` (the story's character count) when the
  // importer's pre-scan saw the w:tbl being read, with rows and cells in
  // every row; the table becomes the current one, nested in the current
  // table's cell when one is open.  False, with nothing started, otherwise.
  bool BeginTable(CFImport& importer, DWORD position);
  // Ends the current table; the enclosing one becomes current.  Returns the
  // depth left.
  std::uint32_t EndTable(DWORD position);
  // The innermost open table, null outside tables.
  CTbl* Current() const noexcept { return current_; }
  // The open outermost table, owner of the tree.
  CTbl* Outermost() const noexcept { return outermost_.get(); }
  std::uint32_t Depth() const noexcept { return depth_; }
  // The flags of the tables of the tree that ended so far.
  std::uint32_t Flags() const noexcept { return flags_; }

  bool HasTables() const noexcept { return !tables.empty(); }

  // Writers of the host forms; each returns the address after what it wrote.
  BYTE* WriteHostTables(BYTE* destination) const;
  BYTE* WriteHostCellFormats(BYTE* destination) const;
  BYTE* WriteHostCellFormatDetails(BYTE* destination) const;
  // Bytes the three writers above take together (without the table count).
  std::uint64_t HostBytes() const noexcept;

  // Removes the cell formats no cell uses and renumbers the cells' indexes.
  void CompactCellFormats(bool rewrite);

  // After a paragraph range left the story: a finished outermost table lying
  // wholly inside it is dropped.
  void FlushRange(DWORD first, DWORD last);

  std::vector<HT_TABLE_RECORD> tables;
  std::vector<HT_CELL> cells;
  std::vector<HT_CELL_FORMAT> cellFormats;

 private:
  CSubDocOwner* owner_ = nullptr;
  CSubDoc* story_ = nullptr;
  std::shared_ptr<CTbl> outermost_;
  CTbl* current_ = nullptr;
  std::uint32_t depth_ = 0;
  std::uint32_t flags_ = 0;
};
