// Host characters to XML, properties as differences from the style, and a
// document without style records.
#include <gtest/gtest.h>

#include "export/cfexport.h"
#include "export_support.h"

using exptest::Count;
using exptest::ExportDocument;
using exptest::OneBlock;

namespace {

// Exports the document and hands back its main part as text. The code check does not stop the
// test, and the lookup with [] yields an empty string when the part is absent, so a failed export
// shows up as failed searches in the caller.
std::string Body(const testhb::TestDocument& d) {
  exptest::ExportResult r = ExportDocument(d);
  EXPECT_EQ(r.code, 0);
  return r.parts["word/document.xml"];
}

// The concatenated contents of every w:t.
std::string Texts(const std::string& xml) {
  // Each w:t's content is followed by a bar, so a change in how text is divided into elements
  // shows: "ab|" is one element, "a|b|" is two.
  std::string out;
  const std::string open = "<w:t xml:space=\"preserve\">";
  // The step past the opening tag in the body also moves the next search forward; without it the
  // same element would be found again without end.
  for (std::size_t p = xml.find(open); p != std::string::npos; p = xml.find(open, p)) {
    p += open.size();
    const std::size_t e = xml.find("</w:t>", p);
    out += xml.substr(p, e - p);
    out += '|';
  }
  return out;
}

}  // namespace

TEST(ExportCharacters, TableOfHostCharacters) {
  struct Case {
    std::u16string text;
    std::string texts;   // w:t contents joined by '|'
    std::string element; // an element that must appear ("" none)
    std::size_t count;   // how often
  };
  // Some literals are split, as in u"a\x0B" u"b", because a hex escape takes every hex digit that
  // follows and would swallow the letter b. The expectations fall into groups: breaks and soft
  // hyphens close the current w:t, a tab stays inside it, direction marks and the listed control
  // characters vanish without dividing it, and a lone surrogate half becomes a space.
  const Case cases[] = {
      {u"a\tb", "a\tb|", "", 0},
      {u"a\x0B" u"b", "a|b|", "<w:br w:type=\"textWrapping\"/>", 1},
      {u"a\x0C" u"b", "a|b|", "<w:br w:type=\"page\"/>", 1},
      {u"a\x0E" u"b", "a|b|", "<w:br w:type=\"column\"/>", 1},
      {u"a\x1F" u"b\x1E" u"c", "a|b|c|", "<w:softHyphen/>", 2},
      {u"a\x202A\x202B\x202C\x202D\x202E" u"b", "ab|", "", 0},
      {u"a\x02\x03\x07\x08\x1B" u"b", "ab|", "", 0},
      {u"x\U0001F600y", "x\xF0\x9F\x98\x80y|", "", 0},
      {u"x\xD800y", "x y|", "", 0},
      {u"x\xDC00y", "x y|", "", 0},
      {u"<&>\"'", "&lt;&amp;&gt;\"'|", "", 0},
  };
  for (const Case& c : cases) {
    const std::string xml = Body(OneBlock(c.text));
    SCOPED_TRACE(c.texts);
    EXPECT_EQ(Texts(xml), c.texts);
    // An empty element string means the case expects nothing beyond its text.
    if (!c.element.empty()) {
      EXPECT_EQ(Count(xml, c.element), c.count);
    }
    std::string message;
    EXPECT_TRUE(exptest::WellFormed(xml, &message)) << message;
  }
}

TEST(ExportCharacters, BreakWithoutPendingTextGetsItsOwnRun) {
  const std::string xml = Body(OneBlock(u"\x0C" u"a"));
  const std::size_t br = xml.find("<w:br w:type=\"page\"/>");
  ASSERT_NE(br, std::string::npos);
  // The break's run comes before the run of the text.
  EXPECT_LT(br, xml.find("<w:t xml:space=\"preserve\">a</w:t>"));
}

// In UTF-16 units x is 1, the high half 2, the low half 3 and y 4, so runs of two units each cut
// the pair in the middle. The pair as a whole leaves one space, and it appears in the second run's
// text.
TEST(ExportCharacters, SurrogatePairSplitByARunBoundaryBecomesASpace) {
  testhb::TestDocument d = OneBlock(u"x\U0001F600y");
  testhb::TestTextBlock& b = d.blocks[0];
  HB_CHAR_RUN r1{};
  r1.wFormat = 1;
  r1.wStart = 1;
  r1.wLength = 2;  // x and the high half
  // Zero is a real colour, black (ColourAndShadingHelpers formats 0 as 000000), so a zeroed run
  // needs its colours set to the values for automatic and for no background.
  r1.crText = hb::kColorAuto;
  r1.crShading = hb::kColorNoBack;
  HB_CHAR_RUN r2 = r1;
  r2.wStart = 3;
  r2.wLength = 2;
  b.runs = {r1, r2};
  EXPECT_EQ(Texts(Body(d)), "x| y|");
}

TEST(ExportCharacters, ParagraphsAndRunsFollowTheBlock) {
  testhb::TestDocument d = OneBlock(u"one\ntwo");
  testhb::TestTextBlock& b = d.blocks[0];
  HB_CHAR_FORMAT bold{};
  bold.sHeight = -240;
  bold.sWeight = 700;
  // A run's wFormat counts from 1: format 1 is the plain entry at index 0, format 2 the bold one
  // at index 1.
  b.charFormats = {HB_CHAR_FORMAT{}, bold};
  b.charFormats[0].sHeight = -200;
  b.charFormats[0].sWeight = 400;
  HB_CHAR_RUN r1{};
  r1.wFormat = 1;
  r1.wStart = 1;
  r1.wLength = 5;
  r1.crText = hb::kColorAuto;
  r1.crShading = hb::kColorNoBack;
  HB_CHAR_RUN r2 = r1;
  r2.wFormat = 2;
  // Units 1 to 5 are "one", the paragraph mark and "t", so the bold run starts at "w" and the
  // second word is written as two texts, "t" and "wo". Its length of 3 reaches one unit past the
  // text, which takes in the closing mark.
  r2.wStart = 6;
  r2.wLength = 3;
  b.runs = {r1, r2};
  const std::string xml = Body(d);
  EXPECT_EQ(Count(xml, "<w:p>"), 2u);
  EXPECT_EQ(Texts(xml), "one|t|wo|");
  EXPECT_EQ(Count(xml, "<w:b/>"), 2u);  // the run "wo" and the mark of its paragraph
}

TEST(ExportCharacters, DocumentWithoutStylesKeepsItsText) {
  // No style records at all: every paragraph is written, without w:pStyle.
  testhb::TestDocument d = OneBlock(u"alpha\nbeta\ngamma");
  // Guards the premise: if the helper began to supply a style, the checks below would no longer
  // test a document without any.
  ASSERT_TRUE(d.docData.styles.empty());
  const std::string xml = Body(d);
  EXPECT_EQ(Texts(xml), "alpha|beta|gamma|");
  EXPECT_EQ(Count(xml, "<w:pStyle"), 0u);
}

TEST(ExportCharacters, LongStoryOverSeveralBlocks) {
  testhb::TestDocument d;
  for (int i = 0; i < 3; ++i) {
    testhb::TestTextBlock b;
    b.text = u"block" + std::u16string(1, char16_t(u'0' + i)) + u"\n";
    d.blocks.push_back(b);
  }
  const std::string xml = Body(d);
  // The closing paragraph of a block that is followed by another is not
  // written; the last block's closing paragraph is the document's last.
  EXPECT_EQ(Texts(xml), "block0|block1|block2|");
  // Three paragraphs with text and one empty closing paragraph; six would mean that each block's
  // closing paragraph had been written.
  EXPECT_EQ(Count(xml, "<w:p>"), 4u);
}

// --- Properties as differences from the style -------------------------------

namespace {

// The face name is copied without its terminator, which the zeroed record supplies.
HB_CHAR_FORMAT_FULL StyleFont(SHORT height, SHORT weight) {
  HB_CHAR_FORMAT_FULL cf{};
  cf.sHeight = height;
  cf.sWeight = weight;
  const char16_t face[] = u"Arial";
  for (int i = 0; face[i]; ++i) cf.wszFaceName[i] = face[i];
  return cf;
}

// One paragraph of text in a document whose only style is `style`.
testhb::TestDocument WithStyle(const std::vector<BYTE>& style, const HB_PARA_FORMAT& paragraph,
                               const HB_CHAR_FORMAT& chars) {
  testhb::TestDocument d = OneBlock(u"text");
  d.docData.styles.push_back(style);
  // Replaces the block's own formats, so that the given style and the given formats alone decide
  // which differences are written.
  d.blocks[0].paraFormats = {paragraph};
  d.blocks[0].paraFormatExts = {exptest::DefaultParaFormat().ext};
  d.blocks[0].charFormats = {chars};
  HB_CHAR_FORMAT_EXT ext{};
  // The same face as in StyleFont, so that the font is no difference; the test that expects no
  // w:rFonts depends on it.
  const char16_t face[] = u"Arial";
  for (int i = 0; face[i]; ++i) ext.wszFaceName[i] = face[i];
  d.blocks[0].charFormatExts = {ext};
  return d;
}

HB_CHAR_FORMAT Chars(SHORT height, SHORT weight) {
  HB_CHAR_FORMAT c{};
  c.sHeight = height;
  c.sWeight = weight;
  return c;
}

// Returns the first run's properties up to its text. Starting from w:r passes over the paragraph
// mark's own w:rPr, which stands earlier, inside w:pPr. The tag is searched without its closing
// bracket so that the empty form is found too. The first run must have both properties and text.
std::string RunProperties(const std::string& xml) {
  const std::size_t r = xml.find("<w:r>");
  const std::size_t a = xml.find("<w:rPr", r);
  const std::size_t e = xml.find("<w:t ", a);
  return xml.substr(a, e - a);
}

// Stops at the paragraph mark's w:rPr, so that run properties cannot satisfy a search meant for
// the paragraph's.
std::string ParagraphProperties(const std::string& xml) {
  const std::size_t a = xml.find("<w:pPr>");
  const std::size_t e = xml.find("<w:rPr", a);
  return xml.substr(a, e - a);
}

}  // namespace

// Size, weight and face equal the style's, so no difference remains, yet the element itself is
// still written, empty.
TEST(ExportProperties, RunEqualToItsStyleHasAnEmptyRunPropertyList) {
  HB_PARA_FORMAT_FULL pf = exptest::DefaultParaFormat();
  const auto style = exptest::MakeStyleRecord(1, u"Normal", StyleFont(-240, 400), pf);
  const std::string xml = Body(WithStyle(style, pf.base, Chars(-240, 400)));
  EXPECT_NE(xml.find("<w:pStyle w:val=\"Normal\"/>"), std::string::npos);
  const std::string rPr = RunProperties(xml);
  EXPECT_TRUE(rPr == "<w:rPr/>\n\t\t\t\t" || rPr.find("<w:rPr/>") == 0) << rPr;
}

TEST(ExportProperties, DifferencesFromTheStyle) {
  struct Case {
    const char* name;
    void (*style)(HB_PARA_FORMAT&);
    void (*paragraph)(HB_PARA_FORMAT&);
    std::string expected;  // in the paragraph properties
    std::string absent;
  };
  const Case cases[] = {
      {"keepNext switched off", [](HB_PARA_FORMAT& f) { f.wFlags |= hb::kPfKeepNext; },
       [](HB_PARA_FORMAT&) {}, "<w:keepNext w:val=\"off\"/>", ""},
      {"keepNext set", [](HB_PARA_FORMAT&) {},
       [](HB_PARA_FORMAT& f) { f.wFlags |= hb::kPfKeepNext; }, "<w:keepNext/>", ""},
      {"equal flags", [](HB_PARA_FORMAT& f) { f.wFlags |= hb::kPfKeepLines; },
       [](HB_PARA_FORMAT& f) { f.wFlags |= hb::kPfKeepLines; }, "", "<w:keepLines"},
      {"line 150", [](HB_PARA_FORMAT&) {}, [](HB_PARA_FORMAT& f) { f.wLineSpacing = 150; },
       "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>", ""},
      {"exact line", [](HB_PARA_FORMAT&) {},
       [](HB_PARA_FORMAT& f) {
         // The high bit accompanies an exact height and is not part of the number: the low bits
         // give 300, written unchanged.
         f.wLineSpacing = 0x8000 | 300;
         f.wFlags |= hb::kPfExactSpacing;
       },
       "<w:spacing w:line=\"300\" w:lineRule=\"exact\"/>", ""},
      {"border 15", [](HB_PARA_FORMAT&) {},
       [](HB_PARA_FORMAT& f) {
         f.wBorderFlags |= hb::kPbTop;
         // Twentieths of a point become the eighths that w:sz uses: 15 * 8 / 20 = 6.
         f.wBorderWidth = 15;
       },
       "<w:top w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"auto\"/>", ""},
      {"border 700", [](HB_PARA_FORMAT&) {},
       [](HB_PARA_FORMAT& f) {
         f.wBorderFlags |= hb::kPbBottom;
         // 700 * 8 / 20 = 280, which is limited to 255.
         f.wBorderWidth = 700;
         // The space is written in whole points: 700 / 20 = 35, limited to 31.
         f.wBorderSpace = 700;
       },
       "<w:bottom w:val=\"single\" w:sz=\"255\" w:space=\"31\" w:color=\"auto\"/>", ""},
      {"hanging indent", [](HB_PARA_FORMAT&) {}, [](HB_PARA_FORMAT& f) { f.sFirst = -360; },
       "<w:ind w:hanging=\"360\"/>", ""},
      {"centred", [](HB_PARA_FORMAT&) {},
       [](HB_PARA_FORMAT& f) { f.wFlags |= hb::kPfAlignCentre; }, "<w:jc w:val=\"center\"/>",
       ""},
      {"tab of the style cleared", [](HB_PARA_FORMAT& f) { f.aTabs[0] = HB_TAB_STOP{1, 720}; },
       [](HB_PARA_FORMAT& f) { f.aTabs[0] = HB_TAB_STOP{3, 1440}; },
       "<w:tab w:val=\"center\" w:pos=\"1440\"/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Style and paragraph start from the same defaults, so what the case's two functions change is
    // the whole difference.
    HB_PARA_FORMAT_FULL spf = exptest::DefaultParaFormat();
    c.style(spf.base);
    HB_PARA_FORMAT_FULL ppf = exptest::DefaultParaFormat();
    c.paragraph(ppf.base);
    const auto style = exptest::MakeStyleRecord(1, u"Body", StyleFont(-240, 400), spf);
    const std::string xml = Body(WithStyle(style, ppf.base, Chars(-240, 400)));
    const std::string pPr = ParagraphProperties(xml);
    if (!c.expected.empty()) {
      EXPECT_NE(pPr.find(c.expected), std::string::npos) << pPr;
    }
    if (!c.absent.empty()) {
      EXPECT_EQ(pPr.find(c.absent), std::string::npos) << pPr;
    }
    EXPECT_TRUE(exptest::WellFormed(xml));
  }
  // The style's tab stop that the paragraph lacks is cleared.
  HB_PARA_FORMAT_FULL spf = exptest::DefaultParaFormat();
  // The loop's tab case looks for the new stop at 1440; here the paragraph has no stop at all and
  // the entry that clears the style's is checked.
  spf.base.aTabs[0] = HB_TAB_STOP{1, 720};
  const auto style = exptest::MakeStyleRecord(1, u"Body", StyleFont(-240, 400), spf);
  const std::string xml =
      Body(WithStyle(style, exptest::DefaultParaFormat().base, Chars(-240, 400)));
  EXPECT_NE(xml.find("<w:tab w:val=\"clear\" w:pos=\"720\"/>"), std::string::npos);
}

TEST(ExportProperties, RunValuesSwitchedOffWhereTheStyleSetsThem) {
  HB_PARA_FORMAT_FULL pf = exptest::DefaultParaFormat();
  HB_CHAR_FORMAT_FULL cf = StyleFont(-240, 700);
  cf.bItalic = 1;
  cf.bUnderline = 1;
  const auto style = exptest::MakeStyleRecord(1, u"Strong", cf, pf, 0, 0x0000FF);
  // The height is in twentieths of a point, 16 points here, and w:sz counts half points, hence 32
  // below.
  testhb::TestDocument d = WithStyle(style, pf.base, Chars(-320, 400));
  d.blocks[0].runs.resize(1);
  // Initialised by position, so the order of the record's fields matters. The low byte of the
  // colour is red: 0x00FF8000 has red 00, green 80 and blue FF, written as 0080FF.
  d.blocks[0].runs[0] = HB_CHAR_RUN{1, 1, 4, 0, 0x00FF8000u, 0, 0, 0, hb::kColorNoBack};
  const std::string rPr = RunProperties(Body(d));
  EXPECT_NE(rPr.find("<w:b w:val=\"off\"/>"), std::string::npos) << rPr;
  EXPECT_NE(rPr.find("<w:i w:val=\"off\"/>"), std::string::npos) << rPr;
  EXPECT_NE(rPr.find("<w:u w:val=\"none\"/>"), std::string::npos) << rPr;
  EXPECT_NE(rPr.find("<w:sz w:val=\"32\"/>"), std::string::npos) << rPr;
  EXPECT_NE(rPr.find("<w:color w:val=\"0080FF\"/>"), std::string::npos) << rPr;
  EXPECT_EQ(rPr.find("<w:rFonts"), std::string::npos) << rPr;  // the style's font
}

TEST(ExportProperties, ColourAndShadingHelpers) {
  // A nonzero high byte, FF or 40 in these two calls, gives auto, while plain zero is black.
  EXPECT_EQ(CFExport::FormatColorHex(0xFF000000u), u"auto");
  EXPECT_EQ(CFExport::FormatColorHex(0x40000000u), u"auto");
  EXPECT_EQ(CFExport::FormatColorHex(0x00000000u), u"000000");
  EXPECT_EQ(CFExport::FormatColorHex(0x00FF8000u), u"0080FF");
  EXPECT_EQ(CFExport::FormatColorHex(0x00FF8000u, true), u"#0080FF");
  // A paragraph without base style gets w:shd with fill auto.
  const std::string xml = Body(OneBlock(u"x"));
  EXPECT_NE(ParagraphProperties(xml).find("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"auto\"/>"),
            std::string::npos);
}

TEST(ExportProperties, LanguageOfARun) {
  testhb::TestDocument d = OneBlock(u"Gr\xFC\xDF" u"e");
  HB_CHAR_RUN_EXT ext{};
  // The Windows language identifier for German in Germany; one value fills all three attributes of
  // w:lang.
  ext.wLanguage = 0x0407;
  d.blocks[0].runExts = {ext};
  const std::string xml = Body(d);
  EXPECT_NE(xml.find("<w:lang w:val=\"de-DE\" w:eastAsia=\"de-DE\" w:bidi=\"de-DE\"/>"),
            std::string::npos);
}

