// Table styles on import: a table naming a table style starts from the
// style's formats and its recorded table, row and cell properties (its
// basedOn chain from the root), and each row and cell takes the conditional
// properties its bands, first and last rows and columns give it.  A
// w:tblStyle naming another kind of style gives the table no style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "table_probe.h"

namespace importcontent {
namespace {

std::string P(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }
std::string Cell(const std::string& text) { return "<w:tc>" + P(text) + "</w:tc>"; }
std::string Row(const std::string& a, const std::string& b) { return "<w:tr>" + Cell(a) + Cell(b) + "</w:tr>"; }
std::string StyledTable(const std::string& style, const std::string& rows) {
  return "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + style + "\"/></w:tblPr>" + rows + "</w:tbl>";
}

const std::string kStyles =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
    "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
    "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Base\"><w:name w:val=\"Base\"/><w:basedOn w:val=\"TableNormal\"/>"
    "<w:tblPr><w:jc w:val=\"center\"/><w:tblCellMar><w:left w:w=\"50\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
    "</w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Banded\"><w:name w:val=\"Banded\"/><w:basedOn w:val=\"Base\"/>"
    "<w:rPr><w:i/></w:rPr>"
    "<w:tblPr><w:tblStyleRowBandSize w:val=\"1\"/><w:tblBorders><w:top w:val=\"single\" w:sz=\"8\"/>"
    "</w:tblBorders></w:tblPr><w:trPr><w:cantSplit/></w:trPr>"
    "<w:tcPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"EEEEEE\"/><w:vAlign w:val=\"center\"/></w:tcPr>"
    "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr>"
    "<w:tblPr><w:tblBorders><w:bottom w:val=\"thick\"/></w:tblBorders></w:tblPr>"
    "<w:trPr><w:tblHeader/></w:trPr><w:tcPr><w:shd w:val=\"clear\" w:fill=\"000080\"/>"
    "<w:tcBorders><w:bottom w:val=\"double\"/></w:tcBorders></w:tcPr></w:tblStylePr>"
    "<w:tblStylePr w:type=\"band1Horz\"><w:tcPr><w:shd w:val=\"clear\" w:fill=\"DDDDDD\"/></w:tcPr>"
    "</w:tblStylePr>"
    "<w:tblStylePr w:type=\"wholeTable\"><w:tcPr><w:tcMar><w:top w:w=\"30\" w:type=\"dxa\"/></w:tcMar>"
    "</w:tcPr></w:tblStylePr>"
    "</w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"NotATable\"><w:name w:val=\"Not a table\"/>"
    "<w:rPr><w:i/></w:rPr><w:tblPr><w:jc w:val=\"right\"/></w:tblPr></w:style>";

// A styled table of three rows, one naming a paragraph style, one naming no
// known style.
const std::string kBody = StyledTable("Banded", Row("h1", "h2") + Row("a", "b") + Row("c", "d")) +
                          StyledTable("NotATable", Row("p", "q")) +
                          StyledTable("Nowhere", Row("u", "v")) + P("end");

std::vector<std::uint8_t> Package() {
  PartMap parts = DocumentParts(kBody);
  AddStylesPart(parts, StylesXml(kStyles));
  return BuildPackage(parts);
}

TEST(TableStyles, CellsTakeTheStylesRunPropertiesByCondition) {
  const Imported imported = Import(Package());
  ASSERT_EQ(imported.code, 0);
  ASSERT_EQ(Utf8(imported.StoryText()), "h1\nh2\na\nb\nc\nd\np\nq\nu\nv\nend\n");
  struct RunCase {
    std::size_t position;
    const char* text;
    std::int32_t weight;
    std::int32_t italic;
    COLORREF color;
  };
  const std::vector<RunCase> cases = {
      {1, "first row", 700, 1, 0x0000FF},        {4, "first row", 700, 1, 0x0000FF},
      {7, "second row", 400, 1, hb::kColorAuto}, {13, "third row", 400, 1, hb::kColorAuto},
      {15, "a paragraph style's table", 400, 0, hb::kColorAuto},
      {19, "an unknown style's table", 400, 0, hb::kColorAuto},
      {23, "after the tables", 400, 0, hb::kColorAuto},
  };
  for (const RunCase& c : cases) {
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    ASSERT_TRUE(imported.RunAt(c.position, run, format)) << c.text;
    EXPECT_EQ(+format.sWeight, c.weight) << c.text << " at " << c.position;
    EXPECT_EQ(+format.bItalic, c.italic) << c.text << " at " << c.position;
    EXPECT_EQ(+run.crText, c.color) << c.text << " at " << c.position;
  }
}

TEST(TableStyles, RecordedPropertiesReachTheTableRowsAndCells) {
  TableProbe probe(Package());
  ASSERT_EQ(probe.Read(), 0);
  ASSERT_EQ(probe.TableLevels().size(), 3u);
  const ProbeTable& t = *probe.TableAt(probe.TableLevels()[0].tableElement);
  // The style's chain from its root: the margins of the default table
  // style, then of Base, then Banded's own properties.
  EXPECT_NE(t.props.style, 0u);
  EXPECT_EQ(t.props.jc, 0u);
  EXPECT_EQ(std::vector<std::int32_t>(t.props.margins, t.props.margins + 4),
            (std::vector<std::int32_t>{50, 0, 108, 0}));
  EXPECT_EQ(t.props.rowBandSize, 1u);
  ASSERT_EQ(t.rows.size(), 3u);
  // Its own borders fill the whole table's set; the first row's
  // conditional borders its own, for that row only.
  EXPECT_EQ(t.rows[0].table.borderMask, 0x1000u | 0x800u);
  EXPECT_EQ(t.rows[1].table.borderMask, 0x1000u);
  EXPECT_EQ(t.tableSets.sets[12].sides[0].style, 143);  // single
  EXPECT_EQ(t.tableSets.sets[12].sides[0].sz, 8);
  EXPECT_EQ(t.tableSets.sets[12].sides[2].style, -2);
  EXPECT_EQ(t.tableSets.sets[5].sides[2].style, 156);  // the first row's thick bottom
  EXPECT_EQ(t.cellSets.sets[5].sides[2].style, 61);    // and its cells' double one
  EXPECT_EQ(t.cellSets.sets[0].sides[2].style, -2);
  // Rows: the style's own row properties, the header row's own.
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(t.rows[r].props.cantSplit, 1) << r;
    EXPECT_EQ(t.rows[r].props.header, r == 0 ? 1 : 0) << r;
  }
  EXPECT_EQ(t.rows[0].props.conditions, 0x800u);
  EXPECT_EQ(t.rows[1].props.conditions, 0x20u);
  EXPECT_EQ(t.rows[2].props.conditions, 0x10u);
  // Cells: the first row's shading and borders, band 1's shading, else the
  // style's own; the whole table's top margin in every cell.
  const COLORREF fills[3] = {0x800000, 0xDDDDDD, 0xEEEEEE};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 2; ++c) {
      const FI_CELLPROPS& cell = t.rows[r].cells.at(c);
      EXPECT_EQ(cell.shading.fill, fills[r]) << r << "," << c;
      EXPECT_EQ(cell.vAlign, 2) << r << "," << c;
      EXPECT_EQ(std::vector<std::int32_t>(cell.margins, cell.margins + 4),
                (std::vector<std::int32_t>{50, 30, 108, 0}))
          << r << "," << c;
      EXPECT_EQ(cell.borderMask, r == 0 ? 0x800u : 0u) << r << "," << c;
      EXPECT_EQ(cell.borders.sides[2].style, -2) << r << "," << c;  // its own stay unset
    }
  }
  EXPECT_EQ(t.rows[0].cells[0].conditions, 0x800u | 0x200u | 0x4u);
  // The tables whose style is not a table style have none.
  for (std::size_t i = 1; i < 3; ++i) {
    const ProbeTable& other = *probe.TableAt(probe.TableLevels()[i].tableElement);
    EXPECT_EQ(other.props.style, 0u) << i;
    EXPECT_EQ(other.props.jc, 4u) << i;
  }
}

// Only the first column has a condition here: the cells after it start from
// the style's own formats again, a nested table without a style starts from
// the defaults, and the paragraph after it in the styled cell from that
// cell's formats.
TEST(TableStyles, CellsWithoutConditionsAndNestedTablesStartFromTheirOwnTable) {
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"FirstColumn\"><w:name w:val=\"First column\"/>"
      "<w:rPr><w:i/></w:rPr>"
      "<w:tblStylePr w:type=\"firstCol\"><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>";
  const std::string look = "<w:tblLook w:firstRow=\"0\" w:firstColumn=\"1\" w:noVBand=\"1\"/>";
  const std::string nested = "<w:tbl><w:tblPr/><w:tr>" + Cell("n") + "</w:tr></w:tbl>";
  const std::string body =
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"FirstColumn\"/>" + look + "</w:tblPr>" +
      "<w:tr><w:tc>" + P("a") + nested + P("a2") + "</w:tc>" + Cell("b") + Cell("c") + "</w:tr>" +
      "<w:tr>" + Cell("d") + Cell("e") + Cell("f") + "</w:tr></w:tbl>" + P("end");
  PartMap parts = DocumentParts(body);
  AddStylesPart(parts, StylesXml(styles));
  const Imported imported = Import(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  ASSERT_EQ(Utf8(imported.StoryText()), "a\nn\na2\nb\nc\nd\ne\nf\nend\n");
  struct RunCase {
    std::size_t position;
    const char* text;
    std::int32_t weight;
    std::int32_t italic;
  };
  const std::vector<RunCase> cases = {
      {1, "a", 700, 1},  {3, "n", 400, 0},  {5, "a2", 700, 1}, {8, "b", 400, 1},
      {10, "c", 400, 1}, {12, "d", 700, 1}, {14, "e", 400, 1}, {16, "f", 400, 1},
      {18, "end", 400, 0},
  };
  for (const RunCase& c : cases) {
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    ASSERT_TRUE(imported.RunAt(c.position, run, format)) << c.text;
    EXPECT_EQ(+format.sWeight, c.weight) << c.text;
    EXPECT_EQ(+format.bItalic, c.italic) << c.text;
  }
}

}  // namespace
}  // namespace importcontent
