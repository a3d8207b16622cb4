// Table widths, grids and cell margins as the table readers store them, and
// the paragraphs of table cells as they reach the story.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "table_probe.h"

namespace importcontent {
namespace {

// The builders here paste strings together without escaping, so a caller passes text that is
// already valid inside XML. They nest by plain calls: Table("", Row(Cell(P("")))) is the smallest
// table used below.
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string Text(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }
// Only the run is hidden here. The paragraph mark stays visible, so P(Hidden("h")) still ends a
// line in the story.
std::string Hidden(const std::string& text) {
  return "<w:r><w:rPr><w:vanish/></w:rPr><w:t>" + text + "</w:t></w:r>";
}
// A paragraph of hidden text whose mark is hidden too.
std::string HiddenP(const std::string& text) {
  // w:vanish under w:pPr applies to the mark and the one inside the run to the text. Both are
  // needed: with just one of them the paragraph would keep visible text or a visible mark and
  // could not be dropped.
  return "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr>" + Hidden(text) + "</w:p>";
}
// No w:tblGrid is written, so a test that needs a grid spells out its own w:tbl.
std::string Table(const std::string& tblPr, const std::string& rows) {
  return "<w:tbl><w:tblPr>" + tblPr + "</w:tblPr>" + rows + "</w:tbl>";
}
std::string Row(const std::string& inner) { return "<w:tr>" + inner + "</w:tr>"; }
std::string Cell(const std::string& inner) { return "<w:tc>" + inner + "</w:tc>"; }

// A page whose text is 9000 twips wide.
const char kPage[] = "<w:sectPr><w:pgSz w:w=\"11880\" w:h=\"15840\"/></w:sectPr>";

// The first table of the body as the model read it.
ProbeTable ReadTable(const std::string& table, const char* ns = kW) {
  // The table comes first so that front() is the one under test, and w:sectPr closes the body. The
  // page is 11880 twips wide and sets no margins; the 9000 twips of text leave 2880 for the
  // default ones.
  TableProbe probe(BuildPackage(DocumentParts(table + P("") + kPage, ns)));
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns one. After a failure the code therefore runs on and must cope with an
  // empty list.
  EXPECT_EQ(probe.Read(), 0);
  EXPECT_FALSE(probe.Tables().empty());
  return probe.Tables().empty() ? ProbeTable{} : probe.Tables().front();
}

// Checks the stored kind and value together with the width in twips worked out from them. Kind 1
// is twips, kind 3 is fiftieths of a percent, and kind 0 stands for no usable width, with value
// and absolute width both 0.
TEST(TableReaders, TableWidthAndItsAbsoluteWidth) {
  struct WidthCase {
    const char* tblW;
    std::int32_t kind;
    std::int32_t value;
    // Needs 64 bits: the largest percentage case gives 3865470565, which is beyond a 32-bit
    // integer.
    std::int64_t absolute;
  };
  // A percentage is taken of the 9000 twips of text: 50% is stored as 50 * 50 = 2500, and 9000 *
  // 2500 / 5000 = 4500. The 2147483647 case gives 3865470564.6 and is rounded up. A unit that does
  // not fit the type, a zero or a negative number ends as kind 0, while a missing type counts as
  // twips.
  const std::vector<WidthCase> cases = {
      {"w:type=\"pct\" w:w=\"5000\"", 3, 5000, 9000},
      {"w:type=\"pct\" w:w=\"50%\"", 3, 2500, 4500},
      {"w:type=\"pct\" w:w=\"1in\"", 0, 0, 0},
      {"w:type=\"pct\" w:w=\"0\"", 0, 0, 0},
      {"w:type=\"pct\" w:w=\"2147483647\"", 3, 2147483647, 3865470565},
      {"w:type=\"dxa\" w:w=\"7000\"", 1, 7000, 7000},
      {"w:type=\"dxa\" w:w=\"0.5in\"", 1, 720, 720},
      {"w:type=\"dxa\" w:w=\"-5\"", 0, 0, 0},
      {"w:w=\"300\"", 1, 300, 300},
      {"w:type=\"auto\" w:w=\"300\"", 0, 0, 0},
      {"w:type=\"nil\" w:w=\"300\"", 0, 0, 0},
      {"w:type=\"wide\" w:w=\"300\"", 0, 0, 0},
  };
  for (const WidthCase& c : cases) {
    const ProbeTable t = ReadTable(
        Table(std::string("<w:tblW ") + c.tblW + "/>", Row(Cell(P(Text("x"))))));
    EXPECT_EQ(t.props.width.kind, c.kind) << c.tblW;
    EXPECT_EQ(t.props.width.value, c.value) << c.tblW;
    EXPECT_EQ(t.props.absoluteWidth, c.absolute) << c.tblW;
  }
}

// Cells and row exceptions use the same kinds as the table width. In fiftieths 25% is 1250 and
// 12.5% is 625; 1cm is 1440 / 2.54 = 566.9 twips, stored as 567.
TEST(TableReaders, CellAndExceptionWidths) {
  const ProbeTable t = ReadTable(Table(
      "", Row("<w:tblPrEx><w:tblW w:type=\"pct\" w:w=\"25%\"/></w:tblPrEx>" +
              Cell("<w:tcPr><w:tcW w:type=\"pct\" w:w=\"12.5%\"/></w:tcPr>" + P("")) +
              Cell("<w:tcPr><w:tcW w:type=\"dxa\" w:w=\"1cm\"/></w:tcPr>" + P("")))));
  ASSERT_EQ(t.rows.size(), 1u);
  // The width inside w:tblPrEx is found on the row's properties.
  EXPECT_EQ(t.rows[0].props.width.kind, 3);
  EXPECT_EQ(t.rows[0].props.width.value, 1250);
  const std::vector<FI_CELLPROPS>& cells = t.rows[0].cells;
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].width.kind, 3);
  EXPECT_EQ(cells[0].width.value, 625);
  EXPECT_EQ(cells[1].width.kind, 1);
  EXPECT_EQ(cells[1].width.value, 567);
}

TEST(TableReaders, GridColumns) {
  const ProbeTable t = ReadTable(
      "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol/><w:gridCol w:w=\"x\"/>"
      "<w:gridCol w:w=\"1in\"/></w:tblGrid>" +
      Row(Cell(P(""))) + "</w:tbl>");
  // A column without a width adds nothing; one that does not parse adds 0.
  std::vector<std::int32_t> declared, widths;
  // Four columns are written but three are stored, so an index into the grid is not the position
  // of the w:gridCol element.
  for (const FI_GRIDCOL& column : t.grid) {
    declared.push_back(column.declared);
    widths.push_back(column.width);
  }
  EXPECT_EQ(declared, (std::vector<std::int32_t>{2000, 0, 1440}));
  EXPECT_EQ(widths, declared);
  // 2000 + 0 + 1440; the column that does not parse stays in the list without widening the table.
  EXPECT_EQ(t.gridWidth, 3440);
}

// Margins are held in the order left, top, right, bottom. They are inherited side by side: a cell
// starts from its row's margins, the row from the table's, and a level replaces just the sides it
// names.
TEST(TableReaders, CellMarginsStartFromTheRow) {
  const std::string tblPr =
      "<w:tblCellMar><w:left w:w=\"100\" w:type=\"dxa\"/><w:top w:w=\"10\" w:type=\"dxa\"/>"
      "<w:right w:w=\"120\" w:type=\"dxa\"/><w:bottom w:w=\"30\" w:type=\"dxa\"/></w:tblCellMar>";
  const std::string onlyTop =
      "<w:tcPr><w:tcMar><w:top w:w=\"40\" w:type=\"dxa\"/></w:tcMar></w:tcPr>";
  const ProbeTable t = ReadTable(Table(
      tblPr,
      Row("<w:tblPrEx><w:tblCellMar><w:left w:w=\"200\" w:type=\"dxa\"/></w:tblCellMar>"
          "</w:tblPrEx>" +
          Cell(onlyTop + P("")) + Cell(P(""))) +
          Row(Cell(onlyTop + P("")) + Cell(P("")))));
  ASSERT_EQ(t.rows.size(), 2u);
  const std::vector<std::vector<std::int32_t>> expected = {
      {200, 40, 120, 30},  // the row exception's start, the cell's own top
      {200, 10, 120, 30},  // the row exception's margins
      {100, 40, 120, 30},  // a row without exception: the table's
      {100, 10, 120, 30},
  };
  // The expected list is flat, two cells to a row: entry 2 is row 1, cell 0. Both sizes are
  // asserted before they are used as bounds.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(t.rows[i / 2].cells.size(), 2u);
    const FI_CELLPROPS& cell = t.rows[i / 2].cells[i % 2];
    EXPECT_EQ(std::vector<std::int32_t>(cell.margins, cell.margins + 4), expected[i])
        << "cell " << i;
  }
  // The exception of the first row must not leak into the table, whose left margin is still 100
  // and not 200.
  EXPECT_EQ(std::vector<std::int32_t>(t.props.margins, t.props.margins + 4),
            (std::vector<std::int32_t>{100, 10, 120, 30}));
}

// The same markup is read under both namespaces. Strict ignores w:left and w:right, so the left
// side keeps 108 and w:end alone sets index 2. Transitional accepts both names for that side, and
// the later element wins: 100, then 60.
TEST(TableReaders, StrictCellMarginsHaveNoLeftOrRight) {
  const std::string tblPr =
      "<w:tblCellMar><w:left w:w=\"100\" w:type=\"dxa\"/><w:right w:w=\"100\" w:type=\"dxa\"/>"
      "<w:end w:w=\"60\" w:type=\"dxa\"/></w:tblCellMar>";
  const ProbeTable strict = ReadTable(Table(tblPr, Row(Cell(P("")))), kStrictW);
  EXPECT_EQ(strict.props.margins[0], 108);  // the default
  EXPECT_EQ(strict.props.margins[2], 60);
  const ProbeTable transitional = ReadTable(Table(tblPr, Row(Cell(P("")))), kW);
  EXPECT_EQ(transitional.props.margins[0], 100);
  EXPECT_EQ(transitional.props.margins[2], 60);  // w:end after w:right
}

// The records come in the order in which the tables open: the outer table, the one nested in it,
// then the second table of the body. Element numbers tie a record to its modelled table.
TEST(TableReaders, TablesFindTheirPreScanRecords) {
  TableProbe probe(BuildPackage(DocumentParts(
      Table("", Row(Cell(P("") + Table("", Row(Cell(P(""))))))) +
      Table("", Row(Cell(P("")))) + P(""))));
  ASSERT_EQ(probe.Read(), 0);
  ASSERT_EQ(probe.TableLevels().size(), 3u);
  EXPECT_EQ(probe.TableLevels()[1].depth, 2);
  EXPECT_EQ(probe.TableLevels()[1].parentElement, probe.TableLevels()[0].tableElement);
  // Each table is modelled with its own record; the records stay.
  for (const FI_TABLELEVEL& level : probe.TableLevels()) {
    const ProbeTable* t = probe.TableAt(level.tableElement);
    ASSERT_NE(t, nullptr) << level.tableElement;
    EXPECT_EQ(t->depth, level.depth);
    EXPECT_EQ(t->parentElement, level.parentElement);
    EXPECT_EQ(t->rows.size(), 1u);
  }
  // With the whole document read, no table may still be open.
  EXPECT_EQ(probe.CurrentTable(), nullptr);
}

// Empty paragraphs whose mark is hidden leave the story, except the last
// paragraph of a table cell.
TEST(TableReaders, HiddenEmptyParagraphsInCells) {
  // In the expected story a kept paragraph contributes its visible text and one line break, so an
  // empty line is a kept paragraph with nothing visible in it.
  struct StoryCase {
    const char* name;
    std::string body;
    std::u16string story;
  };
  // In the second case A gives "A\n", h1 disappears, h2 ends its cell and leaves a bare "\n", then
  // b and C follow: "A\n\nb\nC\n".
  const std::vector<StoryCase> cases = {
      {"outside tables", P(Text("A")) + HiddenP("h") + P(Text("C")), u"A\nC\n"},
      {"last of its cell kept, the one before dropped",
       P(Text("A")) +
           Table("", Row(Cell(HiddenP("h1") + HiddenP("h2")) + Cell(P(Text("b"))))) +
           P(Text("C")),
       u"A\n\nb\nC\n"},
      {"second row",
       Table("", Row(Cell(P(Text("a")))) + Row(Cell(P(Text("b")) + HiddenP("h")))) +
           P(Text("C")),
       u"a\nb\n\nC\n"},
      // The outer cell's paragraph after the nested table goes: the cell
      // ends with the table.
      {"nested cells",
       Table("", Row(Cell(Table("", Row(Cell(HiddenP("i")))) + HiddenP("o")))) + P(Text("C")),
       u"\nC\n"},
      {"hidden paragraph with text kept in part",
       Table("", Row(Cell(P(Hidden("h") + Text("v")) + P(Text("w"))))) + P(Text("C")),
       u"v\nw\nC\n"},
      {"hidden text before a visible mark keeps its paragraph",
       P(Text("A")) + P(Hidden("h")) + Table("", Row(Cell(P(Hidden("h")) + P(Text("w"))))) +
           P(Text("C")),
       u"A\n\n\nw\nC\n"},
  };
  for (const StoryCase& c : cases) {
    const Imported imported = ImportBody(c.body);
    ASSERT_EQ(imported.code, 0) << c.name;
    EXPECT_EQ(Utf8(imported.StoryText()), Utf8(c.story)) << c.name;
  }
}

// A header's tables are matched with its own pre-scan records, not with
// those of the main document that were read before it.
TEST(TableReaders, HiddenEmptyParagraphsInHeaderCells) {
  // The same tables go into the body and the header, but in the body a paragraph stands before
  // them. A lookup in the other part's records would therefore not find matching positions.
  const std::string cells = Table("", Row(Cell(HiddenP("h1") + HiddenP("h2")))) +
                            Table("", Row(Cell(HiddenP("h3"))));
  PartMap parts = DocumentParts(
      P(Text("x")) + cells + P(Text("y")) +
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdA\"/></w:sectPr>");
  // The id must equal the r:id of the w:headerReference above, which is what links the section to
  // this part.
  AddStoryPart(parts, "rIdA", true, cells + P(Text("end")));
  const Imported imported = Import(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  // h1 is dropped while h2 and h3 each end a cell and stay, which gives the two empty lines
  // between x and y.
  EXPECT_EQ(Utf8(imported.StoryText()), "x\n\n\ny\n");
  ASSERT_EQ(imported.layout.sections.size(), 1u);
  const CHostSectionSlot& slot = imported.layout.sections[0].slots[hb::kSlotHeader];
  ASSERT_NE(slot.pStory, nullptr);
  CHostBlockReader reader;
  // The header story is a block of bytes and has to be parsed before its text can be read.
  ASSERT_EQ(reader.TryParse(slot.pStory, slot.pStory + slot.storySize, 0), 0);
  // The text is cut to the character count of the view. Within that count the last paragraph has
  // no line break, unlike the main story above.
  EXPECT_EQ(Utf8(std::u16string(reader.Text().substr(0, reader.View().nChars))), "\n\nend");
}

}  // namespace
}  // namespace importcontent
