// Tables on export, from host blocks built here: the w:tbl, w:tr and w:tc
// elements the table records give, merges as w:gridSpan and w:vMerge,
// borders and margins only where a cell differs from its table, rows that
// start past the first grid edge, nested tables, a table cut out of its
// paragraph, adjacent tables, section breaks inside tables, a table in a
// header, and the host blocks whose tables are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/cfexport.h"
#include "export_support.h"
#include "tables/export_tables.h"

using exptest::Count;
using exptest::ExportDocument;
using exptest::OneBlock;
using flt::Export::FE_CELL;
using flt::Export::FE_TABLE;

namespace {

// One cell record in the numbers a test cares about. `start` and `end` are inclusive character
// positions counted from 1, paragraph marks included: in "a\nb\n" the first cell is 1 to 2 and the
// second 3 to 4. A cell without text ends one before it starts, such as 5 to 4, and the next cell
// then starts at 5 as well. `left` and `width` are in twips.
struct TC {
  WORD start = 0;
  WORD end = 0;
  LONG left = 0;
  LONG width = 1000;
  // Counts from 1 into the block's cell formats, so 0 names no format and is refused.
  WORD format = 1;
  // 0 for a cell of its own, 1 for one continuing its left neighbour, 2 for one continuing the
  // cell above.
  WORD merge = 0;
};

// Lays the header record and then the cell records one after another, row by row. The cell count
// is not checked against `rows` times `columns`, so a test has to list every cell of every row,
// merged ones included.
std::vector<BYTE> Table(WORD rows, WORD columns, const std::vector<TC>& cells) {
  testhb::CImage img;
  HB_TABLE h{};
  h.wRows = rows;
  h.wCellsPerRow = columns;
  img.Record(h);
  for (const TC& c : cells) {
    HB_TABLE_CELL r{};
    r.wStart = c.start;
    r.wEnd = c.end;
    r.lLeft = c.left;
    r.lWidth = c.width;
    r.wFormat = c.format;
    r.wMerge = c.merge;
    img.Record(r);
  }
  return img.bytes;
}

// The import's default cell format, with borders of `border` twips on
// every side.
HB_CELL_FORMAT_FULL Format(WORD border = 0, COLORREF color = 0x40000000u) {
  HB_CELL_FORMAT_FULL f{};
  // One width and one colour serve all four sides; a test that needs sides to differ changes the
  // returned copy.
  f.base.wBorderLeft = f.base.wBorderTop = f.base.wBorderRight = f.base.wBorderBottom = border;
  f.base.sMarginLeft = f.base.sMarginRight = 108;
  f.base.crShading = 0x50000000u;
  f.ext.crLeft = f.ext.crTop = f.ext.crRight = f.ext.crBottom = color;
  return f;
}

// The tables of a block form one flat list: nesting is not stated anywhere but follows from the
// positions, and the tests list a container before the tables inside it. The default single format
// matches the default `format` of 1 in TC.
testhb::TestDocument Doc(std::u16string text, std::vector<std::vector<BYTE>> tables,
                         std::vector<HB_CELL_FORMAT_FULL> formats = {Format()}) {
  testhb::TestDocument d = OneBlock(std::move(text));
  d.blocks[0].tables = std::move(tables);
  d.blocks[0].cellFormats = std::move(formats);
  return d;
}

std::string Body(const testhb::TestDocument& d) {
  exptest::ExportResult r = ExportDocument(d);
  // These checks do not stop the helper, which has to return a string; after a failed export the
  // caller goes on with whatever XML there is.
  EXPECT_EQ(r.code, 0);
  const std::string xml = r.parts["word/document.xml"];
  std::string message;
  EXPECT_TRUE(exptest::WellFormed(xml, &message)) << message;
  return xml;
}

// The body's structure: "T[" and "]" for w:tbl, "R(" and ")" for w:tr,
// "C{" and "}" for w:tc, a paragraph as its text ("-" when it has none) and
// "S" for one carrying section properties, paragraphs separated by "." (the
// built blocks end with an empty closing paragraph).
std::string Skeleton(const std::string& xml) {
  // Tags are compared whole, so "<w:tbl>" does not match "<w:tblPr>", and a tag that carries
  // attributes would not match its plain form. One paragraph state is enough for nested tables
  // because a table stands between paragraphs, never within an open w:p.
  std::string out;
  const std::size_t body = xml.find("<w:body>");
  std::size_t at = body == std::string::npos ? 0 : body;
  const std::string text = "<w:t xml:space=\"preserve\">";
  std::string para;
  bool inPara = false;
  bool section = false;
  while ((at = xml.find('<', at)) != std::string::npos) {
    const std::size_t close = xml.find('>', at);
    const std::string tag = xml.substr(at, close - at + 1);
    if (tag == "<w:tbl>") out += "T[";
    else if (tag == "</w:tbl>") out += "]";
    else if (tag == "<w:tr>") out += "R(";
    else if (tag == "</w:tr>") out += ")";
    else if (tag == "<w:tc>") out += "C{";
    else if (tag == "</w:tc>") out += "}";
    else if (tag == "<w:p>") {
      inPara = true;
      section = false;
      para.clear();
    } else if (tag == "<w:p/>") {
      out += "-.";
    } else if (tag == "</w:p>") {
      // Section properties win over text: a paragraph holding both shows as "S" alone. Text from
      // several runs is joined, and a line break between them leaves no trace, so tests that care
      // about breaks count w:br separately.
      out += section ? "S" : para.empty() ? "-" : para;
      out += ".";
      inPara = false;
    } else if (inPara && tag == "<w:sectPr>") {
      section = true;
    } else if (inPara && tag == text) {
      const std::size_t end = xml.find("</w:t>", close);
      para += xml.substr(close + 1, end - close - 1);
    }
    // Resumes at the closing bracket, so text between tags is skipped by the next search for an
    // opening one.
    at = close;
  }
  return out;
}

// The w:tcPr of the n-th w:tc (0-based).
std::string CellProperties(const std::string& xml, std::size_t n) {
  // Counts in document order, where a cell that holds a nested table comes before the nested
  // table's own cells.
  std::size_t at = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    at = xml.find("<w:tcPr>", at);
    if (at == std::string::npos) return "";
    // Steps off the current match, otherwise the next search would find the same element again.
    if (i < n) ++at;
  }
  // 9 is the length of "</w:tcPr>", so the closing tag is part of the result.
  return xml.substr(at, xml.find("</w:tcPr>", at) - at + 9);
}

TEST(ExportTables, RowsCellsAndTheirProperties) {
  struct Case {
    const char* name;
    testhb::TestDocument doc;
    const char* skeleton;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The last "-." in the skeletons is the block's closing paragraph. In the horizontal merge, the
  // cells at 1000 and 2000 are empty (5 to 4) and join the first, giving a span of 3 and no w:tc
  // of their own. In the last case the first row has edges 0 to 3000 and the second 2000 to 5000,
  // so the shared grid has five columns of 1000: the first row leaves two of them, 2000 twips,
  // after it, and the second leaves two before it.
  const std::vector<Case> cases = {
      {"a 2x2 table with text after it",
       Doc(u"a\nb\nc\nd\nafter\n",
           {Table(2, 2, {{1, 2, 0, 2000}, {3, 4, 2000, 3000}, {5, 6, 0, 2000}, {7, 8, 2000, 3000}})}),
       "T[R(C{a.}C{b.})R(C{c.}C{d.})]after.-.",
       {"<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/>",
        "<w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>", "<w:tblW w:w=\"0\" w:type=\"auto\"/>",
        "<w:tblLayout w:type=\"fixed\"/>", "<w:tblInd w:w=\"108\" w:type=\"dxa\"/>",
        "<w:top w:val=\"none\"/>"},
       {"<w:trPr", "<w:tcBorders", "<w:tcMar", "<w:gridSpan", "<w:vMerge", "<w:vAlign"}},
      {"three cells merged horizontally, marked only on the second and third",
       Doc(u"abc\nz\n", {Table(1, 4, {{1, 4, 0, 1000}, {5, 4, 1000, 1000, 1, 1},
                                     {5, 4, 2000, 1000, 1, 1}, {5, 6, 3000, 1000}})}),
       "T[R(C{abc.}C{z.})]-.", {"<w:gridSpan w:val=\"3\"/>"}, {"<w:vMerge"}},
      {"a cell continuing its left neighbour that holds text is a cell of its own",
       Doc(u"a\nb\n", {Table(1, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000, 1, 1}})}),
       "T[R(C{a.}C{b.})]-.", {}, {"<w:gridSpan"}},
      {"a vertical merge: restart above, continue below with an empty paragraph",
       Doc(u"a\nb\nd\n", {Table(2, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}, {5, 4, 0, 1000, 1, 2},
                                      {5, 6, 1000, 1000}})}),
       "T[R(C{a.}C{b.})R(C{-.}C{d.})]-.",
       {"<w:vMerge w:val=\"restart\"/>", "<w:vMerge w:val=\"continue\"/>"}, {}},
      {"a merge over three rows",
       Doc(u"a\nb\nc\nd\n", {Table(3, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}, {5, 4, 0, 1000, 1, 2},
                                         {5, 6, 1000, 1000}, {7, 6, 0, 1000, 1, 2},
                                         {7, 8, 1000, 1000}})}),
       "T[R(C{a.}C{b.})R(C{-.}C{c.})R(C{-.}C{d.})]-.", {}, {}},
      {"a first-row cell marked as continuing above gets an empty paragraph",
       Doc(u"a\nb\n", {Table(1, 2, {{1, 2, 0, 1000}, {3, 2, 1000, 1000, 1, 2}})}),
       "T[R(C{a.}C{-.})]b.-.", {}, {"<w:vMerge"}},
      {"a cell without text that continues nothing is closed with an empty paragraph",
       Doc(u"a\nb\n", {Table(1, 3, {{1, 2, 0, 1000}, {3, 2, 1000, 1000}, {3, 4, 2000, 1000}})}),
       "T[R(C{a.}C{-.}C{b.})]-.", {}, {}},
      {"a row starting at the third grid edge, the row above ending before the last",
       Doc(u"a\nb\nc\nd\ne\nf\n",
           {Table(2, 3, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}, {5, 6, 2000, 1000},
                         {7, 8, 2000, 1000}, {9, 10, 3000, 1000}, {11, 12, 4000, 1000}})}),
       "T[R(C{a.}C{b.}C{c.})R(C{d.}C{e.}C{f.})]-.",
       {"<w:trPr><w:gridAfter w:val=\"2\"/><w:wAfter w:w=\"2000\" w:type=\"dxa\"/></w:trPr>",
        "<w:trPr><w:gridBefore w:val=\"2\"/><w:wBefore w:w=\"2000\" w:type=\"dxa\"/></w:trPr>"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = Body(c.doc);
    EXPECT_EQ(Skeleton(xml), c.skeleton);
    // Line breaks and tabs are dropped so that an expected string can run across several elements
    // whatever the indentation.
    std::string compact;
    for (char ch : xml) {
      if (ch != '\n' && ch != '\t') compact += ch;
    }
    for (const std::string& s : c.present) EXPECT_NE(compact.find(s), std::string::npos) << s;
    // The absent strings are mostly open prefixes such as "<w:trPr", which match the element with
    // or without attributes.
    for (const std::string& s : c.absent) EXPECT_EQ(compact.find(s), std::string::npos) << s;
  }
}

// Row heights and row bits come from the formats of the row's cells; a
// cell's shading and alignment are written when it has them.
TEST(ExportTables, RowProperties) {
  HB_CELL_FORMAT_FULL header = Format();
  header.base.bRowFlags = 0x08;
  header.base.wRowHeight = 400;
  header.base.bVAlign = 1;
  // Green reads the same in either byte order; the order of red and blue is covered by the border
  // test below.
  header.base.crShading = 0x00FF00u;
  HB_CELL_FORMAT_FULL keep = Format();
  keep.base.bRowFlags = 0x02;
  keep.base.wRowHeight = 300;
  const std::string xml =
      Body(Doc(u"a\nb\n", {Table(1, 2, {{1, 2, 0, 1000, 1}, {3, 4, 1000, 1000, 2}})}, {header, keep}));
  std::string compact;
  for (char ch : xml) {
    if (ch != '\n' && ch != '\t') compact += ch;
  }
  EXPECT_NE(compact.find("<w:trPr><w:cantSplit/><w:tblHeader/>"
                         "<w:trHeight w:val=\"400\" w:hRule=\"atLeast\"/></w:trPr>"),
            std::string::npos)
      << compact;
  EXPECT_NE(CellProperties(compact, 0).find("<w:shd w:val=\"clear\" w:color=\"auto\" "
                                            "w:fill=\"00FF00\"/><w:vAlign w:val=\"center\"/>"),
            std::string::npos)
      << compact;
}

// A cell's borders and margins are written only where they differ from
// its table's; a side without a border where the table has one is "nil".
TEST(ExportTables, CellBordersAndMarginsOnlyWhereTheyDiffer) {
  // Two cells use `red` and the third uses `open`, so the values expected on the table are those
  // of `red`, and only the third cell has anything to write for itself.
  const HB_CELL_FORMAT_FULL red = Format(20, 0x0000FFu);
  HB_CELL_FORMAT_FULL open = red;
  open.base.wBorderTop = 0;
  open.base.sMarginLeft = 200;
  const auto compact = [](const std::string& xml) {
    std::string out;
    for (char ch : xml) {
      if (ch != '\n' && ch != '\t') out += ch;
    }
    return out;
  };
  const std::string xml = compact(Body(Doc(
      u"a\nb\nc\n", {Table(1, 3, {{1, 2, 0, 1000, 1}, {3, 4, 1000, 1000, 1}, {5, 6, 2000, 1000, 2}})},
      {red, open})));
  // 20 twips are one point, which is 8 in eighths of a point. The colour 0x0000FF has red in its
  // low byte and is written as FF0000.
  EXPECT_NE(xml.find("<w:tblBorders><w:top w:val=\"single\" w:sz=\"8\" w:space=\"0\" "
                     "w:color=\"FF0000\"/>"),
            std::string::npos)
      << xml;
  // The left margin written includes the left border: 108 + 20 = 128. The top stays 0 although the
  // top border is just as wide.
  EXPECT_NE(xml.find("<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
                     "<w:left w:w=\"128\" w:type=\"dxa\"/>"),
            std::string::npos)
      << xml;
  for (std::size_t i : {0u, 1u}) {
    const std::string same = CellProperties(xml, i);
    EXPECT_EQ(same.find("<w:tcBorders"), std::string::npos) << same;
    EXPECT_EQ(same.find("<w:tcMar"), std::string::npos) << same;
  }
  // `open` keeps its left border, so its own left margin becomes 200 + 20 = 220. Its missing top
  // border must be stated as "nil", since leaving it out would let the table's top border show.
  const std::string odd = CellProperties(xml, 2);
  EXPECT_NE(odd.find("<w:tcBorders><w:top w:val=\"nil\"/></w:tcBorders>"), std::string::npos)
      << odd;
  EXPECT_NE(odd.find("<w:tcMar><w:left w:w=\"220\" w:type=\"dxa\"/></w:tcMar>"),
            std::string::npos)
      << odd;

  // Widths in eighths of a point: 2 twips give 1, 1000 twips at most 255.
  HB_CELL_FORMAT_FULL thin = Format();
  thin.base.wBorderTop = 2;
  thin.base.wBorderBottom = 1000;
  const std::string widths =
      compact(Body(Doc(u"a\n", {Table(1, 1, {{1, 2, 0, 1000}})}, {thin})));
  EXPECT_NE(widths.find("<w:top w:val=\"single\" w:sz=\"1\""), std::string::npos) << widths;
  EXPECT_NE(widths.find("<w:bottom w:val=\"single\" w:sz=\"255\""), std::string::npos) << widths;
  EXPECT_EQ(widths.find("<w:tcBorders"), std::string::npos) << widths;
}

TEST(ExportTables, NestedTables) {
  struct Case {
    const char* name;
    testhb::TestDocument doc;
    const char* skeleton;
  };
  // A w:tc has to end with a paragraph. In the first case the nested table ends at 4 together with
  // its cell, so an empty paragraph is added; in the last case the paragraph "z" at 5 to 6 already
  // closes the cell and nothing is added. In the third case all three tables start at 1, and their
  // ends and order in the list decide which one holds which.
  const std::vector<Case> cases = {
      {"a nested table last in its cell: the cell gets an empty paragraph after it",
       Doc(u"x\ny\nb\n", {Table(1, 2, {{1, 4, 0, 4000}, {5, 6, 4000, 4000}}),
                          Table(1, 2, {{1, 2, 0, 2000}, {3, 4, 2000, 2000}})}),
       "T[R(C{T[R(C{x.}C{y.})]-.}C{b.})]-."},
      {"text before and after a nested table in its cell",
       Doc(u"a\nx\nc\nb\n", {Table(1, 2, {{1, 6, 0, 4000}, {7, 8, 4000, 4000}}),
                             Table(1, 1, {{3, 4, 0, 2000}})}),
       "T[R(C{a.T[R(C{x.})]c.}C{b.})]-."},
      {"two nested tables starting at one position open together",
       Doc(u"x\ny\nb\n", {Table(1, 2, {{1, 4, 0, 4000}, {5, 6, 4000, 4000}}),
                          Table(1, 1, {{1, 4, 0, 3000}}),
                          Table(1, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}})}),
       "T[R(C{T[R(C{T[R(C{x.}C{y.})]-.})]-.}C{b.})]-."},
      {"two nested tables in one cell, one after the other",
       Doc(u"x\ny\nz\nb\n", {Table(1, 2, {{1, 6, 0, 4000}, {7, 8, 4000, 4000}}),
                             Table(1, 1, {{1, 2, 0, 2000}}), Table(1, 1, {{3, 4, 0, 2000}})}),
       "T[R(C{T[R(C{x.})]T[R(C{y.})]z.}C{b.})]-."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Skeleton(Body(c.doc)), c.skeleton);
  }
}

// A table that starts inside a paragraph: the text before it is a
// paragraph of its own, and a line break just before the table is dropped.
TEST(ExportTables, TextBeforeATableInItsParagraph) {
  // The literal is split because "\x0B" followed directly by "cd" would be read as one longer hex
  // escape. The break is position 3 and the table starts at 4, so the break is the last character
  // before the table and goes away.
  const std::string xml =
      Body(Doc(u"ab\x0B" u"cd\ne\n", {Table(1, 1, {{4, 6, 0, 2000}})}));
  EXPECT_EQ(Skeleton(xml), "ab.T[R(C{cd.})]e.-.");
  EXPECT_EQ(Count(xml, "<w:br"), 0u);
  // A line break elsewhere in the paragraph stays.
  const std::string kept = Body(Doc(u"a\x0B" u"bcd\ne\n", {Table(1, 1, {{5, 6, 0, 2000}})}));
  // Here the break is position 2 and the table starts at 5, with "bc" between them, so the break
  // still separates text and is kept.
  EXPECT_EQ(Skeleton(kept), "abc.T[R(C{d.})]e.-.");
  EXPECT_EQ(Count(kept, "<w:br w:type=\"textWrapping\"/>"), 1u);
}

// Tables with nothing between them: the first's bottom and the second's top
// are written on their cells whatever the tables' borders.
TEST(ExportTables, AdjacentTables) {
  // Both tables use the default format without borders, so by the rule for differing borders no
  // cell would write any. The "nil" sides below therefore come from the tables touching: one ends
  // at 2, the other starts at 3.
  testhb::TestDocument d =
      Doc(u"a\nb\nc\n", {Table(1, 1, {{1, 2, 0, 2000}}), Table(1, 1, {{3, 4, 0, 2000}})});
  const std::string xml = Body(d);
  EXPECT_EQ(Skeleton(xml), "T[R(C{a.})]T[R(C{b.})]c.-.");
  EXPECT_NE(CellProperties(xml, 0).find("<w:bottom w:val=\"nil\"/>"), std::string::npos);
  // Only the two sides that face each other are forced; the outer ones follow the usual rule.
  EXPECT_EQ(CellProperties(xml, 0).find("<w:top"), std::string::npos);
  EXPECT_NE(CellProperties(xml, 1).find("<w:top w:val=\"nil\"/>"), std::string::npos);
  EXPECT_EQ(CellProperties(xml, 1).find("<w:bottom"), std::string::npos);

  exptest::Stepper s(d);
  // The block has to be loaded before its tables can be built into the tree.
  s.exporter->NextTextBlock(0);
  s.exporter->BuildTables();
  const FE_TABLE* root = s.exporter->TableRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->firstChild, nullptr);
  // Together with the comparison of the flags as whole values, this shows that the root has
  // exactly two children and that each carries one flag and no other.
  ASSERT_EQ(root->firstChild->next, root->lastChild);
  EXPECT_EQ(root->firstChild->flags, FE_TABLE::kFollowedByTable);
  EXPECT_EQ(root->lastChild->flags, FE_TABLE::kFollowsTable);
}

// A package with merges and a nested table opens in both readers: python-docx
// gives a merged cell's text at every position it covers, and the office
// suite's text holds every cell.
TEST(ExportTables, MergesAndNestingOpenInRealReaders) {
  // "A" covers the first two columns of the first row, and "B" runs down the third column through
  // all rows by way of the two empty continuing cells. The nested table fills the middle cell, 7
  // to 10.
  const testhb::TestDocument d =
      Doc(u"A\nB\nC\nn\nm\nE\nF\nz\n",
          {Table(3, 3, {{1, 2, 0, 1000}, {3, 2, 1000, 1000, 1, 1}, {3, 4, 2000, 1000},
                        {5, 6, 0, 1000}, {7, 10, 1000, 1000}, {11, 10, 2000, 1000, 1, 2},
                        {11, 12, 0, 1000}, {13, 14, 1000, 1000}, {15, 14, 2000, 1000, 1, 2}}),
           Table(1, 2, {{7, 8, 1000, 500}, {9, 10, 1500, 500}})});
  const exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Skeleton(r.parts.at("word/document.xml")),
            "T[R(C{A.}C{B.})R(C{C.}C{T[R(C{n.}C{m.})]-.}C{-.})R(C{E.}C{F.}C{-.})]z.-.");
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::string dir = "/tmp/qzexp_tables_" + std::to_string(getpid());
  std::system(("mkdir -p " + dir).c_str());
  const std::string docx = dir + "/out.docx";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a reader opens it.
  std::ofstream(docx, std::ios::binary)
      .write(reinterpret_cast<const char*>(r.archive.data()),
             static_cast<std::streamsize>(r.archive.size()));
  bool checked = false;
  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0) {
    // A merged position returns the text of the cell that covers it, hence 'A' twice and 'B' in
    // every row. The middle cell gives '' because a cell's text comes from its own paragraphs, and
    // its only one is the empty paragraph after the nested table.
    const std::string script =
        "import docx,sys; t=docx.Document(sys.argv[1]).tables[0]; "
        "cells=[[t.cell(r,c).text for c in range(3)] for r in range(3)]; "
        "inner=t.cell(1,1).tables[0]; "
        "ok=cells==[['A','A','B'],['C','','B'],['E','F','B']] and "
        "[inner.cell(0,c).text for c in range(2)]==['n','m']; "
        "print(cells); sys.exit(0 if ok else 1)";
    EXPECT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\" " + docx).c_str()), 0);
    checked = true;
  }
  if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
    // A profile inside the test directory keeps this run apart from an office instance the user
    // has open, and the timeout ends a conversion that hangs. The exit status is not looked at: a
    // failed conversion leaves no text file, and the searches below then fail.
    std::system(("cd " + dir + " && timeout 180 soffice --headless -env:UserInstallation=file://" +
                 dir + "/profile --convert-to txt out.docx >/dev/null 2>&1")
                    .c_str());
    std::ifstream in(dir + "/out.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* cell : {"A", "B", "C", "n", "m", "E", "F", "z"}) {
      EXPECT_NE(text.find(cell), std::string::npos) << cell << " in " << text;
    }
    checked = true;
  }
  // Has to come before the skip, which returns from the test at once.
  std::system(("rm -rf " + dir).c_str());
  if (!checked) GTEST_SKIP() << "neither python-docx nor soffice is installed";
}

// Host blocks whose tables cannot be written fail with 9.
TEST(ExportTables, BadTablesFailWithNine) {
  struct Case {
    const char* name;
    testhb::TestDocument doc;
  };
  // Each case breaks one rule. The overlapping tables cover 1 to 4 and 3 to 6. The unmatched
  // continuation has its left edge at 500 where the row above has edges at 0, 1000 and 2000; the
  // wide one is 1500 under a cell of 1000. 0x7FFFFFF0 leaves room for 15 more before the signed
  // 32-bit limit, so adding a width of 1000 passes it.
  const std::vector<Case> cases = {
      {"overlapping tables",
       Doc(u"a\nb\nc\n", {Table(1, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}}),
                          Table(1, 2, {{3, 4, 0, 1000}, {5, 6, 1000, 1000}})})},
      {"a nested table reaching past its container",
       Doc(u"a\nb\nc\n", {Table(1, 1, {{1, 4, 0, 1000}}), Table(1, 1, {{1, 6, 0, 1000}})})},
      {"a continuation whose edge meets no cell above",
       Doc(u"a\nb\nd\n", {Table(2, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}, {5, 4, 500, 500, 1, 2},
                                      {5, 6, 1000, 1000}})})},
      {"a continuation wider than the cell above",
       Doc(u"a\nb\nd\n", {Table(2, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}, {5, 4, 0, 1500, 1, 2},
                                      {5, 6, 1500, 500}})})},
      {"a cell edge outside 32 bits",
       Doc(u"a\n", {Table(1, 1, {{1, 2, 0x7FFFFFF0, 1000}})})},
      {"a cell format index 0", Doc(u"a\n", {Table(1, 1, {{1, 2, 0, 1000, 0}})})},
      {"a table whose first cell starts at 0", Doc(u"a\n", {Table(1, 1, {{0, 2, 0, 1000}})})},
      {"a table starting after its end", Doc(u"ab\n", {Table(1, 1, {{3, 2, 0, 1000}})})},
      {"a table without cells", Doc(u"a\n", {Table(1, 0, {})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the export directly, since `Body` expects a result of 0.
    EXPECT_EQ(ExportDocument(c.doc).code, 9);
  }
}

// The main story's first block, its tree built.
struct Tree {
  explicit Tree(const testhb::TestDocument& d) : stepper(d) {
    stepper.exporter->NextTextBlock(0);
    stepper.exporter->BuildTables();
  }
  // The i-th top-level table from 0, or null past the last one, which the tests use to check how
  // many parts a table was split into.
  const FE_TABLE* Top(std::size_t i) const {
    const FE_TABLE* t = stepper.exporter->TableRoot()->firstChild;
    while (t != nullptr && i-- > 0) t = t->next;
    return t;
  }
  exptest::Stepper stepper;
};

TEST(ExportTableTree, FindCellAtAndFindChildAt) {
  // The outer cells cover 1 to 4, 5 to 6, 7 to 10 and 11 to 12. The first and third hold a nested
  // table, at 1 to 4 and at 9 to 10, which leaves gaps before, between and after the children to
  // ask about.
  const Tree tree(Doc(u"x\ny\nb\nc\nq\nd\n",
                      {Table(2, 2, {{1, 4, 0, 4000}, {5, 6, 4000, 4000}, {7, 10, 0, 4000},
                                    {11, 12, 4000, 4000}}),
                       Table(1, 2, {{1, 2, 0, 2000}, {3, 4, 2000, 2000}}),
                       Table(1, 1, {{9, 10, 0, 2000}})}));
  const FE_TABLE* t = tree.Top(0);
  ASSERT_NE(t, nullptr);
  struct CellCase {
    DWORD position;
    bool found;
    DWORD row, column;
  };
  // Both ends of a cell belong to it: 4 is still in the first cell and 5 is in the next. 0 and 13
  // lie just outside the table.
  const CellCase cells[] = {{1, true, 0, 0}, {4, true, 0, 0}, {5, true, 0, 1}, {6, true, 0, 1},
                            {8, true, 1, 0}, {12, true, 1, 1}, {13, false, 0, 0}, {0, false, 0, 0}};
  for (const CellCase& c : cells) {
    SCOPED_TRACE(c.position);
    // 99 is no valid answer here, so a call that leaves the outputs unset cannot pass for one that
    // found row 0, column 0.
    DWORD row = 99, column = 99;
    const FE_CELL* first = nullptr;
    const FE_CELL* cell = nullptr;
    EXPECT_EQ(t->FindCellAt(c.position, row, column, &first, &cell), c.found);
    if (!c.found) continue;
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(first, &t->Cell(c.row, 0));
    EXPECT_EQ(cell, &t->Cell(c.row, c.column));
  }
  struct ChildCase {
    DWORD position;
    int relation;
    DWORD childStart;
  };
  // The result tells where the position lies: 1 inside a child, 3 after the last child, 4 between
  // two children. Between two, the child returned is the earlier one: 6 lies after the child
  // ending at 4 and before the one starting at 9, and gives the child that starts at 1.
  const ChildCase children[] = {{2, 1, 1}, {6, 4, 1}, {9, 1, 9}, {12, 3, 9}};
  for (const ChildCase& c : children) {
    SCOPED_TRACE(c.position);
    FE_TABLE* child = nullptr;
    EXPECT_EQ(t->FindChildAt(c.position, &child), c.relation);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->start, c.childStart);
  }
  // The pointer starts out non-null to show that the call clears it when a table has no children,
  // along with returning 0.
  FE_TABLE dummy;
  FE_TABLE* none = &dummy;
  EXPECT_EQ(t->firstChild->FindChildAt(1, &none), 0);
  EXPECT_EQ(none, nullptr);
  // Before the first child.
  const Tree later(Doc(u"a\nx\nb\n", {Table(1, 2, {{1, 4, 0, 4000}, {5, 6, 4000, 4000}}),
                                      Table(1, 1, {{3, 4, 0, 2000}})}));
  FE_TABLE* child = nullptr;
  // 2 means before the first child, and that first child is still returned.
  EXPECT_EQ(later.Top(0)->FindChildAt(1, &child), 2);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->start, 3u);
}

// Section nodes and the two documents' sections.
testhb::TestDocument WithSections(testhb::TestDocument d, std::vector<HB_BLOCK_NODE> nodes) {
  d.blocks[0].nodes = std::move(nodes);
  for (int i = 1; i <= 2; ++i) {
    testhb::TestSection s;
    s.head.lPageWidth = 10000 + i;
    d.sections.push_back(s);
  }
  return d;
}

// A section break inside a one-row table moves to the table's end.
TEST(ExportTableTree, SectionBreakInAOneRowTableMovesToItsEnd) {
  // The first section ends at 2, between the two cells of the only row. There is no row boundary
  // to split at, so its end moves to 4, the table's last position, and the section properties
  // follow the table.
  const testhb::TestDocument d = WithSections(
      Doc(u"a\nb\nc\n", {Table(1, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}})}),
      {testhb::MakeNode(1, 1, 2), testhb::MakeNode(2, 3, 7)});
  EXPECT_EQ(Skeleton(Body(d)), "T[R(C{a.}C{b.})]S.c.-.");
  const Tree tree(d);
  EXPECT_EQ(tree.Top(1), nullptr);  // not split
  EXPECT_EQ(tree.stepper.exporter->CurrentBlock().Node(0).wLast, 4u);
}

// A section break in the first row of a three-row table whose second row
// continues a merge: the table is split before the third row, and the
// lower part lists only the formats its cells use.
TEST(ExportTableTree, SectionBreakSplitsATableWhereNoMergeCrosses) {
  // The break at 2 lies in the first row, but the second row's first cell continues the one above,
  // so a cut between them would tear the merge. The next boundary is after position 6: the upper
  // part keeps two rows, the lower takes 7 to 10, and the first section's end moves from 2 to 6.
  const testhb::TestDocument d = WithSections(
      Doc(u"a\nb\nd\ne\nf\ng\n",
          {Table(3, 2, {{1, 2, 0, 1000, 1}, {3, 4, 1000, 1000, 1}, {5, 4, 0, 1000, 1, 2},
                        {5, 6, 1000, 1000, 2}, {7, 8, 0, 1000, 3}, {9, 10, 1000, 1000, 3}})},
          {Format(), Format(10), Format(20)}),
      {testhb::MakeNode(1, 1, 2), testhb::MakeNode(2, 3, 13)});
  EXPECT_EQ(Skeleton(Body(d)), "T[R(C{a.}C{b.})R(C{-.}C{d.})]S.T[R(C{e.}C{f.})]g.-.");
  const Tree tree(d);
  const FE_TABLE* upper = tree.Top(0);
  const FE_TABLE* lower = tree.Top(1);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(upper->rows, 2u);
  EXPECT_EQ(upper->end, 6u);
  EXPECT_EQ(lower->rows, 1u);
  EXPECT_EQ(lower->start, 7u);
  EXPECT_EQ(lower->end, 10u);
  EXPECT_EQ(lower->flags, FE_TABLE::kFollowsTable);
  // Only the third format, recognised by its border of 20, comes along to the lower part, so its
  // cells' format index has to change from 3 to 1.
  ASSERT_EQ(lower->formats.size(), 1u);
  EXPECT_EQ(lower->formats[0].base.wBorderTop, 20);
  EXPECT_EQ(lower->Cell(0, 0).format, 1);
  EXPECT_EQ(lower->Cell(0, 1).format, 1);
  EXPECT_EQ(tree.stepper.exporter->CurrentBlock().Node(0).wLast, 6u);
}

// Two section breaks in one table split it twice: three tables with the
// section properties between them.
TEST(ExportTableTree, TwoSectionBreaksSplitATableTwice) {
  // The rows cover 1 to 2, 3 to 4, 5 to 6 and 7 to 8. The sections end at 1 and 5, inside the
  // first and third rows, and each break moves to the end of its row, giving parts 1 to 2, 3 to 6
  // and 7 to 8.
  testhb::TestDocument d = Doc(u"a\nb\nc\nd\ne\n",
                               {Table(4, 1, {{1, 2, 0, 1000}, {3, 4, 0, 1000}, {5, 6, 0, 1000},
                                             {7, 8, 0, 1000}})});
  d.blocks[0].nodes = std::vector<HB_BLOCK_NODE>{testhb::MakeNode(1, 1, 1), testhb::MakeNode(2, 2, 5),
                                                 testhb::MakeNode(3, 6, 11)};
  // Three sections are needed here, one more than `WithSections` adds.
  for (int i = 1; i <= 3; ++i) {
    testhb::TestSection s;
    s.head.lPageWidth = 10000 + i;
    d.sections.push_back(s);
  }
  EXPECT_EQ(Skeleton(Body(d)), "T[R(C{a.})]S.T[R(C{b.})R(C{c.})]S.T[R(C{d.})]e.-.");
  const Tree tree(d);
  ASSERT_NE(tree.Top(2), nullptr);
  EXPECT_EQ(tree.Top(0)->end, 2u);
  EXPECT_EQ(tree.Top(1)->start, 3u);
  EXPECT_EQ(tree.Top(1)->end, 6u);
  // The flags differ between the parts: the middle one carries none, while the last is marked as
  // following a table.
  EXPECT_EQ(tree.Top(1)->flags, 0u);
  EXPECT_EQ(tree.Top(2)->start, 7u);
  EXPECT_EQ(tree.Top(2)->flags, FE_TABLE::kFollowsTable);
  EXPECT_EQ(tree.Top(3), nullptr);
}

// A table in a header story is written into the header part.
TEST(ExportTables, TableInAHeader) {
  testhb::TestDocument d = OneBlock(u"body\n");
  testhb::TestSection s;
  testhb::TestTextBlock header;
  header.text = u"h\nk\n";
  // Positions in a story start again at 1, and the story brings its own cell formats; the body's
  // block has neither tables nor formats for this one.
  header.tables = {Table(1, 2, {{1, 2, 0, 1000}, {3, 4, 1000, 1000}})};
  header.cellFormats = {Format()};
  s.stories[hb::kSlotHeader] = header;
  d.sections.push_back(s);
  d.blocks[0].nodes = std::vector<HB_BLOCK_NODE>{testhb::MakeNode(1, 1, 6)};
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  std::string headerXml;
  // The part is looked up by the start of its name, so the test does not depend on how header
  // parts are numbered.
  for (const auto& [name, bytes] : r.parts) {
    if (name.find("word/header") == 0) headerXml = bytes;
  }
  ASSERT_FALSE(headerXml.empty());
  std::string message;
  EXPECT_TRUE(exptest::WellFormed(headerXml, &message)) << message;
  // Searches for the table instead of comparing the whole skeleton, which leaves open what
  // paragraphs the header has around it.
  EXPECT_NE(Skeleton("<w:body>" + headerXml).find("T[R(C{h.}C{k.})]"), std::string::npos)
      << headerXml;
}

}  // namespace
