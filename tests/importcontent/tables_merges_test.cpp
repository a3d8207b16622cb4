// Merged cells through the public import: the host records of horizontal
// and vertical merges byte by byte (merge marks, emptied continuations,
// fillers, joined rows as one record, borders handed on), and random tables
// of spans and merges whose records always hold rows x cells cells and
// whose cell texts each arrive once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "hostdoc/records.h"

namespace importcontent {
namespace {

// Text goes into the XML unescaped, so callers pass only characters that need no escaping. Empty
// text gives a paragraph without a run, which still leaves a paragraph for a cell to end with.
std::string P(const std::string& text = "") {
  return text.empty() ? "<w:p/>" : "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}
std::string Row(const std::string& inner) { return "<w:tr>" + inner + "</w:tr>"; }
// With empty tcPr the w:tcPr element is left out altogether, so plain cells carry no properties at
// all.
std::string Cell(const std::string& tcPr, const std::string& inner) {
  return "<w:tc>" + (tcPr.empty() ? "" : "<w:tcPr>" + tcPr + "</w:tcPr>") + inner + "</w:tc>";
}
// One w:gridCol per entry, with widths in twentieths of a point. The expected cell edges in the
// cases are sums of these: columns 2000, 2000, 2000 put the third cell at 4000+2000.
std::string Grid(const std::vector<int>& columns) {
  std::string g = "<w:tblGrid>";
  for (int c : columns) g += "<w:gridCol w:w=\"" + std::to_string(c) + "\"/>";
  return g + "</w:tblGrid>";
}
// The grid must already be wrapped by Grid() and the rows by Row(). The tblPr argument is last
// because just one case needs table-wide borders and margins.
std::string Table(const std::string& grid, const std::string& rows, const std::string& tblPr = "") {
  return "<w:tbl><w:tblPr>" + tblPr + "</w:tblPr>" + grid + rows + "</w:tbl>";
}
// Sideways the page leaves 11880 - 2 * 1440 = 9000 for text, wider than the fixed tables of the
// cases, the widest of which is 6000. It belongs at the end of the body.
const std::string kSection =
    "<w:sectPr><w:pgSz w:w=\"11880\" w:h=\"16840\"/>"
    "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
const std::string kRestartV = "<w:vMerge w:val=\"restart\"/>";
// A vMerge without a value means continue. The horizontal mark below spells the value out.
const std::string kContinueV = "<w:vMerge/>";
const std::string kRestartH = "<w:hMerge w:val=\"restart\"/>";
const std::string kContinueH = "<w:hMerge w:val=\"continue\"/>";
std::string Span(int n) { return "<w:gridSpan w:val=\"" + std::to_string(n) + "\"/>"; }
// The width is in eighths of a point, while the record shows twentieths: Bottom(8) is one point
// and appears as the 20 in "b0,0,0,20".
std::string Bottom(int eighths) {
  return "<w:tcBorders><w:bottom w:val=\"single\" w:sz=\"" + std::to_string(eighths) +
         "\" w:color=\"FF0000\"/></w:tcBorders>";
}

// One document body with the table records and story text expected from it.
struct MergeCase {
  const char* name;
  std::string body;
  // Records are separated by semicolons, each as rows x cells followed by its cells: first-last
  // text position, left+width, format number and, if set, the merge mark m. Positions count from 1
  // and include the paragraph mark, so "a" is 1-2, and an emptied cell ends one before it starts,
  // as in 3-2. Mark 4 starts a horizontal merge, 1 is a cell merged into the one before it, 2 a
  // cell merged into the one above. After the bar come the distinct formats that the f numbers
  // refer to.
  const char* tables;
  const char16_t* text;  // the story's text, null when not checked
};

// Removing a continuation's text must shift everything after it. In the nested table case "bbbb"
// and its mark would take positions 3 to 7 and put "x" at 8; with them gone, "x" is 3-4 in both
// the nested cell and the cell around it, and "d" follows at 5-6.
TEST(TableMerges, HostRecordsOfMerges) {
  const std::vector<int> three = {2000, 2000, 2000};
  // In the first filler case the upper row has two cells before the merged one and the lower row a
  // single cell 4000 wide. That cell is split into 2108 + 1892 = 4000, the second part being an
  // empty cell marked 1. Both rows then have three cells, and the merged cell is the third in each
  // at 4000+2000.
  const std::vector<MergeCase> cases = {
      {"hMerge restart and continue: the continuation merged away without its text, the width added",
       Table(Grid(three), Row(Cell(kRestartH, P("a")) + Cell(kContinueH, P("b")) + Cell("", P("c")))) + P() +
           kSection,
       "1x3: 1-2 0+4000 f1 m4 3-2 2000+2000 f1 m1 3-4 4000+2000 f1 | f1 m108,0,108,0", u"a\nc\n"},
      {"the text of an hMerge continuation goes before a nested table below it, whose cells move with "
       "it",
       Table(Grid({2000, 2000}),
             Row(Cell(kRestartH, P("a")) + Cell(kContinueH, P("bbbb"))) +
                 Row(Cell("", Table(Grid({1000}), Row(Cell("", P("x")))) + P()) + Cell("", P("d")))) +
           P() + kSection,
       "1x2: 1-2 0+4000 f1 m4 3-2 2000+2000 f1 m1; 1x2: 3-4 0+2000 f1 5-6 2000+2000 f1; 1x1: 3-4 0+1000 f1 | f1 "
       "m108,0,108,0",
       u"a\nx\nd\n"},
      {"an hMerge start in the last cell is dropped",
       Table(Grid({2000, 2000}), Row(Cell("", P("a")) + Cell(kRestartH, P("b")))) + P() + kSection,
       "1x2: 1-2 0+2000 f1 3-4 2000+2000 f1 | f1 m108,0,108,0", nullptr},
      {"an hMerge continue without a start stays an ordinary cell",
       Table(Grid({2000, 2000}), Row(Cell("", P("a")) + Cell(kContinueH, P("b")))) + P() + kSection,
       "1x2: 1-2 0+2000 f1 3-4 2000+2000 f1 | f1 m108,0,108,0", nullptr},
      {"vMerge over two rows with equal edges: one record, the lower cell 0x2 without text, its bottom "
       "side handed up",
       Table(Grid({2000, 2000}), Row(Cell(kRestartV, P("a")) + Cell("", P("b"))) +
                                     Row(Cell(kContinueV + Bottom(8), P("c")) + Cell("", P("d")))) +
           P() + kSection,
       "2x2: 1-2 0+2000 f1 3-4 2000+2000 f2 5-4 0+2000 f1 m2 5-6 2000+2000 f2 | f1 b0,0,0,20 "
       "c40000000,40000000,40000000,FF m108,0,108,0 f2 m108,0,108,0",
       u"a\nb\nd\n"},
      {"vMerge continue in the first row is dropped",
       Table(Grid({2000}), Row(Cell(kContinueV, P("a"))) + Row(Cell("", P("b")))) + P() + kSection,
       "1x1: 1-2 0+2000 f1; 1x1: 3-4 0+2000 f1 | f1 m108,0,108,0", nullptr},
      {"a chain over three rows",
       Table(Grid({2000, 2000}), Row(Cell(kRestartV, P("a")) + Cell("", P("b"))) +
                                     Row(Cell(kContinueV, P("c")) + Cell("", P("d"))) +
                                     Row(Cell(kContinueV, P("e")) + Cell("", P("f")))) +
           P() + kSection,
       "3x2: 1-2 0+2000 f1 3-4 2000+2000 f1 5-4 0+2000 f1 m2 5-6 2000+2000 f1 7-6 0+2000 f1 m2 7-8 "
       "2000+2000 f1 | f1 m108,0,108,0",
       u"a\nb\nd\nf\n"},
      {"three rows of which the second joins the first: records of two rows and of one",
       Table(Grid({2000, 2000}), Row(Cell(kRestartV, P("a")) + Cell("", P("b"))) +
                                     Row(Cell(kContinueV, P("c")) + Cell("", P("d"))) +
                                     Row(Cell("", P("e")) + Cell("", P("f")))) +
           P() + kSection,
       "2x2: 1-2 0+2000 f1 3-4 2000+2000 f1 5-4 0+2000 f1 m2 5-6 2000+2000 f1; 1x2: 7-8 0+2000 f1 9-10 "
       "2000+2000 f1 | f1 m108,0,108,0",
       nullptr},
      {"unequal edges: the row with fewer cells before the block is padded by a filler split off the "
       "cell before it",
       Table(Grid(three), Row(Cell("", P("x")) + Cell("", P("y")) + Cell(kRestartV, P("m"))) +
                              Row(Cell(Span(2), P("z")) + Cell(kContinueV, P("n")))) +
           P() + kSection,
       "2x3: 1-2 0+2000 f1 3-4 2000+2000 f1 5-6 4000+2000 f1 7-8 0+2108 f2 m4 9-8 2108+1892 f2 m1 "
       "9-8 4000+2000 f1 m2 | f1 m108,0,108,0 f2 default",
       u"x\ny\nm\nz\n"},
      {"unequal edges the other way: the rows above are padded",
       Table(Grid(three), Row(Cell(Span(2), P("z")) + Cell(kRestartV, P("m"))) +
                              Row(Cell("", P("x")) + Cell("", P("y")) + Cell(kContinueV, P("n")))) +
           P() + kSection,
       "2x3: 1-2 0+2108 f1 m4 3-2 2108+1892 f1 m1 3-4 4000+2000 f2 5-6 0+2000 f2 7-8 2000+2000 f2 9-8 "
       "4000+2000 f2 m2 | f1 default f2 m108,0,108,0",
       nullptr},
      {"a row emptied by merging is removed; the block keeps the bottom side handed up from it",
       Table(Grid({2000}), Row(Cell(kRestartV, P("a"))) + Row(Cell(kContinueV + Bottom(8), P("b")))) + P() +
           kSection,
       "1x1: 1-2 0+2000 f1 | f1 b0,0,0,20 c40000000,40000000,40000000,FF m108,0,108,0", u"a\n"},
      {"a continuation that cannot be aligned (nothing before it to pad) starts a new group: an "
       "ordinary cell without its top side",
       Table(Grid({1000, 1000}),
             Row(Cell("", P("a")) + Cell(kRestartV, P("m"))) +
                 "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + Cell(kContinueV, P("n")) + "</w:tr>",
             "<w:tblBorders><w:insideH w:val=\"single\" w:sz=\"8\"/></w:tblBorders>"
             "<w:tblCellMar><w:top w:w=\"50\" w:type=\"dxa\"/></w:tblCellMar>") +
           P() + kSection,
       "1x2: 1-2 0+1000 f1 3-4 1000+1000 f1; 1x1: 5-6 1000+1000 f2 | f1 b0,0,0,20 m108,50,108,0 f2 m108,0,108,0",
       u"a\nm\nn\n"},
      {"merges in a nested table stay ordinary cells",
       Table(Grid({4000}),
             Row(Cell("", Table(Grid({2000}), Row(Cell(kRestartV, P("x"))) + Row(Cell(kContinueV, P("y")))) +
                              P()))) +
           P() + kSection,
       "1x1: 1-4 0+4000 f1; 1x1: 1-2 0+2000 f1; 1x1: 3-4 0+2000 f1 | f1 m108,0,108,0", u"x\ny\n"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported im = ImportBody(c.body);
    // A failed import ends the whole test, so later cases are not run; a wrong record or text is
    // reported and the loop goes on.
    ASSERT_EQ(im.code, 0);
    EXPECT_EQ(im.MainTables(), c.tables);
    if (c.text != nullptr) {
      EXPECT_EQ(im.StoryText(), c.text);
    }
  }
}

// A row may join its group only while the group's text fits a record.
TEST(TableMerges, GroupPassingTheTextLimitStartsANewOne) {
  // Each paragraph is 999 letters and its mark, so one row holds about 40,000 characters and fits
  // a record alone, while two rows together would need about 80,000.
  std::string longCell;
  for (int i = 0; i < 40; ++i) longCell += P(std::string(999, 'q'));  // 40,000 characters
  const std::string body =
      Table(Grid({2000, 2000}), Row(Cell(kRestartV, P("a")) + Cell("", longCell)) +
                                    Row(Cell(kContinueV, P("c")) + Cell("", longCell))) +
      P() + kSection;
  const Imported im = ImportBody(body);
  ASSERT_EQ(im.code, 0);
  const std::string tables = im.MainTables();
  // Two records of one row each; the continuation keeps its text.
  EXPECT_EQ(Count(tables, "2x2"), 0u) << tables;
  EXPECT_EQ(Count(tables, "1x2"), 2u) << tables;
  EXPECT_EQ(Count(tables, " m2"), 0u) << tables;
  // The mark on either side makes this match a whole paragraph "c", which would be gone had the
  // cell been merged into the one above.
  EXPECT_NE(im.StoryText().find(u"\nc\n"), std::u16string::npos);
  // Below the limit the same rows join.
  std::string shortCell;
  // Half the paragraphs give 20,000 characters a row, so both rows together come to about 40,000,
  // no more than a single row above.
  for (int i = 0; i < 20; ++i) shortCell += P(std::string(999, 'q'));
  const Imported joined = ImportBody(Table(Grid({2000, 2000}), Row(Cell(kRestartV, P("a")) + Cell("", shortCell)) +
                                                                   Row(Cell(kContinueV, P("c")) + Cell("", shortCell))) +
                                     P() + kSection);
  ASSERT_EQ(joined.code, 0);
  EXPECT_EQ(Count(joined.MainTables(), " m2"), 1u) << joined.MainTables();
}

// Random tables of grid spans and merges: every record holds rows x cells
// cells, and the text of every w:tc that continues no merge arrives in a
// host cell not merged away, exactly once.
TEST(TableMerges, RandomTablesKeepRecordsWholeAndTextsOnce) {
  // The fixed seed and plain remainders give the same documents on every run, so the document
  // number printed on a failure is enough to find the case again.
  std::mt19937 random(27);
  int tables = 0;
  for (int doc = 0; doc < 300; ++doc) {
    std::string body;
    // These must arrive exactly once. A text in the other set alone may be missing, but if it
    // arrives it must do so once.
    std::set<std::string> required;  // texts of cells that continue no merge
    std::set<std::string> all;
    // The table counter runs on across documents and is part of each cell text, which keeps the
    // texts distinct.
    for (int t = 0; t < 10; ++t, ++tables) {
      const int rows = 1 + static_cast<int>(random() % 8);
      const int columns = 1 + static_cast<int>(random() % 8);
      std::string rowsXml;
      for (int r = 0; r < rows; ++r) {
        std::string cells;
        // The cell count is drawn apart from the grid, and spans reach 3, so rows may stop short
        // of the grid or run past it: two cells of span 3 cover six columns in a grid of two.
        const int count = 1 + static_cast<int>(random() % columns);
        bool hChain = false;
        for (int c = 0; c < count; ++c) {
          std::string tcPr;
          if (random() % 3 == 0) tcPr += Span(1 + static_cast<int>(random() % 3));
          const unsigned h = random() % 5;
          const unsigned v = random() % 3;
          if (h == 0) tcPr += kRestartH;
          if (h == 1) tcPr += kContinueH;
          if (v == 0) tcPr += kRestartV;
          if (v == 1) tcPr += kContinueV;
          const std::string text = "t" + std::to_string(tables) + "r" + std::to_string(r) + "c" + std::to_string(c);
          all.insert(text);
          // Follows the importer's rules for horizontal merges: a continue mark counts only
          // directly after a start or another continuation, and a start in the last cell opens
          // nothing. For the marks continue, restart, continue, none, only the third cell
          // continues a merge.
          const bool continuesH = h == 1 && hChain;
          hChain = (h == 0 && c + 1 < count) || continuesH;
          // A vertical continue below the first row is left out because it may be merged away or
          // stay an ordinary cell, depending on whether the rows can be aligned. In the first row
          // it has nothing above, so its text is required.
          if (!continuesH && !(v == 1 && r > 0)) required.insert(text);
          cells += Cell(tcPr, P(text));
        }
        rowsXml += Row(cells);
      }
      // "between" is not among the recorded cell texts, so the check at the end fails if it ever
      // lands in a cell.
      body += Table(Grid(std::vector<int>(static_cast<std::size_t>(columns), 1000)), rowsXml) + P("between");
    }
    const Imported im = ImportBody(body + kSection);
    ASSERT_EQ(im.code, 0) << doc;
    ASSERT_EQ(im.layout.blocks.size(), 1u);
    CHostBlockReader r;
    ASSERT_EQ(r.TryParse(im.layout.blocks[0], im.layout.end, 0), 0);
    const std::u16string_view text = r.Text().substr(0, r.View().nChars);
    std::map<std::string, int> seen;
    for (const HB_RECORD_REF& rec : r.Tables(2)) {
      const std::size_t rowsN = hb::LoadU16(rec.p);
      const std::size_t cellsN = hb::LoadU16(rec.p + 2);
      // A record is 12 bytes and then 18 for each cell, row after row: 2 x 3 cells take 12 + 18 *
      // 6 = 120 bytes.
      ASSERT_EQ(rec.size, 12 + 18 * rowsN * cellsN) << doc;
      for (std::size_t i = 0; i < rowsN * cellsN; ++i) {
        const HB_TABLE_CELL c = hb::LoadRecord<HB_TABLE_CELL>(rec.p + 12 + 18 * i);
        ASSERT_LE(c.wEnd, text.size());
        // Equality is the empty cell, whose start is one past its end.
        ASSERT_LE(c.wStart, c.wEnd + 1u);
        // Mark 4 lies outside this mask, since the cell that starts a horizontal merge keeps its
        // text.
        const bool mergedAway = (c.wMerge & 0x3) != 0;
        std::string cellText;
        for (std::size_t p = c.wStart; p <= c.wEnd; ++p)
          if (text[p - 1] != u'\n') cellText += static_cast<char>(text[p - 1]);
        if (mergedAway) {
          EXPECT_EQ(cellText, "") << doc;
          // A cell merged into the one above has that cell in the row above.
          if (c.wMerge & 0x2) {
            // Cells are stored row by row, so an index below cellsN is in the first row, which has
            // no row above.
            EXPECT_GE(i, cellsN) << doc;
          }
        } else {
          ++seen[cellText];
        }
      }
    }
    // Looking up a text that never arrived adds it with a count of 0, so the loop below reports it
    // as well.
    for (const std::string& t : required) EXPECT_EQ(seen[t], 1) << doc << " " << t;
    for (const auto& [t, n] : seen) {
      EXPECT_EQ(n, 1) << doc << " " << t;
      // An empty cell without a merge mark would be counted under the empty text and fail here.
      EXPECT_TRUE(all.count(t)) << doc << " " << t;
    }
  }
  EXPECT_EQ(tables, 3000);
}

// Random merges with tables nested in some cells (and merges inside them):
// every record stays whole.
TEST(TableMerges, RandomNestedTablesKeepRecordsWhole) {
  std::mt19937 random(2727);
  // The lambda takes itself as a parameter in order to recurse. Depth runs from 0 to 2, so tables
  // nest at most three deep.
  const auto table = [&](auto& self, int depth) -> std::string {
    const int rows = 1 + static_cast<int>(random() % 4);
    const int columns = 1 + static_cast<int>(random() % 4);
    std::string rowsXml;
    for (int r = 0; r < rows; ++r) {
      std::string cells;
      const int count = 1 + static_cast<int>(random() % columns);
      for (int c = 0; c < count; ++c) {
        std::string tcPr;
        if (random() % 3 == 0) tcPr += Span(1 + static_cast<int>(random() % 2));
        // The repeated empty entry leaves half of the cells without a horizontal mark.
        tcPr += std::vector<std::string>{kRestartH, kContinueH, "", ""}[random() % 4];
        tcPr += std::vector<std::string>{kRestartV, kContinueV, ""}[random() % 3];
        std::string inner = P("t");
        // The nested table is followed by an empty paragraph because a cell has to end with one.
        if (depth < 2 && random() % 4 == 0) inner += self(self, depth + 1) + P();
        cells += Cell(tcPr, inner);
      }
      rowsXml += Row(cells);
    }
    return Table(Grid(std::vector<int>(static_cast<std::size_t>(columns), 1000)), rowsXml);
  };
  for (int doc = 0; doc < 200; ++doc) {
    std::string body;
    for (int t = 0; t < 5; ++t) body += table(table, 0) + P("between");
    const Imported im = ImportBody(body + kSection);
    ASSERT_EQ(im.code, 0) << doc;
    CHostBlockReader r;
    // Texts repeat here and are not compared; just the size of each record is checked, in all
    // blocks of the layout.
    for (const BYTE* b : im.layout.blocks) {
      ASSERT_EQ(r.TryParse(b, im.layout.end, 0), 0);
      for (const HB_RECORD_REF& rec : r.Tables(2))
        ASSERT_EQ(rec.size, 12 + 18 * std::size_t{hb::LoadU16(rec.p)} * hb::LoadU16(rec.p + 2)) << doc;
    }
  }
}

}  // namespace
}  // namespace importcontent
