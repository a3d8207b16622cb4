// Recorded w:pPr and w:rPr lists: what the recorders write and what their
// replay does to a paragraph or run record.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "content_fixture.h"
#include "list_probe.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "xml/name_tables.h"

namespace importcontent {
namespace {

TEST(RecordedLists, ParagraphPropertiesReplayOverAParagraph) {
  const std::vector<std::int32_t> list = Recorded(
      "<w:pPr><w:pStyle w:val=\"x\"/><w:jc w:val=\"center\"/><w:keepNext/>"
      "<w:ind w:left=\"720\" w:hanging=\"-360\" w:firstLine=\"100\"/>"
      "<w:spacing w:before=\"120\" w:line=\"360\" w:lineRule=\"exact\"/>"
      "<w:tabs><w:tab w:val=\"left\" w:pos=\"1000\"/><w:tab w:val=\"clear\" w:pos=\"2000\"/></w:tabs>"
      "<w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"2\"/><w:left w:val=\"dotted\"/></w:pBdr>"
      "<w:shd w:val=\"clear\" w:fill=\"FF0000\"/><w:shd/><w:numPr><w:numId w:val=\"3\"/></w:numPr>"
      "</w:pPr>");
  FI_PARAFORMAT p;
  p.AddTabStop({5, 2000});
  ASSERT_TRUE(p.ApplyTokens(list));
  EXPECT_EQ(p.jc, FI_PARAFORMAT::kJcCenter);
  EXPECT_TRUE(p.Has(FI_PARAFORMAT::kKeepNext));
  EXPECT_EQ(p.start, 720);
  EXPECT_EQ(p.hanging, 360);  // the hanging indent wins over a later first line
  EXPECT_EQ(p.firstLine, 0);
  EXPECT_EQ(p.before, 120);
  EXPECT_EQ(p.line, 360);
  EXPECT_EQ(p.lineRule, FI_PARAFORMAT::kLineExact);
  ASSERT_EQ(p.tabs.size(), 1u);
  EXPECT_EQ(p.tabs[0].position, 1000);
  EXPECT_EQ(p.borders.sides[0].style, 143);
  EXPECT_EQ(p.borders.sides[0].sz, 4);
  EXPECT_EQ(p.borders.sides[0].space, 40);
  EXPECT_EQ(p.borders.sides[1].style, 60);
  EXPECT_EQ(p.borders.sides[2].style, 109);
  EXPECT_EQ(p.shading.pattern, 0);
  EXPECT_EQ(p.shading.fill, 0x0000FFu);
}

TEST(RecordedLists, RunPropertiesReplayWithAndWithoutTheToggleRule) {
  const std::vector<std::int32_t> list = Recorded(
      "<w:rPr><w:b/><w:i w:val=\"0\"/><w:sz w:val=\"24\"/><w:sz w:val=\"0\"/>"
      "<w:u w:val=\"wavy\"/><w:highlight w:val=\"yellow\"/><w:vertAlign w:val=\"superscript\"/>"
      "<w:color w:val=\"FF0000\" w:themeColor=\"accent1\"/><w:rFonts w:ascii=\"Arial\"/></w:rPr>");
  FI_CHARFORMAT bold;
  bold.flags = FI_CHARFORMAT::kBold | FI_CHARFORMAT::kItalic;
  ASSERT_TRUE(bold.ApplyTokens(list, kReplayToggle));
  EXPECT_FALSE(bold.Has(FI_CHARFORMAT::kBold));  // toggled off
  EXPECT_FALSE(bold.Has(FI_CHARFORMAT::kItalic));
  EXPECT_EQ(bold.sz, 24);
  EXPECT_EQ(bold.underline, FI_CHARFORMAT::kUnderlineSingle);  // a name outside the list
  EXPECT_EQ(bold.highlight, 0x00FFFFu);
  EXPECT_EQ(bold.vertAlign, FI_CHARFORMAT::kSuperscript);
  EXPECT_EQ(bold.color, 0x0000FFu);
  EXPECT_EQ(bold.themeColor, 0);  // accent1 is the first slot
  FI_CHARFORMAT plain;
  plain.flags = FI_CHARFORMAT::kBold;
  ASSERT_TRUE(plain.ApplyTokens(list, 0));
  EXPECT_TRUE(plain.Has(FI_CHARFORMAT::kBold));
  // The twelve-point rule keeps a size other than 20.
  FI_CHARFORMAT sized;
  sized.sz = 22;
  ASSERT_TRUE(sized.ApplyTokens(list, kReplayTwelvePoint));
  EXPECT_EQ(sized.sz, 22);
}

TEST(RecordedLists, StrictNamespaceRecordsAlikeAndLeftIsTransitionalOnly) {
  const std::vector<std::int32_t> list =
      Recorded("<w:pPr><w:ind w:left=\"720\" w:start=\"300\"/></w:pPr>", kStrictW);
  FI_PARAFORMAT p;
  ASSERT_TRUE(p.ApplyTokens(list));
  EXPECT_EQ(p.start, 300);
}

TEST(RecordedLists, DamagedListsStopOrFail) {
  const std::vector<std::int32_t> list =
      Recorded("<w:pPr><w:spacing w:before=\"120\"/><w:keepNext/></w:pPr>");
  FI_PARAFORMAT p;
  // An unknown token stops the replay where it stands.
  std::vector<std::int32_t> unknown = list;
  unknown.insert(unknown.begin(), 12345);
  EXPECT_FALSE(p.ApplyTokens(unknown));
  EXPECT_FALSE(p.Has(FI_PARAFORMAT::kKeepNext));
  // A list that ends inside an element is the filter's index error.
  std::vector<std::int32_t> cut(list.begin(), list.begin() + 3);
  try {
    p.ApplyTokens(cut);
    ADD_FAILURE() << "no error";
  } catch (...) {
    EXPECT_EQ(flt::CurrentExceptionCode(), 9);
  }
}

}  // namespace
}  // namespace importcontent
