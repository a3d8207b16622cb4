// Recorded w:tblPr, w:trPr and w:tcPr lists replayed over a table's working
// records give what reading the same properties directly gives (a replayed
// table justification among them, which is recorded in the paragraph list),
// borders go to the set the replay is given, and an element the replays do
// not know ends them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "list_probe.h"
#include "runtime/frame.h"
#include "table_probe.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace importcontent {
namespace {

// A recorded list is flat: an element token is followed either by a bare value or by attribute
// token and value pairs closed with -1, and a container holds its children's entries and then a -1
// of its own. E and A make the tokens for the lists written by hand below.
std::int32_t E(std::int32_t element) { return MakeElementToken(ns_idx::kWordMain, element); }
std::int32_t A(std::int32_t attribute) { return MakeAttributeToken(ns_idx::kWordMain, attribute); }

// A table outside any story, on a text width of 9000 twips.
class ReplayProbe : public CFImport {
 public:
  ReplayProbe() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
    // Has to equal the text width of kPage, which is 11880 less 2880 for the margins its section
    // leaves out. With another number here, widths that depend on the text width could differ
    // between replay and direct reading.
    m_textWidth = 9000;
  }
  // The table is handed this probe, so a test declares the probe first and the table after it; the
  // table is then destroyed while the probe still exists.
  std::unique_ptr<CTbl> NewTable() { return std::make_unique<CTbl>(this, nullptr, nullptr, 0, 0); }
};

// A page whose text is 9000 twips wide.
const char kPage[] = "<w:sectPr><w:pgSz w:w=\"11880\" w:h=\"15840\"/></w:sectPr>";

// The one table of a body, read directly.
ProbeTable ReadDirectly(const std::string& tblPr, const std::string& trPr, const std::string& tcPr) {
  // The property strings go in unescaped as XML, and an empty one leaves its property element
  // present but empty. The cell holds a paragraph and another follows the table, as a word
  // processing body expects.
  TableProbe probe(BuildPackage(DocumentParts(
      "<w:tbl><w:tblPr>" + tblPr + "</w:tblPr><w:tr><w:trPr>" + trPr + "</w:trPr><w:tc><w:tcPr>" +
      tcPr + "</w:tcPr><w:p/></w:tc></w:tr></w:tbl><w:p/>" + kPage)));
  // EXPECT rather than ASSERT, because an ASSERT can only return from a void function. A failed
  // reading goes on to the empty table below, and callers asking for row 0 with at() then get an
  // exception instead of reading past the end.
  EXPECT_EQ(probe.Read(), 0);
  EXPECT_EQ(probe.Tables().size(), 1u);
  return probe.Tables().empty() ? ProbeTable{} : probe.Tables()[0];
}

void ExpectSameShading(const FI_SHADING& a, const FI_SHADING& b, const std::string& name) {
  EXPECT_EQ(a.pattern, b.pattern) << name;
  EXPECT_EQ(a.color, b.color) << name;
  EXPECT_EQ(a.fill, b.fill) << name;
  EXPECT_EQ(a.themeFill, b.themeFill) << name;
}

void ExpectSameSides(const FI_BORDERSET& a, const FI_BORDERSET& b, const std::string& name) {
  // A side that was not given keeps its initial values in both sets, so this also catches a replay
  // that fills a side the direct reading leaves alone.
  for (int side = 0; side < 6; ++side) {
    EXPECT_EQ(a.sides[side].style, b.sides[side].style) << name << " side " << side;
    EXPECT_EQ(a.sides[side].sz, b.sides[side].sz) << name << " side " << side;
    EXPECT_EQ(a.sides[side].color, b.sides[side].color) << name << " side " << side;
  }
}

TEST(TableReplay, TablePropertiesAsReadDirectly) {
  // Besides plain values these hold the less regular ones: both, which is a paragraph
  // justification and not a table one, a width in inches (0.1in is 144 twips), a percentage with
  // its sign (25% is 1250 fiftieths), a zero width, and widths of type nil or pct where dxa is
  // usual.
  const std::vector<std::string> cases = {
      "<w:jc w:val=\"center\"/>",
      "<w:jc w:val=\"end\"/>",
      "<w:jc w:val=\"left\"/>",
      "<w:jc w:val=\"right\"/>",
      "<w:jc w:val=\"start\"/>",
      "<w:jc w:val=\"both\"/>",
      "<w:bidiVisual/><w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"0620\"/>",
      "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"1F3864\"/>",
      "<w:tblCellMar><w:left w:w=\"100\" w:type=\"dxa\"/><w:top w:w=\"5\" w:type=\"pct\"/>"
      "<w:end w:w=\"0.1in\" w:type=\"dxa\"/></w:tblCellMar>",
      "<w:tblInd w:w=\"300\" w:type=\"dxa\"/>",
      "<w:tblInd w:w=\"300\" w:type=\"pct\"/>",
      "<w:tblW w:w=\"5000\" w:type=\"pct\"/>",
      "<w:tblW w:w=\"25%\" w:type=\"pct\"/>",
      "<w:tblW w:w=\"0\" w:type=\"dxa\"/>",
      "<w:tblW w:w=\"400\" w:type=\"nil\"/>",
      "<w:tblStyleRowBandSize w:val=\"7\"/><w:tblStyleColBandSize w:val=\"2\"/>",
  };
  for (const std::string& c : cases) {
    const FI_TBLPROPS direct = ReadDirectly(c, "", "").props;
    // A new probe and table for each case, so no property of an earlier case is still in the
    // working record.
    ReplayProbe probe;
    std::unique_ptr<CTbl> table = probe.NewTable();
    FI_BORDERSET set;
    set.Init(-2);
    // The result is false because none of these cases holds a border list; BordersGoToTheSetGiven
    // has the true result.
    EXPECT_FALSE(table->ApplyTableProperties(Recorded("<w:tblPr>" + c + "</w:tblPr>"), set)) << c;
    const FI_TBLPROPS& replayed = table->TableProperties();
    EXPECT_EQ(replayed.jc, direct.jc) << c;
    EXPECT_EQ(replayed.rightToLeft, direct.rightToLeft) << c;
    EXPECT_EQ(replayed.fixedLayout, direct.fixedLayout) << c;
    EXPECT_EQ(replayed.look, direct.look) << c;
    EXPECT_EQ(replayed.indent, direct.indent) << c;
    EXPECT_EQ(replayed.rowBandSize, direct.rowBandSize) << c;
    EXPECT_EQ(replayed.colBandSize, direct.colBandSize) << c;
    EXPECT_EQ(replayed.width.kind, direct.width.kind) << c;
    EXPECT_EQ(replayed.width.value, direct.width.value) << c;
    EXPECT_EQ(replayed.absoluteWidth, direct.absoluteWidth) << c;
    // Margins run left, top, right, bottom, while a border set starts with the top at index 0, so
    // the two kinds of index are not interchangeable.
    for (int side = 0; side < 4; ++side) EXPECT_EQ(replayed.margins[side], direct.margins[side]) << c;
    ExpectSameShading(replayed.shading, direct.shading, c);
  }
  // The values themselves, where a mix-up of the name lists would show.
  ReplayProbe probe;
  std::unique_ptr<CTbl> table = probe.NewTable();
  FI_BORDERSET set;
  // Comparing with the direct reading cannot show an error both share, so two numbers are fixed
  // here. The same table is replayed twice, and the second justification replaces the first.
  table->ApplyTableProperties(Recorded("<w:tblPr><w:jc w:val=\"center\"/></w:tblPr>"), set);
  // A table given no justification holds 4, so 0 shows that center was really stored and is not
  // just a field left untouched.
  EXPECT_EQ(table->TableProperties().jc, 0u);
  table->ApplyTableProperties(Recorded("<w:tblPr><w:jc w:val=\"right\"/></w:tblPr>"), set);
  EXPECT_EQ(table->TableProperties().jc, 3u);
}

TEST(TableReplay, BordersGoToTheSetGiven) {
  // Mixes a side named start with one named right, both inside borders, a style that says none and
  // a style name that does not exist, and leaves the bottom out.
  const std::string borders =
      "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:color=\"FF0000\"/>"
      "<w:start w:val=\"double\"/><w:insideH w:val=\"dotted\"/><w:insideV w:val=\"none\"/>"
      "<w:right w:val=\"bogus\"/></w:tblBorders>";
  // The direct reading puts w:tblBorders in the table's own record, whereas the replay writes to
  // the set passed in. So the direct record's borders are compared with that set and not with the
  // replayed record.
  const FI_TBLPROPS direct = ReadDirectly(borders, "", "").props;
  ReplayProbe probe;
  std::unique_ptr<CTbl> table = probe.NewTable();
  FI_BORDERSET set;
  set.Init(-2);
  EXPECT_TRUE(table->ApplyTableProperties(Recorded("<w:tblPr>" + borders + "</w:tblPr>"), set));
  ExpectSameSides(set, direct.borders, "tblBorders");
  EXPECT_EQ(set.sides[2].style, -2);  // not given
  // The table's own borders stay as they were.
  EXPECT_EQ(table->TableProperties().borders.sides[0].style, -2);

  const std::string cellBorders =
      "<w:tcBorders><w:bottom w:val=\"thick\" w:sz=\"12\"/><w:end w:val=\"nil\"/></w:tcBorders>";
  // The cell is copied out, since the table returned by ReadDirectly is gone at the end of this
  // statement.
  const FI_CELLPROPS directCell = ReadDirectly("", "", cellBorders).rows.at(0).cells.at(0);
  std::unique_ptr<CTbl> other = probe.NewTable();
  FI_BORDERSET cellSet;
  cellSet.Init(-2);
  EXPECT_TRUE(other->ApplyCellProperties(Recorded("<w:tcPr>" + cellBorders + "</w:tcPr>"), cellSet));
  ExpectSameSides(cellSet, directCell.borders, "tcBorders");
  // A cell's diagonals are read past; a paragraph's between side ends it.
  const std::int32_t tcBorders = E(elem_idx::tcBorders);
  const std::int32_t val = A(attr_idx::val);
  FI_BORDERSET diagonal;
  diagonal.Init(-2);
  // Traced: tcBorders opens, tl2br is skipped with its pair and its -1, top takes style 60 up to
  // its -1, the next -1 closes tcBorders, and vAlign takes 2. If skipping the diagonal lost the
  // place in the list, the top and vAlign checks below would fail.
  EXPECT_TRUE(other->ApplyCellProperties(
      {tcBorders, E(elem_idx::tl2br), val, 143, -1, E(elem_idx::top), val, 60, -1, -1,
       E(elem_idx::vAlign), 2},
      diagonal));
  EXPECT_EQ(diagonal.sides[0].style, 60);
  EXPECT_EQ(other->CellProperties().vAlign, 2);
  FI_BORDERSET between;
  between.Init(-2);
  // False although tblBorders was entered: between stops the replay before a side has been set.
  EXPECT_FALSE(other->ApplyTableProperties(
      {E(elem_idx::tblBorders), E(elem_idx::between), val, 143, -1, -1}, between));
  EXPECT_EQ(between.sides[4].style, -2);
}

TEST(TableReplay, RowPropertiesAsReadDirectly) {
  // Includes grid counts far too large and below zero, a height rule that is missing and one that
  // is no known name. The replay must treat such values just as the direct reading does, whatever
  // that gives.
  const std::vector<std::string> cases = {
      "<w:cantSplit/><w:tblHeader w:val=\"1\"/>",
      "<w:cantSplit w:val=\"0\"/>",
      "<w:gridBefore w:val=\"2\"/><w:gridAfter w:val=\"3\"/>",
      "<w:gridBefore w:val=\"2000000000\"/><w:gridAfter w:val=\"-4\"/>",
      "<w:jc w:val=\"center\"/>",
      "<w:jc w:val=\"end\"/>",
      "<w:jc w:val=\"start\"/>",
      "<w:trHeight w:hRule=\"exact\" w:val=\"400\"/>",
      "<w:trHeight w:val=\"400\"/>",
      "<w:trHeight w:hRule=\"auto\" w:val=\"400\"/>",
      "<w:trHeight w:hRule=\"sometimes\" w:val=\"400\"/>",
      "<w:wBefore w:w=\"720\" w:type=\"dxa\"/><w:wAfter w:w=\"10%\" w:type=\"pct\"/>",
  };
  for (const std::string& c : cases) {
    const FI_ROWPROPS direct = ReadDirectly("", c, "").rows.at(0).props;
    ReplayProbe probe;
    std::unique_ptr<CTbl> table = probe.NewTable();
    // A row starts from its table's properties before its own are applied. Without this step,
    // fields a case does not mention would not have the starting values the direct reading gives
    // them.
    table->RowProperties().InitFromTable(table->TableProperties());
    table->ApplyRowProperties(Recorded("<w:trPr>" + c + "</w:trPr>"));
    const FI_ROWPROPS& replayed = table->RowProperties();
    EXPECT_EQ(replayed.cantSplit, direct.cantSplit) << c;
    EXPECT_EQ(replayed.header, direct.header) << c;
    EXPECT_EQ(replayed.gridBefore, direct.gridBefore) << c;
    EXPECT_EQ(replayed.gridAfter, direct.gridAfter) << c;
    EXPECT_EQ(replayed.jc, direct.jc) << c;
    EXPECT_EQ(replayed.height, direct.height) << c;
    EXPECT_EQ(replayed.before.kind, direct.before.kind) << c;
    EXPECT_EQ(replayed.before.value, direct.before.value) << c;
    EXPECT_EQ(replayed.after.kind, direct.after.kind) << c;
    EXPECT_EQ(replayed.after.value, direct.after.value) << c;
  }
}

TEST(TableReplay, CellPropertiesAsReadDirectly) {
  // The two merge cases swap restart and continue between the horizontal and vertical element, so
  // exchanging the directions would show in the single merge field. The others include spans out
  // of range, an alignment name that is not in the format, and a margin in centimetres (1cm is
  // about 567 twips).
  const std::vector<std::string> cases = {
      "<w:gridSpan w:val=\"3\"/>",
      "<w:gridSpan w:val=\"2000000000\"/>",
      "<w:gridSpan w:val=\"-1\"/>",
      "<w:hMerge w:val=\"restart\"/><w:vMerge w:val=\"continue\"/>",
      "<w:hMerge w:val=\"continue\"/><w:vMerge w:val=\"restart\"/>",
      "<w:vAlign w:val=\"bottom\"/>",
      "<w:vAlign w:val=\"middle\"/>",
      "<w:shd w:val=\"pct25\" w:color=\"00FF00\" w:fill=\"auto\"/>",
      "<w:tcMar><w:top w:w=\"40\" w:type=\"dxa\"/><w:start w:w=\"1cm\" w:type=\"dxa\"/>"
      "<w:bottom w:w=\"3\" w:type=\"nil\"/></w:tcMar>",
      "<w:tcW w:w=\"2000\" w:type=\"dxa\"/>",
      "<w:tcW w:w=\"12.5%\" w:type=\"pct\"/>",
      "<w:tcW w:w=\"0\" w:type=\"pct\"/>",
  };
  for (const std::string& c : cases) {
    const FI_CELLPROPS direct = ReadDirectly("", "", c).rows.at(0).cells.at(0);
    ReplayProbe probe;
    std::unique_ptr<CTbl> table = probe.NewTable();
    // The direct reading starts each margin from the row's.
    for (int side = 0; side < 4; ++side) {
      // The w:tcMar case gives no right margin, for example, so that side can only match if it
      // holds the row's value beforehand.
      table->CellProperties().margins[side] = table->TableProperties().margins[side];
    }
    // Left without Init because no case here has w:tcBorders and the set is not looked at
    // afterwards.
    FI_BORDERSET set;
    table->ApplyCellProperties(Recorded("<w:tcPr>" + c + "</w:tcPr>"), set);
    const FI_CELLPROPS& replayed = table->CellProperties();
    EXPECT_EQ(replayed.gridSpan, direct.gridSpan) << c;
    EXPECT_EQ(replayed.merge, direct.merge) << c;
    EXPECT_EQ(replayed.vAlign, direct.vAlign) << c;
    EXPECT_EQ(replayed.width.kind, direct.width.kind) << c;
    EXPECT_EQ(replayed.width.value, direct.width.value) << c;
    for (int side = 0; side < 4; ++side) EXPECT_EQ(replayed.margins[side], direct.margins[side]) << c;
    ExpectSameShading(replayed.shading, direct.shading, c);
  }
}

TEST(TableReplay, AnUnknownElementEndsTheReplay) {
  ReplayProbe probe;
  std::unique_ptr<CTbl> table = probe.NewTable();
  FI_BORDERSET set;
  set.Init(-2);
  // Traced: jc takes recorded value 1, which becomes 0, the table's number for center; pStyle is
  // not a table property and stops the replay; bidiVisual is never reached. What was applied
  // before the stop stays, and no exception is raised.
  EXPECT_FALSE(table->ApplyTableProperties(
      {E(elem_idx::jc), 1, E(elem_idx::pStyle), 5, E(elem_idx::bidiVisual), 1}, set));
  EXPECT_EQ(table->TableProperties().jc, 0u);
  EXPECT_EQ(table->TableProperties().rightToLeft, 0);
  table->ApplyRowProperties({E(elem_idx::cantSplit), 1, E(elem_idx::webHidden), 1,
                             E(elem_idx::tblHeader), 1});
  EXPECT_EQ(table->RowProperties().cantSplit, 1);
  EXPECT_EQ(table->RowProperties().header, 0);
  EXPECT_FALSE(table->ApplyCellProperties(
      {E(elem_idx::gridSpan), 2, E(elem_idx::rPr), 1, E(elem_idx::vAlign), 1}, set));
  EXPECT_EQ(table->CellProperties().gridSpan, 2);
  // 3 is the value the record held before, so the 1 after rPr was not applied.
  EXPECT_EQ(table->CellProperties().vAlign, 3);
  // An empty list does nothing.
  EXPECT_FALSE(table->ApplyTableProperties({}, set));
}

TEST(TableReplay, AListThatEndsInsideAnElementIsTheIndexError) {
  // The lists break off at different depths: before a bare value, after an attribute's value where
  // another pair or -1 is due, and after the -1 of top but before the one that closes tblBorders.
  const std::vector<std::vector<std::int32_t>> lists = {
      {E(elem_idx::jc)},
      {E(elem_idx::tblW), A(attr_idx::w), 5},
      {E(elem_idx::tblBorders), E(elem_idx::top), A(attr_idx::val), 143, -1},
  };
  for (const std::vector<std::int32_t>& list : lists) {
    ReplayProbe probe;
    std::unique_ptr<CTbl> table = probe.NewTable();
    FI_BORDERSET set;
    // Stays 0 if nothing is thrown, so a replay that quietly accepts a short list fails the check
    // below.
    std::int32_t code = 0;
    try {
      table->ApplyTableProperties(list, set);
    } catch (...) {
      // Asked inside the handler, while the exception is still the current one.
      code = flt::CurrentExceptionCode();
    }
    // The sizes 1, 3 and 5 differ, so the message tells which list failed.
    EXPECT_EQ(code, flt::error::kGeneralFailure) << list.size();
  }
}

}  // namespace
}  // namespace importcontent
