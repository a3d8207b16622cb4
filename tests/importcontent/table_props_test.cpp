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

// Appends an empty paragraph after the table and expects a clean read with exactly one table, so
// nested tables cannot go through here. A function that returns a value cannot use ASSERT, hence
// the default ProbeTable in place of front() on an empty list.
ProbeTable ReadTable(const std::string& table) {
  TableProbe probe(BuildPackage(DocumentParts(table + "<w:p/>")));
  EXPECT_EQ(probe.Read(), 0);
  EXPECT_EQ(probe.Tables().size(), 1u);
  return probe.Tables().empty() ? ProbeTable{} : probe.Tables().front();
}

std::string Cell(const std::string& tcPr) {
  return "<w:tc><w:tcPr>" + tcPr + "</w:tcPr><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
}

TEST(TableProperties, TableGridAndCells) {
  const ProbeTable t = ReadTable(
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
  const FI_TBLPROPS& p = t.props;
  // Width kinds in this test are 3 for pct, 1 for dxa and 0 for no width. A pct value stays in
  // fiftieths of a percent, so 2500 of 5000 is one half; absoluteWidth holds the result in twips.
  EXPECT_EQ(p.width.kind, 3);
  EXPECT_EQ(p.width.value, 2500);
  // Half of the text width, 12240 - 2 * 1440.
  EXPECT_EQ(p.absoluteWidth, 4680);
  EXPECT_EQ(p.jc, 0u);
  EXPECT_EQ(p.fixedLayout, 1);
  // Border sides run top, left, bottom from index 0, while the margins below run left, top, right:
  // the same index means different sides in the two arrays. Style 143 is a single line.
  EXPECT_EQ(p.borders.sides[0].style, 143);
  EXPECT_EQ(p.borders.sides[2].style, -2);  // not given
  EXPECT_EQ(p.margins[0], 100);
  EXPECT_EQ(p.margins[1], 0);  // not in twips
  EXPECT_EQ(p.margins[2], 108);
  ASSERT_EQ(t.grid.size(), 2u);
  EXPECT_EQ(t.grid[0].declared, 2000);
  // The first row's resolution scaled the grid down to the table's width.
  EXPECT_EQ(t.grid[1].declared, 3000);
  // The declared columns sum to 5000 against a table width of 4680: 2000 * 4680 / 5000 = 1872 and
  // 3000 * 4680 / 5000 = 2808.
  EXPECT_EQ(t.grid[0].width, 1872);
  EXPECT_EQ(t.grid[1].width, 2808);
  EXPECT_EQ(t.gridWidth, 4680);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].props.jc, 3);
  EXPECT_EQ(t.rows[1].props.jc, 0);  // the table's
  ASSERT_EQ(t.rows[0].cells.size(), 1u);
  ASSERT_EQ(t.rows[1].cells.size(), 3u);
  const FI_CELLPROPS& a = t.rows[0].cells[0];
  EXPECT_EQ(a.width.kind, 1);
  EXPECT_EQ(a.width.value, 2000);
  EXPECT_EQ(a.gridSpan, 2);
  // A vMerge restart sets 0x4 and an hMerge restart 0x1; the bare elements in the next row set the
  // continuation bits 0x8 and 0x2. The resolved row's cell carries the same value in its low four
  // bits.
  EXPECT_EQ(a.merge, 0x4u);
  EXPECT_EQ(t.rows[0].row.cells[0].flags & 0xFu, 0x4u);
  EXPECT_EQ(a.vAlign, 2);
  EXPECT_EQ(a.margins[0], 100);  // from the table
  EXPECT_EQ(a.margins[2], 80);
  EXPECT_EQ(a.borders.sides[2].style, 61);
  EXPECT_EQ(a.borders.sides[0].style, -2);
  const FI_CELLPROPS& b = t.rows[1].cells[0];
  EXPECT_EQ(b.width.kind, 0);  // dxa 0 is no width
  EXPECT_EQ(b.width.value, 0);
  EXPECT_EQ(b.merge, 0x8u | 0x2u);
  // A span of x does not parse, so the cell keeps the span of 1.
  EXPECT_EQ(b.gridSpan, 1);
  EXPECT_EQ(b.vAlign, 3);  // the default
  EXPECT_EQ(t.rows[1].cells[1].width.kind, 0);  // nil
  EXPECT_EQ(t.rows[1].cells[1].width.value, 0);
  // An unknown alignment name gives -1, distinct from the 3 of an absent element.
  EXPECT_EQ(t.rows[1].cells[1].vAlign, -1);
  EXPECT_EQ(t.rows[1].cells[2].width.kind, 3);
  EXPECT_EQ(t.rows[1].cells[2].width.value, 2500);
  EXPECT_EQ(t.rows[1].cells[2].merge, 0x1u);
}

TEST(TableProperties, RowExceptionsMergeOnlyTheSidesGiven) {
  const ProbeTable t = ReadTable(
      "<w:tbl><w:tblPr><w:tblBorders><w:left w:val=\"single\"/></w:tblBorders></w:tblPr>"
      "<w:tr><w:tblPrEx><w:tblW w:type=\"dxa\" w:w=\"-5\"/><w:jc w:val=\"nowhere\"/>"
      "<w:tblBorders><w:top w:val=\"dotted\"/></w:tblBorders></w:tblPrEx>" +
      Cell("") + "</w:tr></w:tbl>");
  ASSERT_EQ(t.rows.size(), 1u);
  const FI_ROWPROPS& row = t.rows[0].props;
  // A negative dxa width counts as no width, like the zero in the test above.
  EXPECT_EQ(row.width.kind, 0);
  EXPECT_EQ(row.jc, 4);  // an unknown name leaves the table's
  // The row starts from the table's borders; the exception replaces the
  // sides it gives.
  EXPECT_EQ(row.borders.sides[0].style, 60);
  EXPECT_EQ(row.borders.sides[1].style, 143);
  EXPECT_EQ(row.borders.sides[2].style, -2);
  // The row changes its own copy of the borders: its dotted top must not reach the table's record.
  EXPECT_EQ(t.props.borders.sides[0].style, -2);
  EXPECT_EQ(t.props.borders.sides[1].style, 143);
}

TEST(TableProperties, NestedTablesKeepTheirOwnRecords) {
  TableProbe probe(BuildPackage(DocumentParts(
      "<w:tbl><w:tblPr><w:jc w:val=\"end\"/></w:tblPr><w:tr><w:tc>"
      "<w:tbl><w:tblPr><w:jc w:val=\"left\"/></w:tblPr><w:tr>" + Cell("") + Cell("") +
      "</w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl><w:p/>")));
  ASSERT_EQ(probe.Read(), 0);
  ASSERT_EQ(probe.Tables().size(), 2u);
  ASSERT_EQ(probe.TableLevels().size(), 2u);
  // Looked up by element, because an inner table is resolved before the one around it, so the
  // order of Tables() differs from that of the levels, which start with the outermost.
  const ProbeTable& outer = *probe.TableAt(probe.TableLevels()[0].tableElement);
  const ProbeTable& inner = *probe.TableAt(probe.TableLevels()[1].tableElement);
  EXPECT_EQ(outer.depth, 1);
  EXPECT_EQ(outer.props.jc, 1u);
  ASSERT_EQ(outer.rows.size(), 1u);
  EXPECT_EQ(outer.rows[0].cells.size(), 1u);
  EXPECT_EQ(inner.depth, 2);
  EXPECT_EQ(inner.props.jc, 2u);
  ASSERT_EQ(inner.rows.size(), 1u);
  EXPECT_EQ(inner.rows[0].cells.size(), 2u);
  EXPECT_EQ(probe.CurrentTable(), nullptr);
}

}  // namespace
}  // namespace importcontent
