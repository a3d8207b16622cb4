// The pre-scan's records: the shape of every table, the last paragraph of
// every cell, and the sections with whether their carrier paragraph has text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "table_probe.h"

namespace importcontent {
namespace {

std::string P(const std::string& inner = "") { return "<w:p>" + inner + "</w:p>"; }
std::string Row(const std::string& inner) { return "<w:tr>" + inner + "</w:tr>"; }
std::string Cell(const std::string& inner) { return "<w:tc>" + inner + "</w:tc>"; }
std::string Table(const std::string& rows) { return "<w:tbl><w:tblPr/>" + rows + "</w:tbl>"; }

struct Scanned {
  std::int32_t code = -1;
  std::vector<FI_TABLELEVEL> levels;
  std::vector<FI_SECTION> sections;
};

Scanned Scan(const std::string& body) {
  TableProbe probe(BuildPackage(DocumentParts(body)));
  Scanned s;
  s.code = probe.Read();
  s.levels = probe.TableLevels();
  s.sections = probe.Sections();
  return s;
}

TEST(PreScan, RowsGroupByCellCount) {
  const Scanned s = Scan(Table(Row(Cell(P()) + Cell(P())) + Row(Cell(P()) + Cell(P())) +
                               Row(Cell(P()) + Cell(P()) + Cell(P()))) +
                         P());
  ASSERT_EQ(s.code, 0);
  ASSERT_EQ(s.levels.size(), 1u);
  const FI_TABLELEVEL& t = s.levels[0];
  ASSERT_EQ(t.rowGroups.size(), 2u);
  EXPECT_EQ(t.rowGroups[0].firstRow, 1);
  EXPECT_EQ(t.rowGroups[0].lastRow, 2);
  EXPECT_EQ(t.rowGroups[0].cells, 2);
  EXPECT_EQ(t.rowGroups[1].firstRow, 3);
  EXPECT_EQ(t.rowGroups[1].lastRow, 3);
  EXPECT_EQ(t.rowGroups[1].cells, 3);
  EXPECT_EQ(t.rows, 3);
  EXPECT_EQ(t.depth, 1);
  EXPECT_EQ(t.parentElement, 0u);
  EXPECT_EQ(t.cellLastParagraphs.size(), 7u);
}

TEST(PreScan, NestedTablesAndTheLastParagraphOfEachCell) {
  // Elements: document 1, body 2, tbl 3, tblPr 4, tr 5, tc 6, p 7, tbl 8,
  // tblPr 9, tr 10, tc 11, p 12, tc 13 (no paragraph), tr 14, tc 15, p 16,
  // p 17.
  const Scanned s = Scan(Table(Row(Cell(P() + Table(Row(Cell(P())))) + Cell("")) +
                               Row(Cell(P()))) +
                         P());
  ASSERT_EQ(s.code, 0);
  ASSERT_EQ(s.levels.size(), 2u);
  const FI_TABLELEVEL& outer = s.levels[0];
  const FI_TABLELEVEL& inner = s.levels[1];
  EXPECT_EQ(outer.tableElement, 3u);
  EXPECT_EQ(inner.tableElement, 8u);
  EXPECT_EQ(inner.depth, 2);
  EXPECT_EQ(inner.parentElement, 3u);
  // After the inner table the outer one counts its rows again.
  EXPECT_EQ(outer.rows, 2);
  ASSERT_EQ(outer.rowGroups.size(), 2u);
  EXPECT_EQ(outer.rowGroups[0].cells, 2);
  EXPECT_EQ(outer.rowGroups[1].cells, 1);
  // A cell ending in a table ends with that table's last paragraph; a cell
  // without paragraphs repeats the paragraph before it.
  EXPECT_EQ(outer.cellLastParagraphs, (std::vector<std::uint32_t>{12, 12, 16}));
  EXPECT_EQ(inner.cellLastParagraphs, (std::vector<std::uint32_t>{12}));
}

TEST(PreScan, SectionsAndTheirCarrierText) {
  const std::string sect = "<w:pPr><w:sectPr/></w:pPr>";
  struct CarrierCase {
    const char* name;
    std::string paragraph;
    bool text;
  };
  const std::vector<CarrierCase> cases = {
      {"no runs", P(sect), false},
      {"text", P(sect + "<w:r><w:t>x</w:t></w:r>"), true},
      {"a single tab", P(sect + "<w:r><w:tab/></w:r>"), true},
      {"a soft hyphen", P(sect + "<w:r><w:softHyphen/></w:r>"), true},
      {"only a drawing", P(sect + "<w:r><w:drawing/></w:r>"), false},
      {"an empty text element", P(sect + "<w:r><w:t></w:t></w:r>"), false},
      {"text in a content control among the runs",
       P(sect + "<w:sdt><w:sdtPr/><w:sdtContent><w:r><w:t>x</w:t></w:r></w:sdtContent></w:sdt>"),
       true},
      {"text in a control's properties",
       P(sect + "<w:sdt><w:sdtPr><w:r><w:t>x</w:t></w:r></w:sdtPr><w:sdtContent/></w:sdt>"), false},
  };
  for (const CarrierCase& c : cases) {
    const Scanned s = Scan(P("<w:r><w:t>a</w:t></w:r>") + c.paragraph + P() + "<w:sectPr/>");
    ASSERT_EQ(s.code, 0) << c.name;
    ASSERT_EQ(s.sections.size(), 2u) << c.name;
    EXPECT_EQ((s.sections[0].flags & 0x10) != 0, c.text) << c.name;
    EXPECT_EQ(s.sections[0].carrier, 6u) << c.name;  // document, body, p, r, t, then this p
    EXPECT_EQ(s.sections[1].flags & 0x10, 0u) << c.name;
  }
}

TEST(PreScan, NoSectionFromAParagraphInATableCell) {
  const Scanned s =
      Scan(Table(Row(Cell(P("<w:pPr><w:sectPr><w:pgSz w:w=\"5000\"/></w:sectPr></w:pPr>")))) + P() +
           "<w:sectPr/>");
  ASSERT_EQ(s.code, 0);
  ASSERT_EQ(s.sections.size(), 1u);
  EXPECT_EQ(s.sections[0].pageWidth, 12240);
}

}  // namespace
}  // namespace importcontent
