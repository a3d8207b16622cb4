// Table, row-exception and cell properties read into the table record while
// the cells' paragraphs go into the story.
#include <gtest/gtest.h>

#include <string>

#include "content_fixture.h"
#include "table_probe.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/frame.h"

namespace importcontent {
namespace {

FI_TABLEPROPS ReadTable(const std::string& table) {
  TableProbe probe(BuildPackage(DocumentParts(table + "<w:p/>")));
  EXPECT_EQ(probe.Read(), 0);
  return probe.LastTable();
}

std::string Cell(const std::string& tcPr) {
  return "<w:tc><w:tcPr>" + tcPr + "</w:tcPr><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
}

TEST(TableProperties, TableGridAndCells) {
  const FI_TABLEPROPS t = ReadTable(
      "<w:tbl><w:tblPr><w:tblW w:type=\"pct\" w:w=\"2500\"/><w:jc w:val=\"center\"/>"
      "<w:tblLayout w:type=\"fixed\"/><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/>"
      "</w:tblBorders><w:tblCellMar><w:left w:w=\"100\" w:type=\"dxa\"/>"
      "<w:top w:w=\"5\" w:type=\"pct\"/></w:tblCellMar></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
      "<w:tr><w:trPr><w:jc w:val=\"right\"/></w:trPr>" +
      Cell("<w:tcW w:type=\"dxa\" w:w=\"2000\"/><w:gridSpan w:val=\"2\"/>"
           "<w:vMerge w:val=\"restart\"/><w:vAlign w:val=\"center\"/>"
           "<w:tcMar><w:right w:w=\"80\" w:type=\"dxa\"/></w:tcMar>"
           "<w:tcBorders><w:bottom w:val=\"double\"/></w:tcBorders>") +
      "</w:tr><w:tr>" +
      Cell("<w:tcW w:type=\"dxa\" w:w=\"0\"/><w:vMerge/><w:gridSpan w:val=\"x\"/><w:hMerge/>") +
      Cell("<w:tcW w:type=\"nil\" w:w=\"50\"/><w:vAlign w:val=\"middle\"/>") +
      Cell("<w:tcW w:type=\"pct\" w:w=\"2500\"/><w:hMerge w:val=\"restart\"/>") + "</w:tr></w:tbl>");
  EXPECT_EQ(t.width.kind, 3);
  EXPECT_EQ(t.width.value, 2500);
  // Half of the text width, 12240 - 2 * 1440.
  EXPECT_EQ(t.absoluteWidth, 4680);
  EXPECT_EQ(t.jc, 0);
  EXPECT_TRUE(t.fixedLayout);
  EXPECT_EQ(t.borders.sides[0].style, 143);
  EXPECT_EQ(t.borders.sides[2].style, 109);
  EXPECT_EQ(t.cellMargins[0], 100);
  EXPECT_EQ(t.cellMargins[1], 0);  // not in twips
  EXPECT_EQ(t.grid, (std::vector<std::int64_t>{2000, 3000}));
  EXPECT_EQ(t.gridWidth, 5000);
  EXPECT_EQ(t.rowJc, 3);
  ASSERT_EQ(t.cells.size(), 4u);
  const FI_CELLPROPS& a = t.cells[0];
  EXPECT_EQ(a.width.kind, 1);
  EXPECT_EQ(a.width.value, 2000);
  EXPECT_EQ(a.gridSpan, 2);
  EXPECT_EQ(a.merge, 0x4u);
  EXPECT_EQ(a.vAlign, 2);
  EXPECT_EQ(a.margins[0], 100);  // from the table
  EXPECT_EQ(a.margins[2], 80);
  EXPECT_EQ(a.borders.sides[2].style, 61);
  EXPECT_EQ(a.borders.sides[0].style, 109);
  const FI_CELLPROPS& b = t.cells[1];
  EXPECT_EQ(b.width.kind, 0);  // dxa 0 is no width
  EXPECT_EQ(b.width.value, 0);
  EXPECT_EQ(b.merge, 0x8u | 0x2u);
  EXPECT_EQ(b.gridSpan, 1);
  EXPECT_EQ(t.cells[2].width.kind, 0);  // nil
  EXPECT_EQ(t.cells[2].width.value, 0);
  EXPECT_EQ(t.cells[2].vAlign, -1);
  EXPECT_EQ(t.cells[3].width.kind, 3);
  EXPECT_EQ(t.cells[3].width.value, 2500);
  EXPECT_EQ(t.cells[3].merge, 0x1u);
}

TEST(TableProperties, RowExceptionsMergeOnlyTheSidesGiven) {
  const FI_TABLEPROPS t = ReadTable(
      "<w:tbl><w:tblPr><w:tblBorders><w:left w:val=\"single\"/></w:tblBorders></w:tblPr>"
      "<w:tr><w:tblPrEx><w:tblW w:type=\"dxa\" w:w=\"-5\"/><w:jc w:val=\"nowhere\"/>"
      "<w:tblBorders><w:top w:val=\"dotted\"/></w:tblBorders></w:tblPrEx>" +
      Cell("") + "</w:tr></w:tbl>");
  EXPECT_EQ(t.exceptionWidth.kind, 0);
  EXPECT_EQ(t.exceptionJc, -1);
  EXPECT_EQ(t.exceptionBorders.sides[0].style, 60);
  EXPECT_EQ(t.exceptionBorders.sides[1].style, -2);
  EXPECT_EQ(t.borders.sides[1].style, 143);
}

TEST(TableProperties, NestedTablesKeepTheirOwnRecords) {
  TableProbe probe(BuildPackage(DocumentParts(
      "<w:tbl><w:tblPr><w:jc w:val=\"end\"/></w:tblPr><w:tr><w:tc>"
      "<w:tbl><w:tblPr><w:jc w:val=\"left\"/></w:tblPr><w:tr>" + Cell("") + Cell("") +
      "</w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl><w:p/>")));
  ASSERT_EQ(probe.Read(), 0);
  EXPECT_EQ(probe.LastTable().jc, 1);
  EXPECT_EQ(probe.LastTable().cells.size(), 1u);
  EXPECT_EQ(probe.CurrentTable(), nullptr);
}

}  // namespace
}  // namespace importcontent
