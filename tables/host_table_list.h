// The finished tables of one story buffer, in host form.  The table import
// fills the three arrays while a story is read; the block writer writes them
// into a text block and moves them between buffers when a story is cut.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hostdoc/host_format.h"
#include "hostdoc/records.h"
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

// A cell format is the host's HB_CELL_FORMAT_FULL: the 28 bytes of the
// block's cell-format table and the 52 bytes of its extension.
inline constexpr std::size_t kCellFormatHeadBytes = sizeof(HB_CELL_FORMAT);
inline constexpr std::size_t kCellFormatExtBytes = sizeof(HB_CELL_FORMAT_EXT);
inline constexpr std::size_t kCellFormatBytes = sizeof(HB_CELL_FORMAT_FULL);

// The format every cell starts from: no borders, margins or height, no
// shading and automatic border colours; the other bytes stay zero, which is
// what the export assumes of a block without cell-format extensions.
HB_CELL_FORMAT_FULL DefaultCellFormat() noexcept;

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

  // Record number n (1-based; 0 does nothing) ends at the current cell count.
  void CloseHostTable(std::size_t n);

  // Removes the cell formats no cell uses and renumbers the cells' indexes
  // densely from 1 (always when `rewrite`, else only when one was removed).
  void CompactCellFormats(bool rewrite);

  // After the paragraphs of [first, last] left the story: a held table wholly
  // inside the range is released, one that overlaps it drops or shifts what
  // the range held; finished records inside the range are dropped and the
  // cells after them shifted.
  void FlushRange(DWORD first, DWORD last);

  std::vector<HT_TABLE_RECORD> tables;
  std::vector<HT_CELL> cells;
  std::vector<HB_CELL_FORMAT_FULL> cellFormats;
  HB_CELL_FORMAT_INDEX cellFormatIndex;  // of cellFormats

 private:
  CSubDocOwner* owner_ = nullptr;
  CSubDoc* story_ = nullptr;
  std::shared_ptr<CTbl> outermost_;
  CTbl* current_ = nullptr;
  std::uint32_t depth_ = 0;
  std::uint32_t flags_ = 0;
};
