// The operations of the vertical-merge resolution on tables built in the
// test: fillers split off a cell (widths, borders, marks, empty ranges and
// formats), fillers put into every row above in a group, merge entries
// shifted, and each alignment case with the cases that cannot progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/cfimport.h"
#include "tables/host_table_list.h"
#include "tables/import_tables.h"

namespace {

class OpsImporter : public CFImport {
 public:
  OpsImporter() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &cell_, &settings_, nullptr) {
    settings_.wVersion = 1800;
    m_textWidth = 9000;
  }

 private:
  std::uint64_t cell_ = 1800;
  HB_FILTER_SETTINGS settings_;
};

// A table whose rows are given as lists of cell widths; cells follow one
// another from left edge 0, each with one character of text, and the
// format of `format`.
class OpsTable {
 public:
  explicit OpsTable(const std::vector<std::vector<int>>& rows) : table(&importer, nullptr, nullptr, 0, 0) {
    HB_CELL_FORMAT_FULL f = DefaultCellFormat();
    f.base.wBorderLeft = 20;
    f.base.wBorderRight = 20;
    f.base.sMarginLeft = 108;
    f.base.sMarginRight = 108;
    format = table.AddCellFormat(f);
    DWORD position = 1;
    for (const std::vector<int>& widths : rows) {
      FI_ROW row;
      std::int32_t left = 0;
      for (int w : widths) {
        FI_CELL c;
        c.start = position;
        c.end = position + 1;
        position += 2;
        c.column = left;
        c.span = w;
        c.format = format;
        left += w;
        row.cells.push_back(c);
      }
      table.MutableRows().push_back(row);
    }
    table.RowGroups().assign(rows.size() + 1, FI_ROW_GROUP{});
    for (std::size_t r = 0; r < rows.size(); ++r) {
      table.RowGroups()[r].row = static_cast<std::uint32_t>(r);
      table.RowGroups()[r].cells = static_cast<std::uint32_t>(rows[r].size());
    }
  }
  // Adds an entry over cells [first, last] of row r (rows' entries must be
  // added in row order); returns its 0-based index.
  std::size_t Entry(std::uint32_t r, std::uint32_t first, std::uint32_t last, std::uint32_t above = 0) {
    std::vector<FI_MERGE_ENTRY>& entries = table.MergeEntries();
    std::vector<FI_ROW_GROUP>& groups = table.RowGroups();
    FI_MERGE_ENTRY e;
    e.row = e.firstRow = e.lastRow = r;
    e.firstCell = first;
    e.lastCell = last;
    const std::size_t n = table.Rows()[r].cells.size();
    e.cellsAfter = static_cast<std::uint32_t>(n - 1 - last);
    e.number = static_cast<std::uint32_t>(entries.size() + 1);
    e.above = above;
    if (above != 0) {
      e.flags |= FI_MERGE_ENTRY::kContinuation;
      entries[above - 1].below = e.number;
    }
    if (groups[r].endEntry == groups[r].firstEntry) groups[r].firstEntry = static_cast<std::uint32_t>(entries.size());
    entries.push_back(e);
    groups[r].endEntry = static_cast<std::uint32_t>(entries.size());
    return entries.size() - 1;
  }
  // Row r joined to the row above it.
  void Join(std::size_t r) { table.RowGroups()[r].flags |= FI_ROW_GROUP::kJoined; }

  // Each row's cells as "left+width mM" (m only when marks are set), rows
  // separated by " / ".
  std::string Cells() const {
    std::string out;
    for (const FI_ROW& row : table.Rows()) {
      if (!out.empty()) out += " / ";
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const FI_CELL& c = row.cells[i];
        out += (i ? " " : "") + std::to_string(c.column) + "+" + std::to_string(c.span);
        if (c.merge) out += "m" + std::to_string(c.merge);
      }
    }
    return out;
  }
  std::string Entries() {
    std::string out;
    for (const FI_MERGE_ENTRY& e : table.MergeEntries())
      out += (out.empty() ? "" : " ") + std::to_string(e.row) + ":" + std::to_string(e.firstCell) + "-" +
             std::to_string(e.lastCell) + "/" + std::to_string(e.cellsAfter);
    return out;
  }

  OpsImporter importer;
  CTbl table;
  WORD format = 0;
};

TEST(MergeOperations, SplitCellSharesItsWidthWithTheFillers) {
  OpsTable t(std::vector<std::vector<int>>{{1000, 3000, 2000}});
  FI_ROW& row = t.table.MutableRows()[0];
  row.flags |= FI_ROW::kCantSplit | FI_ROW::kHeader;
  row.cells[1].merge = 0x2;  // a piece of a block merged into the cell above
  t.table.SplitCellForFillers(row, 1, 2);
  // (3000 - 20 - 20 - 108 - 108) / 3 = 914 for each filler; the cell keeps
  // the rest, so the pieces still end where the cell did.
  EXPECT_EQ(t.Cells(), "0+1000 1000+1172m6 2172+914m3 3086+914m3 4000+2000");
  const FI_CELL& cell = row.cells[1];
  const FI_CELL& filler = row.cells[2];
  EXPECT_EQ(filler.flags, FI_CELL::kMergedAway | FI_CELL::kFiller);
  EXPECT_EQ(filler.gridSpan, 1);
  // Empty, where the cell before ends.
  EXPECT_EQ(filler.start, cell.end + 1);
  EXPECT_EQ(filler.end, cell.end);
  // The split cell loses its left and right sides; the fillers have the
  // default format with the row's split and header bits.
  const HB_CELL_FORMAT_FULL& cf = t.table.CellFormats()[cell.format - 1];
  EXPECT_EQ(cf.base.wBorderLeft + cf.base.wBorderRight + cf.base.sMarginLeft + cf.base.sMarginRight, 0);
  const HB_CELL_FORMAT_FULL& ff = t.table.CellFormats()[filler.format - 1];
  EXPECT_EQ(ff.base.bRowFlags, 0x2 | 0x8);
  EXPECT_EQ(ff.base.crShading, 0x50000000u);
  EXPECT_EQ(row.cells[2].format, row.cells[3].format);
  // A cell too narrow for its borders gives the fillers nothing.
  OpsTable narrow(std::vector<std::vector<int>>{{100}});
  narrow.table.SplitCellForFillers(narrow.table.MutableRows()[0], 0, 1);
  EXPECT_EQ(narrow.Cells(), "0+100m4 100+0m1");
}

TEST(MergeOperations, FillersGoIntoEveryRowAboveInTheGroup) {
  struct Case {
    const char* name;
    std::vector<std::size_t> joined;
    const char* cells;
  };
  const std::vector<Case> cases = {
      {"rows 1 and 2 joined to row 0: all three padded", {1, 2},
       "0+2000 2000+1128m4 3128+872m1 / 0+2000 2000+1128m4 3128+872m1 / 0+2000 2000+1128m4 3128+872m1"},
      {"row 2 joined to row 1 only: rows 1 and 2", {2},
       "0+2000 2000+2000 / 0+2000 2000+1128m4 3128+872m1 / 0+2000 2000+1128m4 3128+872m1"},
      {"no row joined: row 2 alone", {},
       "0+2000 2000+2000 / 0+2000 2000+2000 / 0+2000 2000+1128m4 3128+872m1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsTable t({{2000, 2000}, {2000, 2000}, {2000, 2000}});
    for (std::size_t r : c.joined) t.Join(r);
    ASSERT_TRUE(t.table.InsertFillerCells(2, 1, 1));
    EXPECT_EQ(t.Cells(), c.cells);
    for (std::size_t r = 0; r < 3; ++r)
      EXPECT_EQ(t.table.RowGroups()[r].cells, t.table.Rows()[r].cells.size());
  }
  // Nothing changes when a row of the group lacks the cell or would pass
  // the cap on cells.
  OpsTable shortRow({{2000}, {2000, 2000}});
  shortRow.Join(1);
  EXPECT_FALSE(shortRow.table.InsertFillerCells(1, 1, 1));
  EXPECT_EQ(shortRow.Cells(), "0+2000 / 0+2000 2000+2000");
  OpsTable wide(std::vector<std::vector<int>>{std::vector<int>(kMaxJoinedRowCells - 1, 10)});
  EXPECT_FALSE(wide.table.InsertFillerCells(0, 0, 2));
  EXPECT_TRUE(wide.table.InsertFillerCells(0, 0, 1));
  EXPECT_EQ(wide.table.Rows()[0].cells.size(), kMaxJoinedRowCells);
}

TEST(MergeOperations, EntriesAfterTheSplitCellMoveAndTheOneHoldingItGrows) {
  OpsTable t(std::vector<std::vector<int>>{{500, 500, 500, 500, 500, 500}});
  t.Entry(0, 0, 0);
  t.Entry(0, 2, 3);
  t.Entry(0, 5, 5);
  ASSERT_TRUE(t.table.InsertFillerCells(0, 3, 2));
  EXPECT_EQ(t.Entries(), "0:0-0/7 0:2-5/2 0:7-7/0");
  EXPECT_TRUE(t.table.MergeEntries()[2].flags & FI_MERGE_ENTRY::kReachesRowEnd);
  // A split before an entry moves it whole.
  ASSERT_TRUE(t.table.InsertFillerCells(0, 1, 1));
  EXPECT_EQ(t.Entries(), "0:0-0/8 0:3-6/2 0:8-8/0");
  t.table.ShiftMergeEntries(5, 0, 1);  // a row that is not there: nothing
  EXPECT_EQ(t.Entries(), "0:0-0/8 0:3-6/2 0:8-8/0");
}

// Row 0 is the group above; row 1 holds the continuation E linked to P.
TEST(MergeOperations, EachAlignmentCase) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> rows;
    std::uint32_t pFirst, pLast, eFirst, eLast;
    int which;  // 0 before, 1 before above, 2 after, 3 after above, 4 cell count
    std::size_t count;
    bool progress;
    const char* cells;
    const char* entries;
  };
  const std::vector<Case> cases = {
      {"before: the continuation's row padded before it", {{2000, 2000, 2000}, {4000, 2000}}, 2, 2, 1, 1, 0, 1,
       true, "0+2000 2000+2000 4000+2000 / 0+2128m4 2128+1872m1 4000+2000", "0:2-2/0 1:2-2/0"},
      {"before, nothing before the entry: no progress", {{2000, 2000}, {2000}}, 1, 1, 0, 0, 0, 1, false,
       "0+2000 2000+2000 / 0+2000", "0:1-1/0 1:0-0/0"},
      {"before above: the group's rows padded before the partner", {{4000, 2000}, {2000, 2000, 2000}}, 1, 1, 2,
       2, 1, 1, true, "0+2128m4 2128+1872m1 4000+2000 / 0+2000 2000+2000 4000+2000", "0:2-2/0 1:2-2/0"},
      {"after: the continuation's row padded after it", {{2000, 2000, 2000}, {2000, 4000}}, 0, 0, 0, 0, 2, 1,
       true, "0+2000 2000+2000 4000+2000 / 0+2000 2000+2128m4 4128+1872m1", "0:0-0/2 1:0-0/2"},
      {"after, the entry reaching the row's end: no progress", {{2000, 2000}, {2000}}, 0, 0, 0, 0, 2, 1, false,
       "0+2000 2000+2000 / 0+2000", "0:0-0/1 1:0-0/0"},
      {"after above: the group's rows padded after the partner", {{2000, 4000}, {2000, 2000, 2000}}, 0, 0, 0, 0,
       3, 1, true, "0+2000 2000+2128m4 4128+1872m1 / 0+2000 2000+2000 4000+2000", "0:0-0/2 1:0-0/2"},
      {"cell count: the continuation's run split inside itself", {{2000, 2000, 1000}, {4000, 1000}}, 0, 1, 0, 0,
       4, 0, true, "0+2000 2000+2000 4000+1000 / 0+2128m4 2128+1872m1 4000+1000", "0:0-1/1 1:0-1/1"},
      {"cell count: the partner's run split inside itself", {{4000, 1000}, {2000, 2000, 1000}}, 0, 0, 0, 1, 4, 0,
       true, "0+2128m4 2128+1872m1 4000+1000 / 0+2000 2000+2000 4000+1000", "0:0-1/1 1:0-1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsTable t(c.rows);
    const std::size_t p = t.Entry(0, c.pFirst, c.pLast);
    const std::size_t e = t.Entry(1, c.eFirst, c.eLast, static_cast<std::uint32_t>(p + 1));
    bool progress = false;
    switch (c.which) {
      case 0: progress = t.table.AlignMergeBefore(e, c.count); break;
      case 1: progress = t.table.AlignMergeBeforeAbove(e, c.count); break;
      case 2: progress = t.table.AlignMergeAfter(e, c.count); break;
      case 3: progress = t.table.AlignMergeAfterAbove(e, c.count); break;
      default: progress = t.table.AlignMergeCellCount(e); break;
    }
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(t.Cells(), c.cells);
    EXPECT_EQ(t.Entries(), c.entries);
  }
}

// Padding before an entry stays clear of the linked entry before it.
TEST(MergeOperations, PaddingBeforeKeepsThePreviousLinkedEntry) {
  OpsTable t({{2000, 2000, 2000}, {2000, 2000}});
  const std::size_t p1 = t.Entry(0, 0, 0);
  const std::size_t p2 = t.Entry(0, 2, 2);
  t.Entry(1, 0, 0, static_cast<std::uint32_t>(p1 + 1));
  const std::size_t e2 = t.Entry(1, 1, 1, static_cast<std::uint32_t>(p2 + 1));
  // The only cell before E2 is the first continuation.
  EXPECT_FALSE(t.table.AlignMergeBefore(e2, 1));
  EXPECT_EQ(t.Cells(), "0+2000 2000+2000 4000+2000 / 0+2000 2000+2000");
}

}  // namespace
