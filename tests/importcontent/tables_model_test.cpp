// The table model as the content pass builds it: the table-style conditions
// and band position of every cell under the table looks and band sizes, cell
// positions against the story, row heights and band sizes, nested tables,
// tables inside content controls, custom XML and alternative content, and
// the tables the model refuses, whose text stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "table_probe.h"

namespace importcontent {
namespace {

std::string P(const std::string& text = "") {
  return text.empty() ? "<w:p/>" : "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}
std::string Row(const std::string& inner) { return "<w:tr>" + inner + "</w:tr>"; }
std::string Cell(const std::string& inner) { return "<w:tc>" + inner + "</w:tc>"; }
std::string Table(const std::string& tblPr, const std::string& rows) {
  return "<w:tbl><w:tblPr>" + tblPr + "</w:tblPr>" + rows + "</w:tbl>";
}
// A table of rows × columns cells, each holding one paragraph "rRcC".
std::string Grid(int rows, int columns, const std::string& tblPr) {
  std::string body;
  for (int r = 0; r < rows; ++r) {
    std::string cells;
    for (int c = 0; c < columns; ++c) cells += Cell(P("r" + std::to_string(r) + "c" + std::to_string(c)));
    body += Row(cells);
  }
  return Table(tblPr, body);
}
std::u16string U(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct Look {
  const char* name;
  const char* element;  // w:tblLook, or nothing for the default
  std::uint32_t bits;
};

// What the conditions of a cell are, counted the way a reader of the table
// sees them: the header and total rows and the first and last columns that
// the look names stand apart, the rows between them are banded by the row
// band size counting from the first of them, the cells by the column band
// size likewise; the corners belong to both their row and their column.
struct Expected {
  std::uint32_t row = 0;
  std::uint32_t cell = 0;
  std::uint32_t position = 0;  // place in its vertical band, 0 when unbanded
};
Expected ConditionsOf(std::uint32_t look, std::uint32_t bandSize, int r, int c, int rows,
                      int columns) {
  Expected e;
  const bool header = (look & 0x20) && r == 0;
  const bool total = (look & 0x40) && r == rows - 1;
  if (header) e.row |= 0x800;
  if (total) e.row |= 0x400;
  if (!(look & 0x200) && bandSize != 0 && !header && !total) {
    const std::uint32_t k = static_cast<std::uint32_t>(r) - ((look & 0x20) ? 1 : 0);
    e.row |= (k / bandSize) % 2 == 0 ? 0x20 : 0x10;
  }
  e.cell = e.row;
  const bool first = (look & 0x80) && c == 0;
  const bool last = (look & 0x100) && c == columns - 1;
  if (first) e.cell |= 0x200 | (header ? 0x4 : 0) | (total ? 0x1 : 0);
  if (last) e.cell |= 0x100 | (header ? 0x8 : 0) | (total ? 0x2 : 0);
  if (!(look & 0x400) && bandSize != 0 && !first && !last) {
    const std::uint32_t k = static_cast<std::uint32_t>(c) - ((look & 0x80) ? 1 : 0);
    e.cell |= (k / bandSize) % 2 == 0 ? 0x80 : 0x40;
    e.position = k % bandSize + 1;
  }
  return e;
}

TEST(TableModel, ConditionsAndBandsOfEveryCell) {
  const std::vector<Look> looks = {
      {"absent (first row, first column, no vertical bands)", "", 0x04A0},
      {"nothing", "<w:tblLook w:val=\"0000\"/>", 0},
      {"first and last row and column",
       "<w:tblLook w:firstRow=\"1\" w:lastRow=\"1\" w:firstColumn=\"1\" w:lastColumn=\"1\" "
       "w:noHBand=\"0\" w:noVBand=\"0\"/>",
       0x1E0},
      {"no horizontal bands", "<w:tblLook w:firstRow=\"0\" w:firstColumn=\"0\" w:noHBand=\"1\"/>",
       0x200},
      {"no vertical bands", "<w:tblLook w:lastRow=\"true\" w:noVBand=\"on\"/>", 0x440},
      {"hexadecimal", "<w:tblLook w:val=\"0160\" w:firstRow=\"0\"/>", 0x160},
  };
  constexpr int kRows = 4;
  constexpr int kColumns = 4;
  for (const Look& look : looks) {
    for (const std::uint32_t size : {1u, 2u}) {
      const std::string bands = "<w:tblStyleRowBandSize w:val=\"" + std::to_string(size) +
                                "\"/><w:tblStyleColBandSize w:val=\"" + std::to_string(size) +
                                "\"/>";
      TableProbe probe(BuildPackage(DocumentParts(Grid(kRows, kColumns, look.element + bands) + P())));
      ASSERT_EQ(probe.Read(), 0) << look.name;
      ASSERT_EQ(probe.Tables().size(), 1u) << look.name;
      const ProbeTable& t = probe.Tables()[0];
      EXPECT_EQ(t.props.look, look.bits) << look.name;
      ASSERT_EQ(t.rows.size(), static_cast<std::size_t>(kRows)) << look.name;
      for (int r = 0; r < kRows; ++r) {
        const ProbeRow& row = t.rows[static_cast<std::size_t>(r)];
        ASSERT_EQ(row.cells.size(), static_cast<std::size_t>(kColumns)) << look.name;
        const std::string where = std::string(look.name) + ", band size " + std::to_string(size) +
                                  ", row " + std::to_string(r);
        EXPECT_EQ(row.props.conditions, ConditionsOf(look.bits, size, r, 0, kRows, kColumns).row)
            << where;
        EXPECT_EQ(row.row.flags & 0xC00u, (r == 0 ? 0x400u : 0u) | (r == kRows - 1 ? 0x800u : 0u))
            << where;
        for (int c = 0; c < kColumns; ++c) {
          const Expected e = ConditionsOf(look.bits, size, r, c, kRows, kColumns);
          const FI_CELLPROPS& cell = row.cells[static_cast<std::size_t>(c)];
          EXPECT_EQ(cell.conditions, e.cell) << where << " cell " << c;
          EXPECT_EQ(cell.bandPosition, e.position) << where << " cell " << c;
          EXPECT_EQ(row.row.cells[static_cast<std::size_t>(c)].flags & 0x30u,
                    (c == 0 ? 0x10u : 0u) | (c == kColumns - 1 ? 0x20u : 0u))
              << where << " cell " << c;
        }
      }
    }
  }
}

TEST(TableModel, HeaderRowBandsRestartAfterIt) {
  // With a header row and row bands of one, the second row is band 1 and the
  // third band 2; without bands no row is banded.
  TableProbe probe(BuildPackage(DocumentParts(
      Grid(3, 1, "<w:tblLook w:firstRow=\"1\"/><w:tblStyleRowBandSize w:val=\"1\"/>") +
      Grid(3, 1, "<w:tblLook w:firstRow=\"1\"/>") + P())));
  ASSERT_EQ(probe.Read(), 0);
  ASSERT_EQ(probe.Tables().size(), 2u);
  const ProbeTable& banded = probe.Tables()[0];
  EXPECT_EQ(banded.rows[0].props.conditions, 0x800u);
  EXPECT_EQ(banded.rows[1].props.conditions, 0x20u);
  EXPECT_EQ(banded.rows[2].props.conditions, 0x10u);
  const ProbeTable& plain = probe.Tables()[1];
  EXPECT_EQ(plain.rows[1].props.conditions, 0u);
  EXPECT_EQ(plain.rows[2].props.conditions, 0u);
}

TEST(TableModel, RowExceptionWithoutHorizontalBandsUnbandsItsRow) {
  TableProbe probe(BuildPackage(DocumentParts(
      Table("<w:tblLook w:val=\"0000\"/><w:tblStyleRowBandSize w:val=\"1\"/>",
            Row(Cell(P("a"))) +
                Row("<w:tblPrEx><w:tblLook w:noHBand=\"1\"/></w:tblPrEx>" + Cell(P("b"))) +
                Row(Cell(P("c")))) +
      P())));
  ASSERT_EQ(probe.Read(), 0);
  const ProbeTable& t = probe.Tables().at(0);
  EXPECT_EQ(t.rows[0].cells[0].conditions, 0x20u);
  EXPECT_EQ(t.rows[1].cells[0].conditions, 0u);
  // The next row has the band after the one the unbanded row would have had.
  EXPECT_EQ(t.rows[2].cells[0].conditions, 0x10u);
}

TEST(TableModel, CellPositionsAgainstTheStory) {
  TableProbe probe(BuildPackage(DocumentParts(P("before") + Grid(2, 3, "") + P("after"))));
  ASSERT_EQ(probe.Read(), 0);
  const ProbeTable& t = probe.Tables().at(0);
  // The table starts after "before\n" (7 characters) and ends with the mark
  // of its last cell.
  EXPECT_EQ(t.start, 8u);
  EXPECT_EQ(t.end, 7u + 6u * 5u);
  DWORD next = t.start;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      const FI_CELL& cell = t.rows[r].row.cells.at(c);
      EXPECT_EQ(cell.start, next) << r << "," << c;
      EXPECT_EQ(t.rows[r].texts.at(c), U("r" + std::to_string(r) + "c" + std::to_string(c) + "\n"));
      next = cell.end + 1;
    }
  }
  EXPECT_EQ(next, t.end + 1);
}

TEST(TableModel, RowHeights) {
  struct HeightCase {
    const char* trPr;
    std::int32_t height;
  };
  const std::vector<HeightCase> cases = {
      {"<w:trHeight w:hRule=\"exact\" w:val=\"400\"/>", -400},
      {"<w:trHeight w:val=\"400\"/>", 400},
      {"<w:trHeight w:hRule=\"atLeast\" w:val=\"0.5in\"/>", 720},
      {"<w:trHeight w:hRule=\"auto\" w:val=\"500\"/>", 0},
      {"<w:trHeight w:hRule=\"sometimes\" w:val=\"500\"/>", 0},
      {"<w:trHeight w:hRule=\"exact\" w:val=\"-5\"/>", 0},
      {"<w:trHeight w:hRule=\"exact\" w:val=\"99999999999\"/>", 0},
      {"", 0},
  };
  std::string rows;
  for (const HeightCase& c : cases) rows += Row(std::string("<w:trPr>") + c.trPr + "</w:trPr>" + Cell(P("x")));
  TableProbe probe(BuildPackage(DocumentParts(Table("", rows) + P())));
  ASSERT_EQ(probe.Read(), 0);
  const ProbeTable& t = probe.Tables().at(0);
  ASSERT_EQ(t.rows.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(t.rows[i].props.height, cases[i].height) << cases[i].trPr;
  }
}

TEST(TableModel, BandSizesAreKeptWithinThree) {
  struct BandCase {
    const char* value;
    std::uint32_t size;
  };
  for (const BandCase& c : std::vector<BandCase>{{"7", 3}, {"3", 3}, {"0", 0}, {"-2", 0},
                                                 {"x", 1}, {"2147483648", 1}}) {
    const std::string tblPr = std::string("<w:tblStyleRowBandSize w:val=\"") + c.value +
                              "\"/><w:tblStyleColBandSize w:val=\"" + c.value + "\"/>";
    TableProbe probe(BuildPackage(DocumentParts(Grid(1, 1, tblPr) + P())));
    ASSERT_EQ(probe.Read(), 0) << c.value;
    EXPECT_EQ(probe.Tables().at(0).props.rowBandSize, c.size) << c.value;
    EXPECT_EQ(probe.Tables().at(0).props.colBandSize, c.size) << c.value;
  }
}

TEST(TableModel, NestedTableEndsItsCell) {
  const std::string inner = Grid(2, 2, "");
  // The nested table is the last block of row 2, cell 3, followed by the
  // empty paragraph the format requires after it; a second nested table
  // stands before a paragraph of text, which stays.
  const std::string outer = Table(
      "", Row(Cell(P("a")) + Cell(P("b")) + Cell(P("c"))) +
              Row(Cell(P("d")) + Cell(P("e")) + Cell(inner + P())) +
              Row(Cell(Grid(1, 1, "") + P("tail")) + Cell(P("g")) + Cell(P("h"))));
  TableProbe probe(BuildPackage(DocumentParts(outer + P("after"))));
  ASSERT_EQ(probe.Read(), 0);
  ASSERT_EQ(probe.Tables().size(), 3u);
  ASSERT_EQ(probe.TableLevels().size(), 3u);
  const ProbeTable& t = *probe.TableAt(probe.TableLevels()[0].tableElement);
  const ProbeTable& nested = *probe.TableAt(probe.TableLevels()[1].tableElement);
  const ProbeTable& second = *probe.TableAt(probe.TableLevels()[2].tableElement);
  EXPECT_EQ(nested.depth, 2);
  EXPECT_EQ(nested.parentElement, t.element);
  EXPECT_EQ(nested.parentRow, 1u);
  EXPECT_EQ(nested.parentCell, 2u);
  EXPECT_EQ(second.parentRow, 2u);
  EXPECT_EQ(second.parentCell, 0u);
  // The enclosing cell ends where the nested table ends: its text is the
  // nested table's cells.
  const FI_CELL& holder = t.rows.at(1).row.cells.at(2);
  EXPECT_EQ(holder.end, nested.end);
  EXPECT_EQ(holder.start, nested.start);
  EXPECT_EQ(t.rows[1].texts[2], u"r0c0\nr0c1\nr1c0\nr1c1\n");
  EXPECT_EQ(t.rows[2].texts[0], u"r0c0\ntail\n");
  EXPECT_EQ(holder.flags & 0x40u, 0x40u);
  EXPECT_EQ(t.rows[1].row.flags & 0x40u, 0x40u);
  EXPECT_EQ(t.rows[0].row.flags & 0x40u, 0u);
  EXPECT_EQ(t.flags & 0x40u, 0x40u);
  // Where the enclosing cell begins, as the bookmark reader will ask.
  const FI_TABLE_POSITION& where = nested.parentPosition;
  EXPECT_EQ(where.depth, 1);
  EXPECT_EQ(where.element, t.element);
  EXPECT_EQ(where.row, 2u);
  EXPECT_EQ(where.cell, 3u);
  EXPECT_EQ(where.parentRow, 0u);
  EXPECT_EQ(where.flags, FI_TABLE_POSITION::kInRow | FI_TABLE_POSITION::kInCell |
                             FI_TABLE_POSITION::kCellStart);
  EXPECT_EQ(second.parentPosition.flags, 0xFu);  // the first cell starts its row
  EXPECT_EQ(Utf8(probe.TextSeen()), "a\nb\nc\nd\ne\nr0c0\nr0c1\nr1c0\nr1c1\nr0c0\ntail\ng\nh\n");
}

TEST(TableModel, TablesInsideWrappersMatchTheirPreScanRecords) {
  const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
  const std::string body =
      "<w:sdt><w:sdtPr/><w:sdtContent>" + Grid(1, 1, "") + "</w:sdtContent></w:sdt>" +
      "<w:customXml w:element=\"b\"><w:customXmlPr/>" + Grid(1, 2, "") + "</w:customXml>" +
      Table("", "<w:customXml w:element=\"r\">" + Row(Cell(P("cx"))) + "</w:customXml>" +
                    "<w:sdt><w:sdtContent>" + Row(Cell(P("sd"))) + "</w:sdtContent></w:sdt>") +
      Table("", Row("<w:customXml w:element=\"c\">" + Cell(P("c1")) + "</w:customXml>" +
                    "<w:sdt><w:sdtContent>" + Cell(P("c2")) + "</w:sdtContent></w:sdt>")) +
      "<mc:AlternateContent xmlns:mc=\"" + mc + "\"><mc:Choice Requires=\"w14\">" +
      Grid(2, 2, "") + "</mc:Choice><mc:Fallback>" + Grid(1, 3, "") +
      "</mc:Fallback></mc:AlternateContent>" + Grid(1, 1, "") + P("end");
  TableProbe probe(BuildPackage(DocumentParts(body)));
  ASSERT_EQ(probe.Read(), 0);
  // The choice's table is read by neither pass; every other one is modelled
  // with its own record.
  ASSERT_EQ(probe.TableLevels().size(), 6u);
  ASSERT_EQ(probe.Tables().size(), 6u);
  const std::vector<std::vector<std::size_t>> shapes = {{1}, {2}, {1, 1}, {2}, {3}, {1}};
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const ProbeTable* t = probe.TableAt(probe.TableLevels()[i].tableElement);
    ASSERT_NE(t, nullptr) << i;
    ASSERT_EQ(t->rows.size(), shapes[i].size()) << i;
    for (std::size_t r = 0; r < shapes[i].size(); ++r) {
      EXPECT_EQ(t->rows[r].row.cells.size(), shapes[i][r]) << i << "," << r;
      EXPECT_EQ(t->rows[r].row.cells.back().flags & 0x20u, 0x20u) << i << "," << r;
    }
  }
  EXPECT_EQ(probe.TableAt(probe.TableLevels()[2].tableElement)->rows[1].texts[0], u"sd\n");
  EXPECT_EQ(probe.TableAt(probe.TableLevels()[3].tableElement)->rows[0].texts[1], u"c2\n");
}

// A row whose cells the pre-scan counted otherwise still has its last cell.
TEST(TableModel, RowEndFlagsTheLastCell) {
  for (const std::int32_t counted : {99, 1}) {
    TableProbe probe(BuildPackage(DocumentParts(Grid(2, 3, "") + P())));
    probe.betweenPasses = [counted](std::vector<FI_TABLELEVEL>& levels) {
      levels.at(0).rowGroups.at(0).cells = counted;
    };
    ASSERT_EQ(probe.Read(), 0);
    const ProbeTable& t = probe.Tables().at(0);
    for (const ProbeRow& row : t.rows) {
      ASSERT_EQ(row.row.cells.size(), 3u);
      EXPECT_EQ(row.row.cells[2].flags & 0x20u, 0x20u) << counted;
      EXPECT_EQ(row.row.cells[1].flags & 0x20u, 0u) << counted;
    }
  }
}

// Tables the model refuses keep their text; their properties reach no
// modelled table.
TEST(TableModel, RefusedTablesKeepTheirText) {
  struct RefusedCase {
    const char* name;
    std::string body;
    std::u16string story;
  };
  const std::string emptyRow = "<w:tr><w:trPr><w:cantSplit/></w:trPr></w:tr>";
  const std::string refused = Table("<w:jc w:val=\"right\"/>",
                                    Row(Cell("<w:tcPr><w:gridSpan w:val=\"5\"/></w:tcPr>" +
                                             P("in"))) +
                                        emptyRow);
  const std::vector<RefusedCase> cases = {
      {"no rows", P("a") + "<w:tbl><w:tblPr/><w:tblGrid/></w:tbl>" + P("b"), u"a\nb\n"},
      {"a row without cells", P("a") + Table("", Row(Cell(P("x"))) + emptyRow + Row(Cell(P("y")))) +
                                  P("b"),
       u"a\nx\ny\nb\n"},
      {"only rows without cells", Table("", emptyRow + "<w:tr/>") + P("b"), u"b\n"},
      {"refused inside a modelled cell", Table("", Row(Cell(refused + P("out")))) + P("b"),
       u"in\nout\nb\n"},
      {"modelled inside a refused cell",
       Table("", Row(Cell(Table("", Row(Cell(P("deep")))) + P())) + emptyRow) + P("b"),
       u"deep\n\nb\n"},
  };
  for (const RefusedCase& c : cases) {
    const Imported imported = ImportBody(c.body);
    ASSERT_EQ(imported.code, 0) << c.name;
    EXPECT_EQ(Utf8(imported.StoryText()), Utf8(c.story)) << c.name;
  }
  // The modelled table around a refused one keeps its own properties.
  TableProbe probe(BuildPackage(DocumentParts(Table("", Row(Cell(refused + P("out")))) + P())));
  ASSERT_EQ(probe.Read(), 0);
  ASSERT_EQ(probe.Tables().size(), 1u);
  const ProbeTable& t = probe.Tables()[0];
  EXPECT_EQ(t.props.jc, 4u);
  EXPECT_EQ(t.rows.at(0).cells.at(0).gridSpan, 1);
  EXPECT_EQ(t.rows[0].props.cantSplit, 0);
  EXPECT_EQ(t.rows[0].texts[0], u"in\nout\n");
}

TEST(TableModel, TableThePreScanDidNotSeeIsReadAsParagraphs) {
  TableProbe probe(BuildPackage(DocumentParts(P("a") + Grid(2, 2, "") + P("b"))));
  probe.betweenPasses = [](std::vector<FI_TABLELEVEL>& levels) { levels.clear(); };
  ASSERT_EQ(probe.Read(), 0);
  EXPECT_TRUE(probe.Tables().empty());
  const Imported imported = ImportBody(P("a") + Grid(2, 2, "") + P("b"));
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(Utf8(imported.StoryText()), "a\nr0c0\nr0c1\nr1c0\nr1c1\nb\n");
}

// A w:sectPr in a paragraph of any table cell, modelled or not, ends no
// section, as the pre-scan reads it.
TEST(TableModel, SectionsInRefusedTablesEndNothing) {
  const std::string sectPr = "<w:pPr><w:sectPr><w:pgSz w:w=\"5000\" w:h=\"6000\"/></w:sectPr></w:pPr>";
  const Imported imported = ImportBody(
      P("a") + Table("", Row(Cell("<w:p>" + sectPr + "<w:r><w:t>x</w:t></w:r></w:p>")) + "<w:tr/>") +
      P("b") + "<w:sectPr/>");
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(Utf8(imported.StoryText()), "a\nx\nb\n");
  EXPECT_EQ(imported.layout.sections.size(), 1u);
}

}  // namespace
}  // namespace importcontent
