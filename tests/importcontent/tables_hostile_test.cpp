// Hostile tables: values that size the grid far beyond any real table, band
// sizes out of range, very many rows, nested tables, and nesting to the XML
// depth limit.  Each gives its result code and a clean return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "table_probe.h"

namespace importcontent {
namespace {

std::string Cell(const std::string& inner) { return "<w:tc>" + inner + "</w:tc>"; }
std::string Row(const std::string& inner) { return "<w:tr>" + inner + "</w:tr>"; }

TEST(HostileTables, GridSizesAreCapped) {
  std::string grid = "<w:tblGrid>";
  for (int i = 0; i < 3000; ++i) grid += "<w:gridCol w:w=\"10\"/>";
  grid += "</w:tblGrid>";
  const std::string body =
      "<w:tbl><w:tblPr><w:tblStyleRowBandSize w:val=\"-7\"/>"
      "<w:tblStyleColBandSize w:val=\"-2147483648\"/></w:tblPr>" +
      grid +
      Row("<w:trPr><w:gridBefore w:val=\"2000000000\"/><w:gridAfter w:val=\"2147483647\"/>"
          "</w:trPr>" +
          Cell("<w:tcPr><w:gridSpan w:val=\"2000000000\"/></w:tcPr><w:p/>") +
          Cell("<w:tcPr><w:gridSpan w:val=\"99999999999\"/></w:tcPr><w:p/>")) +
      "</w:tbl><w:p/>";
  TableProbe probe(BuildPackage(DocumentParts(body)));
  ASSERT_EQ(probe.Read(), 0);
  const ProbeTable& t = probe.Tables().at(0);
  EXPECT_EQ(t.grid.size(), 1024u);
  EXPECT_EQ(t.gridWidth, 10240);
  EXPECT_EQ(t.props.rowBandSize, 0u);
  EXPECT_EQ(t.props.colBandSize, 0u);
  const ProbeRow& row = t.rows.at(0);
  EXPECT_EQ(row.props.gridBefore, 1024);
  EXPECT_EQ(row.props.gridAfter, 1024);
  EXPECT_EQ(row.cells.at(0).gridSpan, 1024);
  EXPECT_EQ(row.cells.at(1).gridSpan, 1);  // does not parse
  EXPECT_EQ(ImportBody(body).code, 0);
}

TEST(HostileTables, HundredThousandRows) {
  std::string rows;
  rows.reserve(100000 * 40);
  for (int i = 0; i < 100000; ++i) rows += "<w:tr><w:tc><w:p/></w:tc></w:tr>";
  const Imported imported = ImportBody("<w:tbl><w:tblPr/>" + rows + "</w:tbl><w:p/>");
  ASSERT_EQ(imported.code, 0);
  // One mark per row; the empty paragraph after the table closes the story.
  EXPECT_EQ(imported.StoryText().size(), 100000u);
}

TEST(HostileTables, ManyNestedTablesEndingTheirCells) {
  // Every cell ends with a nested table and the paragraph after it, which
  // goes each time.
  std::string cells;
  for (int i = 0; i < 5000; ++i) {
    cells += Cell("<w:tbl><w:tblPr/>" + Row(Cell("<w:p><w:r><w:t>x</w:t></w:r></w:p>")) +
                  "</w:tbl><w:p/>");
  }
  const Imported imported = ImportBody("<w:tbl><w:tblPr/>" + Row(cells) + "</w:tbl><w:p/>");
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(imported.StoryText().size(), 5000u * 2);
}

// Depth of the document: w:document, w:body, then three elements (w:tbl,
// w:tr, w:tc) per table level, then the innermost w:p and its w:r and w:t.
// Each table but the innermost ends its cell with the nested one and the
// paragraph after it.
std::string NestedTables(int levels) {
  std::string open, close = "</w:tc></w:tr></w:tbl>";
  for (int i = 0; i < levels; ++i) {
    open += "<w:tbl><w:tr><w:tc>";
    if (i != 0) close += "<w:p/></w:tc></w:tr></w:tbl>";
  }
  return open + "<w:p><w:r><w:t>deep</w:t></w:r></w:p>" + close + "<w:p/>";
}

TEST(HostileTables, NestingToTheDepthLimit) {
  // 2 + 3 × 340 + 3 = 1025 elements deep is past the limit of 1024; one
  // level less is not.
  const Imported within = ImportBody(NestedTables(339));
  ASSERT_EQ(within.code, 0);
  EXPECT_EQ(Utf8(within.StoryText()), "deep\n");
  EXPECT_EQ(ImportBody(NestedTables(340)).code, 2);

  TableProbe probe(BuildPackage(DocumentParts(NestedTables(339))));
  ASSERT_EQ(probe.Read(), 0);
  ASSERT_EQ(probe.Tables().size(), 339u);
  // The innermost table is resolved first; each ends its enclosing cell.
  EXPECT_EQ(probe.Tables().front().depth, 339);
  EXPECT_EQ(probe.Tables().back().depth, 1);
  for (const ProbeTable& t : probe.Tables()) {
    EXPECT_EQ(t.end, 5u) << t.depth;
    EXPECT_EQ(t.rows.at(0).texts.at(0), u"deep\n") << t.depth;
  }
}

}  // namespace
}  // namespace importcontent

namespace importcontent {
namespace {

// Values far outside what a table can hold reach the host records clamped:
// the import succeeds, or gives a clean code, and what it writes passes the
// reader's checks (a block that does not gives 100 and more).
TEST(HostileTables, HostRecordsOfExtremeValues) {
  const auto row = [](const std::string& trPr, const std::string& cells) {
    return "<w:tr><w:trPr>" + trPr + "</w:trPr>" + cells + "</w:tr>";
  };
  const std::string cell = "<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>";
  std::string wide;
  for (int i = 0; i < 50000; ++i) wide += cell;
  const std::string longText(70000, 'y');
  struct Hostile {
    const char* name;
    std::string body;
  };
  const std::vector<Hostile> cases = {
      {"grid column of 2^32 - 1",
       "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"4294967295\"/><w:gridCol w:w=\"2147483647\"/>"
       "</w:tblGrid>" + row("", cell + cell) + "</w:tbl><w:p/>"},
      {"indent of -2000000000 and a huge one",
       "<w:tbl><w:tblPr><w:tblInd w:w=\"-2000000000\" w:type=\"dxa\"/></w:tblPr>" + row("", cell) +
           "</w:tbl><w:tbl><w:tblPr><w:tblInd w:w=\"2147483647\" w:type=\"dxa\"/>"
           "<w:tblCellMar><w:left w:w=\"-2147483648\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>" +
           row("", cell) + "</w:tbl><w:p/>"},
      {"row heights of 2^31 and the most negative",
       "<w:tbl><w:tblPr/>" + row("<w:trHeight w:val=\"2147483648\"/>", cell) +
           row("<w:trHeight w:val=\"-2147483648\" w:hRule=\"exact\"/>", cell) +
           row("<w:trHeight w:val=\"2147483647\" w:hRule=\"exact\"/>", cell) + "</w:tbl><w:p/>"},
      {"widths and margins beyond 16 bits",
       "<w:tbl><w:tblPr><w:tblW w:w=\"2147483647\" w:type=\"dxa\"/><w:tblCellMar>"
       "<w:top w:w=\"99999\" w:type=\"dxa\"/><w:right w:w=\"2147483647\" w:type=\"dxa\"/></w:tblCellMar>"
       "<w:tblBorders><w:left w:val=\"single\" w:sz=\"2147483647\"/></w:tblBorders></w:tblPr>"
       "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"2147483647\" w:type=\"dxa\"/><w:gridSpan w:val=\"1024\"/>"
       "</w:tcPr><w:p/></w:tc><w:tc><w:tcPr><w:tcW w:w=\"5000\" w:type=\"pct\"/></w:tcPr><w:p/></w:tc>"
       "</w:tr></w:tbl><w:p/>"},
      {"a row of 50,000 cells", "<w:tbl><w:tblPr/>" + row("", wide) + "</w:tbl><w:p/>"},
      {"a row longer than a block can address",
       "<w:tbl><w:tblPr/>" + row("", "<w:tc><w:p><w:r><w:t>" + longText + "</w:t></w:r></w:p></w:tc>" + cell) +
           "</w:tbl><w:p/>"},
      {"a nested table that cannot be narrowed to its cell",
       "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"300\"/></w:tblGrid><w:tr><w:tc><w:tcPr>"
       "<w:tcW w:w=\"300\" w:type=\"dxa\"/></w:tcPr><w:tbl><w:tblPr><w:tblBorders>"
       "<w:left w:val=\"single\" w:sz=\"96\"/><w:right w:val=\"single\" w:sz=\"96\"/></w:tblBorders>"
       "</w:tblPr><w:tblGrid><w:gridCol w:w=\"5000\"/><w:gridCol w:w=\"5000\"/></w:tblGrid>" +
           row("", cell + cell) + "</w:tbl><w:p/></w:tc></w:tr></w:tbl><w:p/>"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported im = ImportBody(c.body);
    EXPECT_TRUE(im.code == 0 || (im.code > 0 && im.code < 100)) << im.code;
    if (im.code == 0) {
      EXPECT_EQ(im.MainTables().find("<bad block>"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace importcontent
