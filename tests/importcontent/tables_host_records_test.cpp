// The host records of a story's tables, read back from the imported block:
// the table records and their cells (positions, left edges, widths, format
// indexes) and every byte of the cell formats, for widths of every kind,
// columns before a row, heights and row settings, row placement, nested
// tables, borders by precedence, shading, shared formats and a table in a
// header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "hostdoc/records.h"
#include "support/export_call.h"

namespace importcontent {
namespace {

std::string P(const std::string& text = "") {
  return text.empty() ? "<w:p/>" : "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}
// An empty trPr leaves out the w:trPr element altogether, so the row is read without properties
// rather than with an empty set. Cell does the same for tcPr.
std::string Row(const std::string& inner, const std::string& trPr = "") {
  return "<w:tr>" + (trPr.empty() ? "" : "<w:trPr>" + trPr + "</w:trPr>") + inner + "</w:tr>";
}
std::string Cell(const std::string& tcPr, const std::string& inner) {
  return "<w:tc>" + (tcPr.empty() ? "" : "<w:tcPr>" + tcPr + "</w:tcPr>") + inner + "</w:tc>";
}
std::string Dxa(int w) { return "<w:tcW w:w=\"" + std::to_string(w) + "\" w:type=\"dxa\"/>"; }
std::string Grid(const std::vector<int>& columns) {
  std::string g = "<w:tblGrid>";
  for (int c : columns) g += "<w:gridCol w:w=\"" + std::to_string(c) + "\"/>";
  return g + "</w:tblGrid>";
}
std::string Table(const std::string& tblPr, const std::string& grid, const std::string& rows) {
  return "<w:tbl><w:tblPr>" + tblPr + "</w:tblPr>" + grid + rows + "</w:tbl>";
}
// A section whose text is 9000 twips wide.
const std::string kSection =
    "<w:sectPr><w:pgSz w:w=\"11880\" w:h=\"16840\"/>"
    "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";

struct HostCase {
  const char* name;
  // Ends in kSection, so that widths are worked out against 9000 twips of text.
  std::string body;
  // Records are split by ";". Each gives rows x cells, then per cell its first and last position,
  // left edge + width and format number: in "1x2: 1-2 0+2000 f1 3-4 2000+3000 f1" the letter a
  // sits at 1 and its mark at 2. After "|" come the formats: m margins, b border widths and c
  // their colours (left, top, right, bottom), rf row flags, h height, va vertical alignment, sh
  // shading.
  const char* tables;
};

// The fixtures of every kind of row, with the records their import gives.
std::vector<HostCase> HostCases() {
  // Numbers behind the less obvious records below. Percent: 2500 of 5000 of 9000 is 4500, which
  // 978 + 3522 fill. Columns before: a wBefore of 3000 exceeds the grid's 1000 + 1000, so the
  // second column grows to 2000 and the third starts at 3000 in both rows. Nested: 4000 less
  // margins of 108 + 108 leaves 3784, or 1892 for each of two equal columns. Borders: w:sz is in
  // eighths of a point, so 8 gives 20 twips; the double line of 24 gives 120, twice 60.
  const std::string two = Dxa(2000);
  return {
      {"2x2 dxa table: each row its own record, cells on the grid, one default format",
       Table("", Grid({2000, 3000}),
             Row(Cell(two, P("a")) + Cell(Dxa(3000), P("b"))) +
                 Row(Cell(two, P("c")) + Cell(Dxa(3000), P("d")))) +
           P("after") + kSection,
       "1x2: 1-2 0+2000 f1 3-4 2000+3000 f1; 1x2: 5-6 0+2000 f1 7-8 2000+3000 f1 | f1 m108,0,108,0"},
      {"pct table and cell widths against the 9000-twip text width",
       Table("<w:tblW w:w=\"2500\" w:type=\"pct\"/>", Grid({1000, 1000}),
             Row(Cell("<w:tcW w:w=\"1000\" w:type=\"pct\"/>", P("a")) +
                 Cell("<w:tcW w:w=\"4000\" w:type=\"pct\"/>", P("b")))) +
           P() + kSection,
       "1x2: 1-2 0+978 f1 3-4 978+3522 f1 | f1 m108,0,108,0"},
      {"columns before a row with their width",
       Table("", Grid({1000, 1000, 2000}),
             Row(Cell(Dxa(2000), P("a")), "<w:gridBefore w:val=\"2\"/><w:wBefore w:w=\"3000\" w:type=\"dxa\"/>") +
                 Row(Cell(Dxa(1000), P("b")) + Cell(Dxa(1000), P("c")) + Cell(Dxa(2000), P("d")))) +
           P() + kSection,
       "1x1: 1-2 3000+2000 f1; 1x3: 3-4 0+1000 f1 5-6 1000+2000 f1 7-8 3000+2000 f1 | f1 m108,0,108,0"},
      {"exact and at-least heights, rows that may not split, a header row",
       Table("", Grid({3000}),
             Row(Cell("", P("a")), "<w:trHeight w:val=\"400\" w:hRule=\"exact\"/><w:tblHeader/>") +
                 Row(Cell("", P("b")), "<w:trHeight w:val=\"500\"/><w:cantSplit/>") +
                 Row(Cell("", P("c")), "<w:trHeight w:val=\"600\" w:hRule=\"atLeast\"/>")) +
           P() + kSection,
       "1x1: 1-2 0+3000 f1; 1x1: 3-4 0+3000 f2; 1x1: 5-6 0+3000 f3 | f1 m108,0,108,0 rf8 h400 f2 m108,0,108,0 rf2 h500 f3 m108,0,108,0 h600"},
      {"a centred 6000-twip row in 9000 starts at 1500",
       Table("<w:jc w:val=\"center\"/>", Grid({6000}), Row(Cell(Dxa(6000), P("a")))) + P() + kSection,
       "1x1: 1-2 1500+6000 f1 | f1 m108,0,108,0"},
      {"a nested table fitted into its cell, its record right after its row's",
       Table("", Grid({4000, 4000}),
             Row(Cell(Dxa(4000), Table("", Grid({3000, 3000}),
                                       Row(Cell(Dxa(3000), P("x")) + Cell(Dxa(3000), P("y")))) +
                                     P()) +
                 Cell(Dxa(4000), P("b"))) +
                 Row(Cell(Dxa(4000), P("c")) + Cell(Dxa(4000), P("d")))) +
           P() + kSection,
       "1x2: 1-4 0+4000 f1 5-6 4000+4000 f1; 1x2: 1-2 0+1892 f1 3-4 1892+1892 f1; 1x2: 7-8 0+4000 f1 9-10 4000+4000 f1 | f1 m108,0,108,0"},
      {"borders from the cell, the row exception, the table and its inside lines; none falls back",
       Table("<w:tblBorders><w:top w:val=\"single\" w:sz=\"8\" w:color=\"FF0000\"/>"
             "<w:left w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/>"
             "<w:right w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"12\"/>"
             "<w:insideV w:val=\"single\" w:sz=\"16\" w:color=\"00FF00\"/></w:tblBorders>"
             "<w:tblCellMar><w:left w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"0\" w:type=\"dxa\"/>"
             "</w:tblCellMar>",
             Grid({2000, 2000}),
             Row(Cell("", P("a")) +
                 Cell("<w:tcBorders><w:top w:val=\"double\" w:sz=\"24\" w:color=\"0000FF\"/>"
                      "<w:left w:val=\"none\"/></w:tcBorders>",
                      P("b"))) +
                 "<w:tr><w:tblPrEx><w:tblBorders><w:bottom w:val=\"single\" w:sz=\"2\"/>"
                 "</w:tblBorders></w:tblPrEx>" +
                 Cell("", P("c")) + Cell("", P("d")) + "</w:tr>") +
           P() + kSection,
       "1x2: 1-2 0+2000 f1 3-4 2000+2000 f2; 1x2: 5-6 0+2000 f3 7-8 2000+2000 f4 | f1 b10,20,40,30 c40000000,FF,FF00,40000000 f2 b40,120,10,30 cFF00,FF0000,40000000,40000000 f3 b10,30,40,5 c40000000,40000000,FF00,40000000 f4 b40,30,10,5 cFF00,40000000,40000000,40000000"},
      {"two tables with the same cells share their formats",
       Table("", Grid({2000}), Row(Cell("<w:vAlign w:val=\"center\"/>", P("a")))) + P("between") +
           Table("", Grid({2000, 2000}),
                 Row(Cell("", P("b")) + Cell("<w:vAlign w:val=\"center\"/>", P("c")))) +
           P() + kSection,
       "1x1: 1-2 0+2000 f1; 1x2: 11-12 0+2000 f2 13-14 2000+2000 f1 | f1 m108,0,108,0 va1 f2 m108,0,108,0"},
  };
}

TEST(HostTableRecords, OneTableOfFixtures) {
  for (const HostCase& c : HostCases()) {
    SCOPED_TRACE(c.name);
    const Imported im = ImportBody(c.body);
    ASSERT_EQ(im.code, 0);
    // In the border case the second cell's left side of none yields to the inside line's 40.
    // Colours have red in the low byte: FF0000 becomes FF and 0000FF becomes FF0000, while a side
    // without a colour gives 40000000.
    EXPECT_EQ(im.MainTables(), c.tables);
  }
}

// Exported and imported again, the fixtures give the same host tables and
// cell formats.
TEST(HostTableRecords, ExportAndImportAgainKeepTheRecords) {
  for (const HostCase& c : HostCases()) {
    SCOPED_TRACE(c.name);
    const Imported im = ImportBody(c.body);
    ASSERT_EQ(im.code, 0);
    const qztest::ExportedPackage ex = qztest::ExportHostBlock(im.block);
    ASSERT_EQ(ex.code, 0);
    const Imported again = Import(ex.archive);
    ASSERT_EQ(again.code, 0);
    // Compared with the first import, since the test above already ties that one to c.tables.
    // Comparing the story text as well catches changed words under matching records.
    EXPECT_EQ(again.MainTables(), im.MainTables());
    EXPECT_EQ(again.StoryText(), im.StoryText());
  }
}

// A story cut into blocks: each block keeps the cell formats its own tables
// use, numbered from 1, and drops the others.
TEST(HostTableRecords, EachBlockKeepsOnlyTheFormatsItsTablesUse) {
  std::string filler;
  // 230 paragraphs of 99 letters and a mark make 23,000 characters, which pushes the second table
  // into a later block than the first.
  for (int i = 0; i < 230; ++i) filler += P(std::string(99, 'x'));
  const std::string body =
      Table("", Grid({2000, 2000}),
            Row(Cell("<w:vAlign w:val=\"center\"/>", P("a")) + Cell("<w:vAlign w:val=\"center\"/>", P("b")))) +
      filler +
      Table("", Grid({2000, 2000}),
            Row(Cell("<w:vAlign w:val=\"bottom\"/>", P("c")) + Cell("", P("d")))) +
      P() + kSection;
  const Imported im = ImportBody(body);
  ASSERT_EQ(im.code, 0);
  // Without a cut the test would prove nothing about numbering per block.
  ASSERT_GE(im.layout.blocks.size(), 2u);
  const std::string tables = im.MainTables();
  const std::size_t cut = tables.find(" / ");
  ASSERT_NE(cut, std::string::npos) << tables;
  EXPECT_EQ(tables.substr(0, cut), "1x2: 1-2 0+2000 f1 3-4 2000+2000 f1 | f1 m108,0,108,0 va1");
  // Blocks between them hold no table and no format.
  const std::string second = tables.substr(tables.rfind(" / ") + 3);
  // The blocks with tables are the first and the last, hence the minus 2.
  EXPECT_EQ(Count(tables, "<none>"), im.layout.blocks.size() - 2) << tables;
  // The story uses three formats: centred, bottom and default. The last block must number its two
  // as f1 and f2; an f3 or a va1 would mean that the first block's centred format had come along.
  EXPECT_NE(second.find("| f1 m108,0,108,0 va2 f2 m108,0,108,0"), std::string::npos) << second;
  EXPECT_EQ(second.find("f3"), std::string::npos) << second;
  EXPECT_EQ(second.find("va1"), std::string::npos) << second;
}

// A grid wider than the table's width is scaled down to it; the rounding
// remainder goes to the last column and never makes a width negative.
TEST(HostTableRecords, GridScaledToTheTableWidth) {
  struct ScaleCase {
    int width;
    std::vector<int> grid;
    const char* widths;
  };
  // First case: 4000 * 9000 / 12000 = 3000. With 5000, 5000, 1 the first two round to 4500 and use
  // up the width, so the last gets 0. With a width of 8, 5 * 8 / 15 is 2.67 and rounds to 3 twice;
  // the third column gets the 2 that are left.
  const std::vector<ScaleCase> cases = {
      {9000, {4000, 4000, 4000}, "3000 3000 3000"},
      {9000, {5000, 5000, 1}, "4500 4500 0"},
      {8, {5, 5, 5, 0}, "3 3 2 0"},
      {9000, {1000, 2000}, "1000 2000"},  // narrower: never widened
  };
  for (const ScaleCase& c : cases) {
    std::string cells;
    // One cell per column and no w:tcW, so the widths come from the grid alone.
    for (std::size_t i = 0; i < c.grid.size(); ++i) cells += Cell("", P("a"));
    const Imported im = ImportBody(
        Table("<w:tblW w:w=\"" + std::to_string(c.width) + "\" w:type=\"dxa\"/>", Grid(c.grid), Row(cells)) +
        P() + kSection);
    ASSERT_EQ(im.code, 0);
    CHostBlockReader r;
    ASSERT_EQ(r.TryParse(im.layout.blocks.at(0), im.layout.end, 0), 0);
    ASSERT_EQ(r.Tables(2).size(), 1u);
    std::string widths;
    for (std::size_t i = 0; i < c.grid.size(); ++i) {
      // Cell records start 12 bytes into the table record and lie 18 bytes apart, so the second is
      // at offset 30. These offsets must change along with the record layout.
      const HB_TABLE_CELL cell = hb::LoadRecord<HB_TABLE_CELL>(r.Tables(2)[0].p + 12 + 18 * i);
      widths += (i ? " " : "") + std::to_string(cell.lWidth);
    }
    EXPECT_EQ(widths, c.widths) << c.width;
  }
}

TEST(HostTableRecords, DarkShadingMakesAutomaticTextWhite) {
  const std::string body =
      Table("", Grid({2000, 2000}),
            Row(Cell("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"000080\"/>", P("navy")) +
                Cell("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"808080\"/>", P("grey")))) +
      P() + kSection;
  const Imported im = ImportBody(body);
  ASSERT_EQ(im.code, 0);
  // Shading is stored with red in the low byte, so fill 000080 reads sh800000, while 808080 looks
  // the same either way.
  EXPECT_EQ(im.MainTables(),
            "1x2: 1-5 0+2000 f1 6-10 2000+2000 f2 | f1 m108,0,108,0 sh800000 f2 m108,0,108,0 sh808080");
  HB_CHAR_RUN run;
  HB_CHAR_FORMAT format;
  // Positions 1 and 6 are the first letters of the two cells: navy takes 1 to 4 and its mark 5.
  // Neither run names a colour, so the white has to come from the shading behind it.
  ASSERT_TRUE(im.RunAt(1, run, format));
  EXPECT_EQ(run.crText, 0xFFFFFFu);
  ASSERT_TRUE(im.RunAt(6, run, format));
  // Mid grey is not dark enough, and the text stays automatic.
  EXPECT_EQ(run.crText, hb::kColorAuto);
}

TEST(HostTableRecords, TableInAHeader) {
  // The id in w:headerReference must equal the one passed to AddStoryPart, or the section would
  // not find its header.
  PartMap parts = DocumentParts(P("body") + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/></w:sectPr>");
  AddStoryPart(parts, "rIdH1", true,
               Table("", Grid({1500, 2500}), Row(Cell(Dxa(1500), P("h1")) + Cell(Dxa(2500), P("h2")))) + P());
  const Imported im = Import(BuildPackage(parts));
  ASSERT_EQ(im.code, 0);
  // Positions count from 1 within the header's own story: h1 takes 1 and 2, its mark 3.
  EXPECT_EQ(im.SlotTables(0, hb::kSlotHeader), "1x2: 1-3 0+1500 f1 4-6 1500+2500 f1 | f1 m108,0,108,0");
  EXPECT_EQ(im.MainTables(), "<none>");
  const qztest::ExportedPackage ex = qztest::ExportHostBlock(im.block);
  ASSERT_EQ(ex.code, 0);
  const Imported again = Import(ex.archive);
  ASSERT_EQ(again.code, 0);
  EXPECT_EQ(again.SlotTables(0, hb::kSlotHeader), im.SlotTables(0, hb::kSlotHeader));
}

}  // namespace
}  // namespace importcontent
