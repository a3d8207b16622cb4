// Recorded w:tblPr, w:trPr and w:tcPr lists: what the table, row and cell
// recorders write, and the decoding of a recorded width.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content_fixture.h"
#include "list_probe.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace importcontent {
namespace {

// Element and attribute tokens of the Transitional vocabulary.
std::int32_t E(std::int32_t element) { return MakeElementToken(ns_idx::kWordMain, element); }
std::int32_t A(std::int32_t attribute) { return MakeAttributeToken(ns_idx::kWordMain, attribute); }

// These are attribute tokens for use in expected lists; kW_ is the token of w:w, not the namespace
// kW that the fixture's builders take.
const std::int32_t kW_ = A(attr_idx::w);
const std::int32_t kType = A(attr_idx::type);
const std::int32_t kVal = A(attr_idx::val);
const std::int32_t kSz = A(attr_idx::sz);

// The list is flat. An element with attributes is its token, then pairs of attribute token and
// value, then -1. An element with a single value is just token and value, with no end mark, so a
// -1 directly after such a token is the value itself.
struct RecordCase {
  const char* name;
  std::string xml;
  std::vector<std::int32_t> list;
};

void RunCases(const std::vector<RecordCase>& cases) {
  // A mismatch does not stop the loop, so one run reports the cases that differ by name.
  for (const RecordCase& c : cases) {
    EXPECT_EQ(Recorded(c.xml), c.list) << c.name;
  }
}

// The wrapper element itself leaves no token: the expected lists start with the first recorded
// child.
std::string TcPr(const std::string& inner) { return "<w:tcPr>" + inner + "</w:tcPr>"; }
std::string TrPr(const std::string& inner) { return "<w:trPr>" + inner + "</w:trPr>"; }
std::string TblPr(const std::string& inner) { return "<w:tblPr>" + inner + "</w:tblPr>"; }

// Type codes are 0 auto, 1 dxa, 2 nil and 3 pct. The value pair is left out when the number is
// zero, does not parse, has a unit that does not suit the type, or belongs to auto or nil; the
// type pair is still written if the attribute was there. 50% becomes 50 * 50 = 2500 and 2in
// becomes 2 * 1440 = 2880. An unknown type is recorded as dxa here, whereas the table reader
// stores kind 0 for it.
TEST(RecordedTableLists, Widths) {
  const std::int32_t tcW = E(elem_idx::tcW);
  RunCases({
      {"auto keeps only its type", TcPr("<w:tcW w:type=\"auto\" w:w=\"500\"/>"),
       {tcW, kType, 0, -1}},
      {"dxa", TcPr("<w:tcW w:type=\"dxa\" w:w=\"2000\"/>"), {tcW, kW_, 2000, kType, 1, -1}},
      {"value before type whatever the order", TcPr("<w:tcW w:w=\"2000\" w:type=\"dxa\"/>"),
       {tcW, kW_, 2000, kType, 1, -1}},
      {"no type counts as dxa but records none", TcPr("<w:tcW w:w=\"1440\"/>"),
       {tcW, kW_, 1440, -1}},
      {"dxa measure in twips", TcPr("<w:tcW w:type=\"dxa\" w:w=\"2in\"/>"),
       {tcW, kW_, 2880, kType, 1, -1}},
      {"dxa percentage dropped", TcPr("<w:tcW w:type=\"dxa\" w:w=\"50%\"/>"),
       {tcW, kType, 1, -1}},
      {"pct plain", TcPr("<w:tcW w:type=\"pct\" w:w=\"2500\"/>"), {tcW, kW_, 2500, kType, 3, -1}},
      {"pct percentage in fiftieths", TcPr("<w:tcW w:type=\"pct\" w:w=\"50%\"/>"),
       {tcW, kW_, 2500, kType, 3, -1}},
      {"pct measure dropped", TcPr("<w:tcW w:type=\"pct\" w:w=\"1in\"/>"), {tcW, kType, 3, -1}},
      {"zero dropped", TcPr("<w:tcW w:type=\"dxa\" w:w=\"0\"/>"), {tcW, kType, 1, -1}},
      {"unknown type is dxa", TcPr("<w:tcW w:type=\"wide\" w:w=\"100\"/>"),
       {tcW, kW_, 100, kType, 1, -1}},
      {"nil", TcPr("<w:tcW w:type=\"nil\" w:w=\"100\"/>"), {tcW, kType, 2, -1}},
      {"value that does not parse", TcPr("<w:tcW w:type=\"dxa\" w:w=\"wide\"/>"),
       {tcW, kType, 1, -1}},
      {"negative indent kept", TblPr("<w:tblInd w:w=\"-108\" w:type=\"dxa\"/>"),
       {E(elem_idx::tblInd), kW_, -108, kType, 1, -1}},
      {"row widths", TrPr("<w:wBefore w:w=\"10\"/><w:wAfter w:type=\"auto\"/>"),
       {E(elem_idx::wBefore), kW_, 10, -1, E(elem_idx::wAfter), kType, 0, -1}},
  });
}

// A container is its token, the recorded sides and a closing -1, and a side has its own -1 before
// that. The two end marks in a row at the end of a list are therefore the last side's and the
// container's. Children that are not recorded, such as w:tl2br and w:middle, leave no trace, but
// an empty container still writes its token and -1.
TEST(RecordedTableLists, BordersAndMarginsAreNested) {
  const std::int32_t top = E(elem_idx::top);
  RunCases({
      {"cell borders",
       TcPr("<w:tcBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:tl2br w:val=\"single\"/>"
            "<w:insideV w:val=\"double\"/></w:tcBorders>"),
       {E(elem_idx::tcBorders), top, kVal, 143, kSz, 4, -1, E(elem_idx::insideV), kVal, 61, -1,
        -1}},
      {"table borders", TblPr("<w:tblBorders><w:bottom w:val=\"nil\"/></w:tblBorders>"),
       {E(elem_idx::tblBorders), E(elem_idx::bottom), kVal, 108, -1, -1}},
      {"empty container", TblPr("<w:tblBorders/>"), {E(elem_idx::tblBorders), -1}},
      {"cell margins",
       TcPr("<w:tcMar><w:top w:w=\"100\" w:type=\"dxa\"/><w:left w:w=\"50\"/>"
            "<w:middle w:w=\"5\"/></w:tcMar>"),
       {E(elem_idx::tcMar), top, kW_, 100, kType, 1, -1, E(elem_idx::left), kW_, 50, -1, -1}},
      {"table cell margins",
       TblPr("<w:tblCellMar><w:start w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar>"),
       {E(elem_idx::tblCellMar), E(elem_idx::start), kType, 1, -1, -1}},
  });
  // In the Strict vocabulary w:left and w:right are not margin sides.
  const std::int32_t sTop = MakeElementToken(ns_idx::kStrictWordMain, elem_idx::top);
  // Strict names carry another namespace index in their tokens, so the expected list cannot be
  // built with E and A. Of the two margins given, w:left vanishes and w:top leaves its value 7.
  const std::int32_t sW = MakeAttributeToken(ns_idx::kStrictWordMain, attr_idx::w);
  EXPECT_EQ(Recorded(TcPr("<w:tcMar><w:left w:w=\"50\"/><w:top w:w=\"7\"/></w:tcMar>"), kStrictW),
            (std::vector<std::int32_t>{MakeElementToken(ns_idx::kStrictWordMain, elem_idx::tcMar),
                                       sTop, sW, 7, -1, -1}));
}

// Missing and unreadable values are treated differently. Without w:val these elements leave
// nothing, while one that cannot be understood leaves a fallback: 1 for a grid span, -1 for a
// merge or an alignment. Shading without attributes vanishes completely, unlike an empty border
// container. The fill FF0000 is stored as 0x0000FF, with red in the lowest byte.
TEST(RecordedTableLists, CellProperties) {
  RunCases({
      {"grid span", TcPr("<w:gridSpan w:val=\"3\"/>"), {E(elem_idx::gridSpan), 3}},
      {"grid span that does not parse", TcPr("<w:gridSpan w:val=\"x\"/>"),
       {E(elem_idx::gridSpan), 1}},
      {"grid span without a value", TcPr("<w:gridSpan/>"), {}},
      {"merges",
       TcPr("<w:vMerge w:val=\"restart\"/><w:hMerge w:val=\"continue\"/><w:vMerge/>"
            "<w:hMerge w:val=\"middle\"/>"),
       {E(elem_idx::vMerge), 1, E(elem_idx::hMerge), 0, E(elem_idx::hMerge), -1}},
      {"vertical alignment", TcPr("<w:vAlign w:val=\"center\"/><w:vAlign w:val=\"x\"/><w:vAlign/>"),
       {E(elem_idx::vAlign), 2, E(elem_idx::vAlign), -1}},
      {"shading without attributes leaves nothing", TcPr("<w:shd/>"), {}},
      {"shading", TcPr("<w:shd w:val=\"clear\" w:fill=\"FF0000\"/>"),
       {E(elem_idx::shd), kVal, 0, A(attr_idx::fill), 0x0000FF, -1}},
      {"other cell properties are not recorded",
       TcPr("<w:noWrap/><w:textDirection w:val=\"btLr\"/><w:cnfStyle w:val=\"100000000000\"/>"),
       {}},
  });
}

// A switch without w:val counts as on and is recorded as 1. An unreadable grid count falls back to
// 0, not to the 1 of a grid span. An unreadable height is still recorded as 0 with its attribute
// token, whereas an unreadable width loses its value pair.
TEST(RecordedTableLists, RowProperties) {
  RunCases({
      {"switches", TrPr("<w:cantSplit w:val=\"0\"/><w:tblHeader/>"),
       {E(elem_idx::cantSplit), 0, E(elem_idx::tblHeader), 1}},
      {"grid before and after",
       TrPr("<w:gridBefore w:val=\"2\"/><w:gridAfter w:val=\"x\"/><w:gridAfter/>"),
       {E(elem_idx::gridBefore), 2, E(elem_idx::gridAfter), 0}},
      {"justification", TrPr("<w:jc w:val=\"right\"/><w:jc w:val=\"middle\"/><w:jc/>"),
       {E(elem_idx::jc), 9, E(elem_idx::jc), -1}},
      {"height", TrPr("<w:trHeight w:hRule=\"exact\" w:val=\"300\"/><w:trHeight w:val=\"x\"/>"),
       {E(elem_idx::trHeight), A(attr_idx::hRule), 2, kVal, 300, -1, E(elem_idx::trHeight), kVal,
        0, -1}},
      {"other row properties are not recorded", TrPr("<w:cnfStyle w:val=\"1\"/><w:hidden/>"), {}},
  });
}

// The look value is read as hexadecimal, so "04A0" is 1184. A band size that does not parse
// becomes 1, but a band size of 0 leaves nothing, just like a missing one. An unknown
// justification or layout is recorded as -1.
TEST(RecordedTableLists, TableProperties) {
  RunCases({
      {"width and justification",
       TblPr("<w:tblW w:type=\"pct\" w:w=\"5000\"/><w:jc w:val=\"center\"/>"
             "<w:jc w:val=\"middle\"/>"),
       {E(elem_idx::tblW), kW_, 5000, kType, 3, -1, E(elem_idx::jc), 1, E(elem_idx::jc), -1}},
      {"layout", TblPr("<w:tblLayout w:type=\"fixed\"/><w:tblLayout w:type=\"loose\"/><w:tblLayout/>"),
       {E(elem_idx::tblLayout), 1, E(elem_idx::tblLayout), -1}},
      {"look", TblPr("<w:tblLook w:val=\"04A0\"/>"), {E(elem_idx::tblLook), 0x04A0}},
      {"band sizes",
       TblPr("<w:tblStyleRowBandSize w:val=\"2\"/><w:tblStyleColBandSize w:val=\"x\"/>"
             "<w:tblStyleRowBandSize w:val=\"0\"/><w:tblStyleColBandSize/>"),
       {E(elem_idx::tblStyleRowBandSize), 2, E(elem_idx::tblStyleColBandSize), 1}},
      {"visual order", TblPr("<w:bidiVisual/>"), {E(elem_idx::bidiVisual), 1}},
      {"other table properties are not recorded",
       TblPr("<w:tblStyle w:val=\"Grid\"/><w:tblCaption w:val=\"c\"/><w:tblOverlap w:val=\"never\"/>"),
       {}},
  });
}

// The reader starts behind the element token and moves the position past the closing -1. In the
// first case the -1 is at index 4, so the position ends at 5 and the 77 stays unread.
TEST(RecordedTableLists, WidthTokensDecode) {
  struct WidthCase {
    const char* name;
    std::vector<std::int32_t> list;
    // False means that a token other than the two width attributes was met.
    bool ok;
    FI_WIDTH width;
    std::size_t end;
  };
  // Without a type the kind is dxa, and a kind above 3 resets the result to dxa 0 although a value
  // was read. In the last case the foreign token at index 2 is consumed but its value is not, so
  // the position is 3 and the 5 read before it is kept.
  const std::vector<WidthCase> cases = {
      {"value and type", {kW_, 2000, kType, 1, -1, 77}, true, {1, 2000}, 5},
      {"type only", {kType, 0, -1}, true, {0, 0}, 3},
      {"nothing is dxa 0", {-1}, true, {1, 0}, 1},
      {"pct", {kW_, 2500, kType, 3, -1}, true, {3, 2500}, 5},
      {"kind above 3", {kW_, 2500, kType, 4, -1}, true, {1, 0}, 5},
      {"strict tokens", {MakeAttributeToken(ns_idx::kStrictWordMain, attr_idx::type), 3, -1}, true,
       {3, 0}, 3},
      {"another token stops", {kW_, 5, kVal, 1, -1}, false, {1, 5}, 3},
  };
  for (const WidthCase& c : cases) {
    // Starting from 9, 9 shows that the reader sets both fields itself, also when the list holds
    // neither.
    FI_WIDTH width{9, 9};
    std::size_t position = 0;
    EXPECT_EQ(ReadWidthTokens(width, c.list, position), c.ok) << c.name;
    EXPECT_EQ(width.kind, c.width.kind) << c.name;
    EXPECT_EQ(width.value, c.width.value) << c.name;
    EXPECT_EQ(position, c.end) << c.name;
  }
  // A recorded width decodes to what was recorded.
  const std::vector<std::int32_t> list = Recorded(TcPr("<w:tcW w:type=\"pct\" w:w=\"40%\"/>"));
  ASSERT_FALSE(list.empty());
  FI_WIDTH width;
  // Index 0 is the w:tcW token, which the width reader does not accept. The list has six entries,
  // so reading from 1 ends at 6, the size of the list.
  std::size_t position = 1;
  EXPECT_TRUE(ReadWidthTokens(width, list, position));
  EXPECT_EQ(width.kind, 3);
  EXPECT_EQ(width.value, 2000);
  EXPECT_EQ(position, list.size());
}

// The three lists stop at different points: before any token, between a token and its value, and
// after complete pairs where the closing -1 is absent. Whoever passes a list must include that end
// mark, since running off the end raises an error instead of returning false.
TEST(RecordedTableLists, WidthThatRunsPastTheListIsTheIndexError) {
  for (const std::vector<std::int32_t>& list :
       {std::vector<std::int32_t>{}, std::vector<std::int32_t>{kW_},
        std::vector<std::int32_t>{kW_, 100, kType, 1}}) {
    FI_WIDTH width;
    std::size_t position = 0;
    // Stays 0 if nothing is thrown, so a read that returns normally fails the comparison below.
    std::int32_t code = 0;
    try {
      ReadWidthTokens(width, list, position);
    } catch (...) {
      // The code is taken from the exception being handled, so this call has to stay inside the
      // catch block.
      code = flt::CurrentExceptionCode();
    }
    // The size tells the three lists apart in a failure message: 0, 1 or 4.
    EXPECT_EQ(code, flt::error::kGeneralFailure) << list.size();
  }
}

}  // namespace
}  // namespace importcontent
