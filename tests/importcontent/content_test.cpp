// Paragraph and run content, properties and sections, imported through the
// public entry and read back from the host block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"

namespace importcontent {
namespace {

// R, P and T paste their argument in as raw markup without escaping, so they nest freely:
// P(R(T("a"))) is one paragraph with one run. A case can also pass a character reference through
// T, as the line feed case does, but a bare ampersand or angle bracket in the text would break the
// XML.
std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
// xml:space="preserve" makes blanks at either end of the text count as content, so a case gets
// exactly the characters it names.
std::string T(const std::string& text) { return "<w:t xml:space=\"preserve\">" + text + "</w:t>"; }

// One body and the story it must give. The expected text includes the paragraph mark of each
// paragraph that writes one, so a dropped or added mark shows up as a difference.
struct TextCase {
  const char* name;
  std::string body;
  std::u16string story;  // without the closing unit
};

// Each case isolates one rule for what reaches the story: which characters breaks and hyphens turn
// into, which wrappers let their text through, and when a hidden paragraph mark removes its
// paragraph. A paragraph goes when both its text and its mark are hidden; visible text or a
// visible mark keeps it.
TEST(Content, CharactersOfTheStory) {
  // Some expected strings are split after an escape because a hexadecimal escape in C++ takes
  // every hex digit that follows: \x0B followed directly by b would be read as \x0Bb. The split
  // ends the escape, and the adjacent literals are joined afterwards.
  const std::vector<TextCase> cases = {
      {"br without type", P(R(T("a") + "<w:br/>" + T("b"))), u"a\x0B" u"b\n"},
      {"page break", P(R(T("a") + "<w:br w:type=\"page\"/>")), u"a\x0C\n"},
      {"column break", P(R(T("a") + "<w:br w:type=\"column\"/>")), u"a\x0E\n"},
      {"unknown break", P(R(T("a") + "<w:br w:type=\"other\"/>")), u"a\n"},
      {"tab, cr, hyphens",
       P(R("<w:tab/><w:cr/><w:noBreakHyphen/><w:softHyphen/>")), u"\t\x0B-\x1F\n"},
      {"bdo rtl", P("<w:bdo w:val=\"rtl\">" + R(T("ab")) + "</w:bdo>"), u"\x202E" u"ab\x202C\n"},
      {"dir without val", P("<w:dir>" + R(T("ab")) + "</w:dir>"), u"\x202A" u"ab\x202C\n"},
      {"bdo unknown val", P("<w:bdo w:val=\"x\">" + R(T("ab")) + "</w:bdo>"), u"ab\n"},
      {"line feed inside text", P(R(T("a&#10;b"))), u"ab\n"},
      {"caps", P(R("<w:rPr><w:caps/></w:rPr>" + T("abc\xF0\x9F\x98\x8F"))),
       u"ABC\U0001F60F\n"},
      {"inserted kept, deleted left out",
       P("<w:ins w:id=\"1\">" + R(T("in")) + "</w:ins><w:del w:id=\"2\">" +
         R("<w:delText>out</w:delText>") + "</w:del>" + R(T("!"))),
       u"in!\n"},
      {"moved in kept, moved out left out",
       P("<w:moveFrom w:id=\"1\">" + R(T("old")) + "</w:moveFrom><w:moveTo w:id=\"2\">" +
         R(T("new")) + "</w:moveTo>"),
       u"new\n"},
      {"inserted paragraph", "<w:ins w:id=\"1\">" + P(R(T("x"))) + "</w:ins>", u"x\n"},
      {"hidden run", P(R("<w:rPr><w:vanish/></w:rPr>" + T("h")) + R(T("v"))), u"v\n"},
      {"empty paragraph with hidden mark dropped",
       P("<w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr>" + R("<w:rPr><w:vanish/></w:rPr>" + T("h"))) +
           P("<w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr>") + P(R(T("v"))),
       u"v\n"},
      {"visible mark after hidden text keeps its paragraph",
       P(R("<w:rPr><w:vanish/></w:rPr>" + T("h"))) + P(R(T("v"))), u"\nv\n"},
      {"hidden mark of a paragraph with text kept",
       P("<w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr>" + R(T("t"))) + P(R(T("v"))), u"t\nv\n"},
      {"mark with vanish off kept",
       P("<w:pPr><w:rPr><w:vanish w:val=\"0\"/></w:rPr></w:pPr>") + P(R(T("v"))), u"\nv\n"},
      {"field result kept, instruction left out",
       P(R("<w:fldChar w:fldCharType=\"begin\"/>") + R("<w:instrText>DATE</w:instrText>") +
         R("<w:fldChar w:fldCharType=\"separate\"/>") + R(T("7")) +
         R("<w:fldChar w:fldCharType=\"end\"/>")),
       u"7\n"},
      {"hyperlink, smart tag, content control",
       P("<w:hyperlink>" + R(T("a")) + "</w:hyperlink><w:smartTag>" + R(T("b")) +
         "</w:smartTag><w:sdt><w:sdtPr/><w:sdtContent>" + R(T("c")) + "</w:sdtContent></w:sdt>"),
       u"abc\n"},
      {"table cells read as paragraphs",
       "<w:tbl><w:tblPr/><w:tr><w:tc>" + P(R(T("a"))) + "</w:tc><w:tc>" + P(R(T("b"))) +
           "</w:tc></w:tr></w:tbl>" + P(""),
       u"a\nb\n"},
      {"objects skipped", P(R(T("a") + "<w:drawing><x/></w:drawing>" + T("b"))), u"ab\n"},
      {"last paragraph empty", P(R(T("a"))) + P(""), u"a\n"},
      {"empty body", "", u""},
  };
  for (const TextCase& c : cases) {
    const Imported imported = ImportBody(c.body);
    // A failed import ends the whole test here, because the story of such a result means nothing.
    // A wrong story, checked next, fails its case but lets the later ones run.
    ASSERT_EQ(imported.code, 0) << c.name;
    EXPECT_EQ(Utf8(imported.StoryText()), Utf8(c.story)) << c.name;
  }
}

// Only the namespace of the main part changes against the other tests; the same text and tab must
// give the same characters and the closing paragraph mark.
TEST(Content, StrictNamespaceIsReadAlike) {
  const Imported imported =
      Import(BuildPackage(DocumentParts(P(R(T("strict") + "<w:tab/>")), kStrictW)));
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(imported.StoryText(), u"strict\t\n");
}

TEST(Content, SectionBreakParagraphs) {
  // An empty paragraph carrying a section break right after another section
  // break writes its mark; an empty one after text writes none.
  const std::string sect = "<w:pPr><w:sectPr/></w:pPr>";
  // The paragraph with the break has no text and follows "a", so it adds nothing: the story goes
  // from the mark of "a" straight to "b".
  const Imported afterText = ImportBody(P(R(T("a"))) + P(sect) + P(R(T("b"))) + "<w:sectPr/>");
  ASSERT_EQ(afterText.code, 0);
  EXPECT_EQ(afterText.StoryText(), u"a\nb\n");
  // Here the first paragraph carries a break as well, so the empty second one stands directly
  // after a break and writes its own mark, giving two marks in a row. Two paragraph breaks and the
  // w:sectPr of the body make the three sections checked below.
  const Imported twice =
      ImportBody(P(R(T("a")) + sect) + P(sect) + P(R(T("b"))) + "<w:sectPr/>");
  ASSERT_EQ(twice.code, 0);
  EXPECT_EQ(twice.StoryText(), u"a\n\nb\n");
  EXPECT_EQ(twice.layout.sectionCount, 3u);
  // The paragraph of the last section is an ordinary one: without a section
  // after it, an empty paragraph keeps its mark.
  const Imported last = ImportBody(P(R(T("a"))) + P(sect) + P(R(T("b"))));
  ASSERT_EQ(last.code, 0);
  EXPECT_EQ(last.StoryText(), u"a\n\nb\n");
}

// One w:rPr and the host fields it must give. Heights are negative and count ten units for each
// half-point of w:sz, so 24 gives -240; a run without a size gets -200. Colours have red in the
// low byte, so FF8000 is expected as 0x0080FF.
struct RunCase {
  const char* name;
  std::string rPr;
  SHORT height;
  SHORT weight;
  BYTE italic;
  BYTE underline;
  BYTE strike;
  SHORT vertical;
  COLORREF color;
  COLORREF shading;
};

TEST(Content, RunPropertiesBecomeHostFormats) {
  // The two "no colour" values differ: one leaves the text colour automatic, the other says that
  // there is no shading behind the run.
  const COLORREF kAuto = hb::kColorAuto, kNone = hb::kColorNoBack;
  // Worked values: w:position -4 is worth -40 at ten units per half-point, and the subscript
  // lowers the run by 50 more, which gives -90. A position of 200 would be 2000 and stops at 960,
  // and an oversized w:sz stops at -32760 instead of wrapping in the 16-bit field. With w:cs set,
  // w:szCs 30 decides the height and w:sz 24 does not.
  const std::vector<RunCase> cases = {
      {"defaults", "", -200, 400, 0, 0, 0, 0, kAuto, kNone},
      {"size", "<w:sz w:val=\"24\"/>", -240, 400, 0, 0, 0, 0, kAuto, kNone},
      {"complex size", "<w:cs/><w:sz w:val=\"24\"/><w:szCs w:val=\"30\"/>", -300, 400, 0, 0, 0, 0,
       kAuto, kNone},
      {"bold italic", "<w:b/><w:i/>", -200, 700, 1, 0, 0, 0, kAuto, kNone},
      {"bold off", "<w:b w:val=\"0\"/>", -200, 400, 0, 0, 0, 0, kAuto, kNone},
      {"double underline", "<w:u w:val=\"double\"/>", -200, 400, 0, 2, 0, 0, kAuto, kNone},
      {"thick underline", "<w:u w:val=\"thick\"/>", -200, 400, 0, 1, 0, 0, kAuto, kNone},
      {"words underline", "<w:u w:val=\"words\"/>", -200, 400, 0, 5, 0, 0, kAuto, kNone},
      {"wave underline", "<w:u w:val=\"wave\"/>", -200, 400, 0, 0, 0, 0, kAuto, kNone},
      {"unknown underline", "<w:u w:val=\"zigzag\"/>", -200, 400, 0, 1, 0, 0, kAuto, kNone},
      {"double strike", "<w:dstrike/>", -200, 400, 0, 0, 1, 0, kAuto, kNone},
      {"lowered subscript", "<w:position w:val=\"-4\"/><w:vertAlign w:val=\"subscript\"/>", -200,
       400, 0, 0, 0, -90, kAuto, kNone},
      {"raised beyond the limit", "<w:position w:val=\"200\"/>", -200, 400, 0, 0, 0, 960, kAuto,
       kNone},
      {"huge size kept in range", "<w:sz w:val=\"99999999\"/>", -32760, 400, 0, 0, 0, 0, kAuto,
       kNone},
      {"colour", "<w:color w:val=\"FF8000\"/>", -200, 400, 0, 0, 0, 0, 0x0080FF, kNone},
      {"automatic colour", "<w:color w:val=\"auto\"/>", -200, 400, 0, 0, 0, 0, kAuto, kNone},
      {"highlight", "<w:highlight w:val=\"yellow\"/>", -200, 400, 0, 0, 0, 0, kAuto, 0x00FFFF},
      {"highlight none", "<w:highlight w:val=\"none\"/>", -200, 400, 0, 0, 0, 0, kAuto, kNone},
  };
  for (const RunCase& c : cases) {
    const Imported imported = ImportBody(P(R("<w:rPr>" + c.rPr + "</w:rPr>" + T("x"))));
    ASSERT_EQ(imported.code, 0) << c.name;
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    // Position 1 is the single "x", so the run found is the one that carries the properties under
    // test. RunAt fills both records, and the checks below are worthless if it finds no run, hence
    // the assertion.
    ASSERT_TRUE(imported.RunAt(1, run, format)) << c.name;
    // The unary plus makes a plain value of each field before EXPECT_EQ takes its arguments by
    // reference. It also promotes BYTE fields to int, so a failure prints a number and not a
    // character.
    EXPECT_EQ(+format.sHeight, c.height) << c.name;
    EXPECT_EQ(+format.sWeight, c.weight) << c.name;
    EXPECT_EQ(+format.bItalic, c.italic) << c.name;
    EXPECT_EQ(+format.bUnderline, c.underline) << c.name;
    EXPECT_EQ(+format.bStrikeOut, c.strike) << c.name;
    EXPECT_EQ(+run.sVertPos, c.vertical) << c.name;
    EXPECT_EQ(+run.crText, c.color) << c.name;
    EXPECT_EQ(+run.crShading, c.shading) << c.name;
    // No case in the table names a font, so the default face must survive each of the other
    // properties.
    EXPECT_STREQ(format.szFaceName, "Times New Roman") << c.name;
  }
}

// One w:pPr and the paragraph fields it must give. The tabs are a prefix of the format's tab
// array, so a case lists just as many entries as its rule needs.
struct ParagraphCase {
  const char* name;
  std::string pPr;
  WORD flags;
  SHORT left;
  SHORT first;
  WORD line;
  SHORT before;
  std::vector<WORD> tabs;  // the first positions
};

TEST(Content, ParagraphPropertiesBecomeHostFormats) {
  // In the flags, 0x20 is set by default and goes when widow control is off. The top two bits hold
  // the alignment: 0x8000 centred, 0x4000 right, both for justified. Right-to-left adds 0x100 and
  // swaps the sides, so its start is right-aligned and its end has neither bit. Line spacing is a
  // percentage (360 / 240 gives 150), or 0x8000 plus the distance when it is exact or negative,
  // together with flag 0x02.
  const std::vector<ParagraphCase> cases = {
      {"defaults", "", 0x20, 0, 0, 100, 0, {720, 1440}},
      {"centred", "<w:jc w:val=\"center\"/>", 0x8020, 0, 0, 100, 0, {720}},
      {"right", "<w:jc w:val=\"right\"/>", 0x4020, 0, 0, 100, 0, {720}},
      {"justified", "<w:jc w:val=\"both\"/>", 0xC020, 0, 0, 100, 0, {720}},
      {"right to left, start", "<w:bidi/>", 0x4000 | 0x120, 0, 0, 100, 0, {720}},
      {"right to left, end", "<w:bidi/><w:jc w:val=\"end\"/>", 0x120, 0, 0, 100, 0, {720}},
      {"keeps", "<w:keepNext/><w:keepLines/><w:pageBreakBefore/><w:widowControl w:val=\"0\"/>", 0x19, 0, 0, 100, 0, {720}},
      {"line 1.5", "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>", 0x20, 0, 0, 150, 0, {720}},
      {"negative line", "<w:spacing w:line=\"-300\"/>", 0x22, 0, 0, 0x8000 | 300, 0, {720}},
      {"exact line", "<w:spacing w:line=\"240\" w:lineRule=\"exact\"/>", 0x22, 0, 0, 0x8000 | 240,
       0, {720}},
      {"space before", "<w:spacing w:before=\"120\"/>", 0x20, 0, 0, 100, 120, {720}},
      {"space before under auto spacing",
       "<w:spacing w:before=\"120\" w:beforeAutospacing=\"1\"/>", 0x20, 0, 0, 100, 0, {720}},
      {"huge space kept in range", "<w:spacing w:before=\"99999999\"/>", 0x20, 0, 0, 100, 32767,
       {720}},
      {"hanging indent", "<w:ind w:left=\"720\" w:hanging=\"360\"/>", 0x20, 720, -360, 100, 0,
       {720, 1440, 2160}},
      {"hanging beyond the indent", "<w:ind w:left=\"200\" w:hanging=\"500\"/>", 0x20, 200, -200,
       100, 0, {200, 720}},
      {"huge indent kept in range", "<w:ind w:start=\"99999999\"/>", 0x20, 32767, 0, 100, 0,
       {32767}},
  };
  for (const ParagraphCase& c : cases) {
    const Imported imported = ImportBody(P("<w:pPr>" + c.pPr + "</w:pPr>" + R(T("x"))));
    ASSERT_EQ(imported.code, 0) << c.name;
    const std::vector<HB_PARA_FORMAT> formats = imported.ParagraphFormats();
    // front() on an empty vector is undefined, so a story without paragraphs has to stop the test
    // here.
    ASSERT_FALSE(formats.empty()) << c.name;
    const HB_PARA_FORMAT& f = formats.front();
    EXPECT_EQ(+f.wFlags, c.flags) << c.name;
    EXPECT_EQ(+f.sLeft, c.left) << c.name;
    EXPECT_EQ(+f.sFirst, c.first) << c.name;
    EXPECT_EQ(+f.wLineSpacing, c.line) << c.name;
    EXPECT_EQ(+f.sBefore, c.before) << c.name;
    // No side drawn; a between side of none adds 0x80.
    EXPECT_EQ(+f.wBorderFlags, 0x2A0) << c.name;
    // A hanging indent puts a tab at the left indent, ahead of the default stops at multiples of
    // 720: an indent of 200 gives 200, then 720. With an indent of 720 the two coincide and one
    // entry remains. Entries past the listed ones are not compared.
    for (std::size_t i = 0; i < c.tabs.size(); ++i) {
      EXPECT_EQ(+f.aTabs[i].wPos, c.tabs[i]) << c.name << " tab " << i;
    }
  }
}

// Each expected pair is the kind and position of one tab entry. In these cases kind 1 is left, 2
// right, 3 centre, 4 decimal, and 5 a right tab at the edge of the text, whose position is stored
// as 0.
struct TabCase {
  const char* name;
  std::string pPr;
  std::vector<std::pair<BYTE, WORD>> tabs;  // up to the first end entry
};

TEST(Content, TabStops) {
  // After the last explicit stop the defaults go on at the next multiple of 720: past 3000 that is
  // 3600, past 2000 it is 2160. A right tab at 9357 lies 3 short of the text width of 9360 and
  // still counts as the edge, while one at 9000 stays an ordinary right tab followed by the
  // default at 9360.
  const std::vector<TabCase> cases = {
      {"left and centre", "<w:tabs><w:tab w:val=\"left\" w:pos=\"1000\"/>"
       "<w:tab w:val=\"center\" w:pos=\"3000\"/></w:tabs>",
       {{1, 1000}, {3, 3000}, {1, 3600}, {1, 4320}}},
      {"decimal, bar dropped, clear of an absent stop",
       "<w:tabs><w:tab w:val=\"bar\" w:pos=\"500\"/><w:tab w:val=\"decimal\" w:pos=\"2000\"/>"
       "<w:tab w:val=\"clear\" w:pos=\"900\"/></w:tabs>",
       {{4, 2000}, {1, 2160}}},
      {"later stop at one position replaces",
       "<w:tabs><w:tab w:val=\"left\" w:pos=\"1000\"/><w:tab w:val=\"right\" w:pos=\"1000\"/>"
       "</w:tabs>",
       {{2, 1000}, {1, 1440}}},
      {"position 0 not added", "<w:tabs><w:tab w:val=\"left\" w:pos=\"0\"/></w:tabs>",
       {{1, 720}, {1, 1440}}},
      // The text width is 12240 - 2 * 1440 = 9360.
      {"right tab at the right edge", "<w:tabs><w:tab w:val=\"left\" w:pos=\"1000\"/>"
       "<w:tab w:val=\"right\" w:pos=\"9357\"/></w:tabs>",
       {{1, 1000}, {5, 0}}},
      {"right tab short of the edge", "<w:tabs><w:tab w:val=\"right\" w:pos=\"9000\"/></w:tabs>",
       {{2, 9000}, {1, 9360}}},
      {"hanging indent tab before the stops",
       "<w:ind w:left=\"720\" w:hanging=\"360\"/><w:tabs><w:tab w:val=\"left\" w:pos=\"2000\"/></w:tabs>",
       {{1, 720}, {1, 2000}, {1, 2160}}},
  };
  for (const TabCase& c : cases) {
    const Imported imported = ImportBody(P("<w:pPr>" + c.pPr + "</w:pPr>" + R(T("x"))));
    ASSERT_EQ(imported.code, 0) << c.name;
    const std::vector<HB_PARA_FORMAT> formats = imported.ParagraphFormats();
    ASSERT_FALSE(formats.empty()) << c.name;
    // Entries are compared in order from the first, so a bar tab or a stop at 0 that slipped in
    // would shift those after it and fail the case.
    for (std::size_t i = 0; i < c.tabs.size(); ++i) {
      EXPECT_EQ(+formats.front().aTabs[i].bKind, c.tabs[i].first) << c.name << " tab " << i;
      EXPECT_EQ(+formats.front().aTabs[i].wPos, c.tabs[i].second) << c.name << " tab " << i;
    }
  }
}

TEST(Content, ParagraphBordersAndShading) {
  // The first paragraph has two different sides and a patterned shading; the second has a clear
  // shading with automatic fill, which must come out as no shading at all.
  const Imported imported = ImportBody(
      P("<w:pPr><w:pBdr><w:top w:val=\"double\" w:sz=\"6\" w:space=\"4\" w:color=\"0000FF\"/>"
        "<w:left w:val=\"single\" w:sz=\"4\"/><w:between w:val=\"single\"/></w:pBdr>"
        "<w:shd w:val=\"pct50\" w:color=\"000000\" w:fill=\"FFFFFF\"/></w:pPr>" +
        R(T("x"))) +
      P("<w:pPr><w:shd w:val=\"clear\" w:fill=\"auto\"/></w:pPr>" + R(T("y"))));
  ASSERT_EQ(imported.code, 0);
  // The block is parsed directly because the border and shading colours are in the extended format
  // record, which ParagraphFormats() does not return.
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(imported.layout.blocks[0], imported.layout.end, 0), 0);
  // wFormat counts from 1 and the reader's index from 0, hence the subtraction; a wFormat of 0
  // would wrap to a huge unsigned index. The basic and the extended record of one format share the
  // same index.
  const HB_PARA_FORMAT f = r.ParaFormat(r.Paragraph(0).wFormat - 1u);
  const HB_PARA_FORMAT_EXT ext = r.ParaFormatExt(r.Paragraph(0).wFormat - 1u);
  // Top and left drawn; the top side gives width (sz * 20 + 4) / 8, spacing
  // and colour, and a double line.
  EXPECT_EQ(+f.wBorderFlags, (0x200 | 0x40 | 0x4 | 0x1));
  // Integer division gives the width: (6 * 20 + 4) / 8 = 124 / 8 = 15. The spacing of 4 points
  // becomes 4 * 20 = 80.
  EXPECT_EQ(+f.wBorderWidth, 15);
  EXPECT_EQ(+f.wBorderSpace, 80);
  EXPECT_EQ(+ext.crBorder, 0xFF0000u);
  // A 50 percent pattern of black on white lands halfway, 0x7F in each channel. Foreground and
  // fill both take part, so neither colour is expected alone.
  EXPECT_EQ(+ext.crShading, 0x7F7F7Fu);
  const HB_PARA_FORMAT_EXT plain = r.ParaFormatExt(r.Paragraph(1).wFormat - 1u);
  EXPECT_EQ(+plain.crShading, hb::kColorNoBack);
}

// A paragraph border's theme colour comes before its w:color, as a run's
// does: the same theme reference gives a border and a run one colour;
// without a theme, or with no theme colour, w:color stands.
TEST(Content, ParagraphBorderThemeColours) {
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
      "<a:clrScheme name=\"c\"><a:dk1><a:srgbClr val=\"112233\"/></a:dk1>"
      "<a:lt1><a:srgbClr val=\"AABBCC\"/></a:lt1><a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
      "<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2></a:clrScheme></a:themeElements></a:theme>";
  // Builds a one-letter paragraph with a top border carrying the given attributes. The optional
  // second argument goes in front of the text inside the run, so a case can colour the run as
  // well.
  const auto bordered = [](const std::string& attributes, const std::string& run = "") {
    return P("<w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"4\" " + attributes + "/></w:pBdr></w:pPr>" +
             R(run + T("x")));
  };
  // The same attribute string goes on the border and on the run's w:color, so the two colours can
  // be compared with each other without working out the shaded value here.
  const std::string shaded = "w:color=\"000000\" w:themeColor=\"accent2\" w:themeShade=\"BF\"";
  // The order matters: the checks below address these six paragraphs by index 0 to 5. Each holds
  // one letter and its mark, so the letter of paragraph i is at story position 2 * i + 1.
  const std::string body =
      bordered("w:color=\"000000\" w:themeColor=\"accent1\"") +
      bordered(shaded, "<w:rPr><w:color " + shaded + "/></w:rPr>") +
      bordered("w:color=\"FF0000\" w:themeColor=\"junk\"") + bordered("w:color=\"auto\"") +
      bordered("w:themeColor=\"text1\"") +
      P("<w:pPr><w:pStyle w:val=\"Boxed\"/></w:pPr>" + R(T("s")));
  // The last paragraph gets its border through this style, which shows that the theme colour also
  // wins over w:color when the border is not set on the paragraph itself.
  const std::string styles =
      std::string("<w:styles xmlns:w=\"") + kW +
      "\"><w:style w:type=\"paragraph\" w:styleId=\"Boxed\"><w:name w:val=\"Boxed\"/><w:pPr><w:pBdr>"
      "<w:bottom w:val=\"single\" w:color=\"00FF00\" w:themeColor=\"accent1\"/></w:pBdr></w:pPr>"
      "</w:style></w:styles>";
  // The same body and styles are imported twice, and only the theme part and its relationship
  // differ. A theme reference must therefore fall back to w:color by itself when there is nothing
  // to look it up in.
  for (const bool withTheme : {true, false}) {
    SCOPED_TRACE(withTheme ? "with a theme" : "without a theme");
    PartMap parts = DocumentParts(body);
    AddStylesPart(parts, styles);
    if (withTheme) {
      std::string& rels = parts["word/_rels/document.xml.rels"];
      // The theme is found through a relationship, so the entry goes in before the closing tag of
      // the list. If that tag were not there, rfind would return npos and insert would throw
      // instead of building a package that quietly lacks its theme.
      rels.insert(rels.rfind("</Relationships>"),
                  "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                  "2006/relationships/theme\" Target=\"theme/theme1.xml\"/>");
      parts["word/theme/theme1.xml"] = theme;
    }
    const Imported imported = Import(BuildPackage(parts));
    ASSERT_EQ(imported.code, 0);
    CHostBlockReader r;
    ASSERT_EQ(r.TryParse(imported.layout.blocks[0], imported.layout.end, 0), 0);
    // The lambda below reads paragraphs without a check of its own, so this count is what keeps
    // indices 0 to 5 within the block.
    ASSERT_GE(r.ParagraphCount(), 6u);
    const auto border = [&](std::size_t i) { return r.ParaFormatExt(r.Paragraph(i).wFormat - 1u).crBorder; };
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    ASSERT_TRUE(imported.RunAt(3, run, format));  // the second paragraph's
    // accent1 is 4F81BD, which reads 0xBD814F with red in the low byte. Without the theme the
    // w:color of the same border, black, is used.
    EXPECT_EQ(+border(0), withTheme ? 0xBD814Fu : 0u);
    if (withTheme) {
      EXPECT_EQ(+border(1), +run.crText);
      // Equality alone would also hold if both sides ignored w:themeShade. Plain accent2, C0504D,
      // is 0x4D50C0, so a different value shows that the shade was applied.
      EXPECT_NE(+run.crText, 0x4D50C0u);  // shaded
    } else {
      EXPECT_EQ(+border(1), 0u);
    }
    // An unknown theme name counts as no theme colour, so the red of w:color is expected in both
    // passes.
    EXPECT_EQ(+border(2), 0x0000FFu);
    EXPECT_EQ(+border(3), hb::kColorAuto);
    // text1 resolves to the dk1 entry of the scheme, 112233. This border has no w:color to fall
    // back to, so without a theme it ends up automatic.
    EXPECT_EQ(+border(4), withTheme ? 0x332211u : hb::kColorAuto);
    EXPECT_EQ(+border(5), withTheme ? 0xBD814Fu : 0x00FF00u);
  }
}

// Neither run sets a text colour. On solid black the automatic colour has to become an explicit
// white to stay legible, while on yellow it is left automatic.
TEST(Content, AutomaticTextOnDarkShadingIsWhite) {
  const Imported imported = ImportBody(
      P(R("<w:rPr><w:shd w:val=\"solid\" w:color=\"000000\"/></w:rPr>" + T("a")) +
        R("<w:rPr><w:shd w:val=\"clear\" w:fill=\"FFFF00\"/></w:rPr>" + T("b"))));
  ASSERT_EQ(imported.code, 0);
  HB_CHAR_RUN run;
  HB_CHAR_FORMAT format;
  ASSERT_TRUE(imported.RunAt(1, run, format));
  EXPECT_EQ(+run.crShading, 0u);
  EXPECT_EQ(+run.crText, 0xFFFFFFu);
  ASSERT_TRUE(imported.RunAt(2, run, format));
  EXPECT_EQ(+run.crShading, 0x00FFFFu);
  EXPECT_EQ(+run.crText, hb::kColorAuto);
}

TEST(Content, PageBackground) {
  struct Row {
    const char* background;
    COLORREF page;
  };
  // 0x80000000 stands for a page without a colour of its own. It is expected for an automatic
  // colour, for a missing element, and also for a background with a fill child, where the red of
  // w:color must not be used.
  for (const Row row : {Row{"<w:background w:color=\"FF0000\"/>", 0x0000FF},
                        Row{"<w:background w:color=\"auto\"/>", 0x80000000u},
                        Row{"<w:background w:color=\"FF0000\"><v:fill/></w:background>", 0x80000000u},
                        Row{"", 0x80000000u}}) {
    PartMap parts = DocumentParts(P(R(T("x"))));
    std::string& doc = parts["word/document.xml"];
    // The background element belongs before w:body. The v prefix has to be declared on the root,
    // or the row with v:fill would not be namespace-correct XML; the second insertion does that
    // next to the existing r declaration.
    doc.insert(doc.find("<w:body>"), row.background);
    doc.insert(doc.find(" xmlns:r="), " xmlns:v=\"urn:schemas-microsoft-com:vml\"");
    const Imported imported = Import(BuildPackage(parts));
    ASSERT_EQ(imported.code, 0) << row.background;
    EXPECT_EQ(+imported.layout.docData.head.crPage, row.page) << row.background;
  }
}

// The w:sectPr children of one section and the page it must give. The two flag fields are masks:
// each bit in them has to be set, other bits are ignored, and a mask of 0 therefore checks
// nothing.
struct SectionCase {
  const char* name;
  std::string sectPr;  // children of the body's w:sectPr; null: none at all
  bool present;
  LONG width, height;
  SHORT left, right, top, header;
  WORD columns;
  DWORD pageFlags;  // bits checked
  WORD parts;       // bits checked
};

TEST(Content, SectionProperties) {
  // Out-of-range values: side margins of 7000 + 6000 = 13000 exceed the page width of 12240, and
  // both become 0. A header distance of 9000 exceeds half the height, 7920, and becomes 720. On a
  // page 1400 high 720 also exceeds the half, 700, and the result is 0. Sixty columns are cut to
  // 45, and a column count of 2 with one w:col listed gives 1.
  const std::vector<SectionCase> cases = {
      {"no section", "", false, 12240, 15840, 1440, 1440, 1440, 720, 1,
       hb::kSfPortrait | hb::kSfNewPage | hb::kSfEqualColumns, hb::kSpPageBorder},
      {"landscape letter", "<w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/>", true,
       15840, 12240, 1440, 1440, 1440, 720, 1, hb::kSfLandscape, hb::kSpPageBorder},
      {"margins wider than the page", "<w:pgMar w:left=\"7000\" w:right=\"6000\"/>", true, 12240,
       15840, 0, 0, 1440, 720, 1, 0, 0},
      {"negative margin", "<w:pgMar w:top=\"-500\"/>", true, 12240, 15840, 1440, 1440, 0, 720, 1,
       0, 0},
      {"header beyond half the page", "<w:pgMar w:header=\"9000\"/>", true, 12240, 15840, 1440,
       1440, 1440, 720, 1, 0, 0},
      {"header on a low page", "<w:pgSz w:h=\"1400\"/><w:pgMar w:top=\"0\" w:bottom=\"0\" "
       "w:header=\"9000\"/>", true, 12240, 1400, 1440, 1440, 0, 0, 1, 0, 0},
      {"sixty columns", "<w:cols w:num=\"60\"/>", true, 12240, 15840, 1440, 1440, 1440, 720, 45,
       hb::kSfEqualColumns, 0},
      {"one column of its own width",
       "<w:cols w:num=\"2\" w:equalWidth=\"0\"><w:col w:w=\"3000\"/></w:cols>", true, 12240,
       15840, 1440, 1440, 1440, 720, 1, 0, 0},
      {"two unequal columns",
       "<w:cols w:num=\"2\" w:equalWidth=\"0\"><w:col w:w=\"3000\" w:space=\"500\"/>"
       "<w:col w:w=\"4000\"/></w:cols>",
       true, 12240, 15840, 1440, 1440, 1440, 720, 2, 0,
       hb::kSpColumnWidths | hb::kSpColumnSpacings},
      {"continuous restart", "<w:type w:val=\"continuous\"/><w:pgNumType w:start=\"5\"/>", true,
       12240, 15840, 1440, 1440, 1440, 720, 1, hb::kSfContinuous | hb::kSfRestartPages, 0},
  };
  for (const SectionCase& c : cases) {
    // An empty w:sectPr and none at all are different inputs, so a separate flag decides whether
    // the element is written.
    const std::string body = P(R(T("x"))) + (c.present ? "<w:sectPr>" + c.sectPr + "</w:sectPr>" : "");
    const Imported imported = ImportBody(body);
    ASSERT_EQ(imported.code, 0) << c.name;
    // One section is expected even for the body without w:sectPr. The assertion also protects the
    // index on the next line.
    ASSERT_EQ(imported.layout.sections.size(), 1u) << c.name;
    const CHostSectionEntry& s = imported.layout.sections[0];
    EXPECT_EQ(+s.head.lPageWidth, c.width) << c.name;
    EXPECT_EQ(+s.head.lPageHeight, c.height) << c.name;
    EXPECT_EQ(+s.head.sMarginLeft, c.left) << c.name;
    EXPECT_EQ(+s.head.sMarginRight, c.right) << c.name;
    EXPECT_EQ(+s.head.sMarginTop, c.top) << c.name;
    EXPECT_EQ(+s.head.sHeaderDist, c.header) << c.name;
    EXPECT_EQ(+s.page.wColumns, c.columns) << c.name;
    EXPECT_EQ(+s.head.dwFlags & c.pageFlags, c.pageFlags) << c.name;
    EXPECT_EQ(+s.head.wParts & c.parts, c.parts) << c.name;
    // The first section gives the document's page.
    const HB_DOCDATA_HEAD& d = imported.layout.docData.head;
    EXPECT_EQ(+d.lPageWidth, c.width) << c.name;
    EXPECT_EQ(+d.sMarginLeft, c.left) << c.name;
  }
}

TEST(Content, PageBorders) {
  // The three sides differ in style so that each width rule is seen once, and the right side is
  // left out to show what an absent side gives.
  const Imported imported = ImportBody(
      P(R(T("x"))) +
      "<w:sectPr><w:pgBorders w:display=\"firstPage\" w:offsetFrom=\"page\">"
      "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"24\" w:color=\"00FF00\"/>"
      "<w:left w:val=\"apples\" w:sz=\"12\"/><w:bottom w:val=\"double\" w:sz=\"6\"/>"
      "</w:pgBorders></w:sectPr>");
  ASSERT_EQ(imported.code, 0);
  ASSERT_EQ(imported.layout.sections.size(), 1u);
  const CHostSectionEntry& s = imported.layout.sections[0];
  // The pointer is null when a section has no border record, so it has to be checked before the
  // record is loaded through it.
  ASSERT_NE(s.pPageBorder, nullptr);
  const HB_PAGE_BORDER b = hb::LoadRecord<HB_PAGE_BORDER>(s.pPageBorder);
  // Line widths are in eighths of a point and the result in twentieths: 4 * 20 / 8 = 10. The
  // double line below counts its width twice, 2 * (6 * 20 / 8) = 30, and the apples border takes
  // 12 as whole points, 12 * 20 = 240.
  EXPECT_EQ(+b.sWidthTop, 10);
  EXPECT_EQ(+b.sSpaceTop, 480);
  EXPECT_EQ(+b.crTop, 0x00FF00u);
  EXPECT_EQ(+b.sWidthLeft, 240);  // an art border counts points
  EXPECT_EQ(+b.sWidthBottom, 30);
  EXPECT_EQ(+b.sWidthRight, 0);
  EXPECT_EQ(+b.crRight, hb::kColorAuto);
  // Around header and footer, first page only, measured from the page.
  EXPECT_EQ(+b.dwFlags, 0x6u | 0x8u);
}

TEST(Content, SecondSectionInheritsTheStartButNotTheRestart) {
  // The first w:sectPr sits in the paragraph that ends its section; the empty one at the end of
  // the body closes the second. That second section names no start, so it must not carry the
  // restart flag.
  const std::string body = P("<w:pPr><w:sectPr><w:pgNumType w:start=\"4\"/></w:sectPr></w:pPr>" +
                             R(T("one"))) +
                           P(R(T("two"))) + "<w:sectPr/>";
  const Imported imported = ImportBody(body);
  ASSERT_EQ(imported.code, 0);
  ASSERT_EQ(imported.layout.sections.size(), 2u);
  EXPECT_TRUE(+imported.layout.sections[0].head.dwFlags & hb::kSfRestartPages);
  EXPECT_FALSE(+imported.layout.sections[1].head.dwFlags & hb::kSfRestartPages);
  EXPECT_EQ(imported.StoryText(), u"one\ntwo\n");
}

// The text of a header or footer story, without its closing unit.
std::u16string SlotText(const CHostSectionSlot& slot) {
  // A slot without a story of its own gives a marker, which keeps it apart from a story that
  // exists but is empty.
  if (slot.pStory == nullptr) return u"<none>";
  CHostBlockReader r;
  // This helper returns a value and cannot use ASSERT, so a story that does not parse comes back
  // as a marker that fails the caller's comparison.
  if (r.TryParse(slot.pStory, slot.pStory + slot.storySize, 0) != 0) return u"<bad>";
  return std::u16string(r.Text().substr(0, r.View().nChars));
}

// Three sections whose default headers name parts A, B and A, and footers
// that all name one part.
TEST(Content, HeadersAcrossThreeSections) {
  // The sections share one footer id and differ in the header id alone, so the two ways of reusing
  // a story can be told apart in one document.
  const auto sect = [](const char* header) {
    return std::string("<w:sectPr><w:headerReference w:type=\"default\" r:id=\"") + header +
           "\"/><w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr>";
  };
  PartMap parts = DocumentParts(P("<w:pPr>" + sect("rIdA") + "</w:pPr>" + R(T("one"))) +
                                P("<w:pPr>" + sect("rIdB") + "</w:pPr>" + R(T("two"))) +
                                P(R(T("three"))) + sect("rIdA"));
  AddStoryPart(parts, "rIdA", true, P(R(T("head A"))));
  AddStoryPart(parts, "rIdB", true, P(R(T("head B"))));
  AddStoryPart(parts, "rIdF", false, P(R(T("foot"))));
  const Imported imported = Import(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(imported.StoryText(), u"one\ntwo\nthree\n");
  const std::vector<CHostSectionEntry>& s = imported.layout.sections;
  ASSERT_EQ(s.size(), 3u);
  // The last paragraph of a header story ends it with the story end.
  EXPECT_EQ(SlotText(s[0].slots[hb::kSlotHeader]), u"head A");
  EXPECT_EQ(SlotText(s[1].slots[hb::kSlotHeader]), u"head B");
  // The third section shows the first one's header by number, without a
  // copy of its own.
  EXPECT_EQ(s[2].slots[hb::kSlotHeader].pStory, nullptr);
  // The header repeats one from two sections back, so it is linked by section number, counted from
  // 1. The footer repeats that of the section directly before and needs just a take-over flag.
  EXPECT_EQ(+s[2].head.wLinkHeader, 1);
  // The footer is read once and taken over by the sections after.
  EXPECT_EQ(SlotText(s[0].slots[hb::kSlotFooter]), u"foot");
  EXPECT_EQ(s[1].slots[hb::kSlotFooter].pStory, nullptr);
  EXPECT_EQ(s[2].slots[hb::kSlotFooter].pStory, nullptr);
  EXPECT_TRUE(+s[1].head.dwFlags & hb::TakeOverFlag(2));
  EXPECT_TRUE(+s[2].head.dwFlags & hb::TakeOverFlag(2));
}

// A header part that writes no story (here a footer root in a header slot)
// is read once, not again for every later section that references it: two
// thousand sections reading a part of 1 MB each would exhaust the import's
// extraction budget of 2 GiB.
TEST(Content, AHeaderPartThatWritesNoStoryIsReadOnce) {
  std::string body;
  const std::string sect =
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdA\"/></w:sectPr>";
  // 2100 readings of 1 MiB come to 2100 MiB, above the budget of 2048 MiB, so an import that reads
  // the part for each section fails the code check below. Fewer than 2049 sections would no longer
  // show the difference.
  constexpr int kSections = 2100;
  // The loop writes one section less than the total, because the w:sectPr at the end of the body
  // closes the last one.
  for (int i = 0; i + 1 < kSections; ++i) body += P("<w:pPr>" + sect + "</w:pPr>" + R(T("s")));
  body += P(R(T("last"))) + sect;
  PartMap parts = DocumentParts(body);
  AddStoryPart(parts, "rIdA", true, "");
  // AddStoryPart supplies the relationship, and only the content is replaced here. The key has to
  // match the part name it uses; with another name, operator[] would add a part that nothing
  // refers to, and the large part would not be read at all.
  std::string& part = parts["word/headerrIdA.xml"];
  part = "<?xml version=\"1.0\"?><w:ftr xmlns:w=\"" + std::string(kW) + "\">" +
         std::string(std::size_t{1} << 20, ' ') + "</w:ftr>";
  const Imported imported = Import(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  ASSERT_EQ(imported.layout.sections.size(), std::size_t{kSections});
  // With no story to share, later sections must not point at one either: neither a link number nor
  // the take-over flag may appear in any of them.
  for (const CHostSectionEntry& s : imported.layout.sections) {
    EXPECT_EQ(s.slots[hb::kSlotHeader].pStory, nullptr);
    EXPECT_EQ(+s.head.wLinkHeader, 0);
    EXPECT_FALSE(+s.head.dwFlags & hb::TakeOverFlag(0));
  }
}

// A reference takes the first relationship with its id.
TEST(Content, AReferenceTakesTheFirstRelationshipOfItsId) {
  PartMap parts = DocumentParts(
      P(R(T("x"))) + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdA\"/></w:sectPr>");
  AddStoryPart(parts, "rIdA", true, P(R(T("first"))));
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // The second entry with the same id goes in at the end of the list, after the one from
  // AddStoryPart, so the order in the file decides which one is the first.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdA\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/header\" Target=\"second.xml\"/>");
  parts["word/second.xml"] = "<?xml version=\"1.0\"?><w:hdr xmlns:w=\"" + std::string(kW) +
                             "\">" + P(R(T("second"))) + "</w:hdr>";
  const Imported imported = Import(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(SlotText(imported.layout.sections.at(0).slots[hb::kSlotHeader]), u"first");
}

TEST(Content, FirstPageHeaderNeedsATitlePage) {
  // Both documents hold the same reference to a first-page header; w:titlePg alone decides whether
  // its story is imported.
  const auto body = [](bool titlePage) {
    return P(R(T("x"))) +
           std::string("<w:sectPr><w:headerReference w:type=\"first\" r:id=\"rIdA\"/>") +
           (titlePage ? "<w:titlePg/>" : "") + "</w:sectPr>";
  };
  for (const bool titlePage : {true, false}) {
    PartMap parts = DocumentParts(body(titlePage));
    AddStoryPart(parts, "rIdA", true, P(R(T("first"))));
    const Imported imported = Import(BuildPackage(parts));
    ASSERT_EQ(imported.code, 0);
    ASSERT_EQ(imported.layout.sections.size(), 1u);
    EXPECT_EQ(imported.layout.sections[0].slots[hb::kSlotHeaderFirst].pStory != nullptr, titlePage);
  }
}

TEST(Content, LongHeaderIsCutToOneBlockAtAParagraphEnd) {
  std::string header;
  const std::string line(99, 'h');
  // 700 paragraphs of 99 letters and a mark are 70000 characters, more than a 16-bit count can
  // hold, so the story cannot go into the block whole.
  for (int i = 0; i < 700; ++i) header += P(R(T(line)));
  PartMap parts = DocumentParts(P(R(T("x"))) +
                                "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdA\"/></w:sectPr>");
  AddStoryPart(parts, "rIdA", true, header);
  const Imported imported = Import(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  const CHostSectionSlot& slot = imported.layout.sections.at(0).slots[hb::kSlotHeader];
  ASSERT_NE(slot.pStory, nullptr);
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(slot.pStory, slot.pStory + slot.storySize, 0), 0);
  const std::u16string_view text = r.Text();
  // 655 whole paragraphs of 100 characters fit; the cut falls after the
  // last one's end.
  EXPECT_EQ(+r.View().nChars, 65500);
  // The mark of paragraph 655 stays in the text here. In a header that fits, the last mark merges
  // with the end of the story, as in the test across three sections.
  EXPECT_EQ(text[65499], u'\n');
}

TEST(Content, LongStoryIsCutIntoBlocksAtParagraphEnds) {
  std::string body;
  const std::string line(99, 'x');
  // 450 paragraphs of 100 characters each, marks included, give 45000 in total.
  for (int i = 0; i < 450; ++i) body += P(R(T(line)));
  const Imported imported = ImportBody(body);
  ASSERT_EQ(imported.code, 0);
  EXPECT_GE(imported.layout.blocks.size(), 3u);
  const std::u16string text = imported.StoryText();
  // Joining the blocks must give back the exact length: a character lost at a cut, or a paragraph
  // mark added there, would change the sum.
  EXPECT_EQ(text.size(), 450u * 100u);
}

}  // namespace
}  // namespace importcontent

namespace importcontent {
namespace {

// The run's font (w:rFonts, first of ascii, hAnsi, eastAsia, cs) becomes the
// face of its host format, and its language (w:lang val) the run's language.
TEST(Content, RunFontAndLanguage) {
  // The face is checked in two forms, the narrow name of the basic format and the wide one of the
  // extended record, since they differ when the name has characters outside the ANSI code page.
  struct Case {
    const char* name;
    std::string rPr;
    const char* face;
    const char16_t* wideFace;
    WORD language;
  };
  // The long name has 36 characters and is cut to 31, which leaves room for the terminating NUL in
  // a field of 32. The non-ANSI name turns into question marks in the narrow form and survives in
  // the wide one. A language may be a tag or a hexadecimal number, and an unknown tag gives 0.
  const std::vector<Case> cases = {
      {"none", "", "Times New Roman", u"Times New Roman", 0},
      {"ascii", "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Arial\"/>", "Calibri", u"Calibri", 0},
      {"hAnsi only: a letter below U+0080 takes the ascii font", "<w:rFonts w:hAnsi=\"Arial\"/>",
       "Times New Roman", u"Times New Roman", 0},
      {"theme only keeps the default", "<w:rFonts w:asciiTheme=\"minorHAnsi\"/>",
       "Times New Roman", u"Times New Roman", 0},
      {"long name cut to its field",
       "<w:rFonts w:ascii=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"/>",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 0},
      {"non-ANSI name", "<w:rFonts w:ascii=\"\xE5\xAE\x8B\xE4\xBD\x93\"/>", "??",
       u"\u5B8B\u4F53", 0},
      {"language tag", "<w:lang w:val=\"de-DE\"/>", "Times New Roman", u"Times New Roman",
       0x0407},
      {"language as hex", "<w:lang w:val=\"040C\"/>", "Times New Roman", u"Times New Roman",
       0x040C},
      {"unknown language", "<w:lang w:val=\"xx-unknown\"/>", "Times New Roman",
       u"Times New Roman", 0},
  };
  for (const Case& c : cases) {
    const Imported imported = ImportBody(P(R("<w:rPr>" + c.rPr + "</w:rPr>" + T("x"))));
    ASSERT_EQ(imported.code, 0) << c.name;
    ASSERT_FALSE(imported.layout.blocks.empty()) << c.name;
    CHostBlockReader reader;
    ASSERT_EQ(reader.TryParse(imported.layout.blocks[0], imported.layout.end, 0), 0) << c.name;
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    ASSERT_TRUE(imported.RunAt(1, run, format)) << c.name;
    EXPECT_STREQ(format.szFaceName, c.face) << c.name;
    // RunAt returns just the basic format, so the wide name is fetched from the reader with the
    // run's own 1-based format number.
    const HB_CHAR_FORMAT_EXT ext = reader.CharFormatExt(run.wFormat - 1u);
    EXPECT_EQ(std::u16string(ext.wszFaceName), c.wideFace) << c.name;
    // The body has a single run of text, so run 0 is the one RunAt found at position 1.
    EXPECT_EQ(+reader.RunExt(0).wLanguage, c.language) << c.name;
  }
}

}  // namespace
}  // namespace importcontent
