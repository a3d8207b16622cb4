// Paragraph and run properties: what the direct readers of w:pPr and w:rPr
// put into the import records, their replays from recorded lists, and what
// the conversion makes of them in the host block.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "xml/name_tables.h"

namespace importcontent {
namespace {

// Checks property import at three depths. PropertyProbe and RecordProbe both derive from CFImport
// to reach its state and parse small in-memory fragments: the first copies out the paragraph and
// run records that the direct readers fill, the second the token list that the recorders build.
// Recorded lists are then replayed into fresh records with ApplyTokens, or attached to a table
// style and applied by condition. The HostFormats tests convert a paragraph record directly, or
// import a whole package and look at the host block. Most tests loop over a table of named cases
// and print the case name when a check fails.
std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string T(const std::string& text) { return "<w:t xml:space=\"preserve\">" + text + "</w:t>"; }

// Reads the w:pPr and w:rPr children of a fragment with the content pass's
// property readers and keeps the records they leave.
class PropertyProbe : public CFImport {
 public:
  // The fragments come from memory, so the base gets null pointers and an invalid file handle.
  // InitParsing runs here and not in Read, because some tests use the font list or the converters
  // without parsing anything.
  PropertyProbe() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
    InitParsing();
  }
  // The fragment is wrapped in a root element that binds the prefix w to ns, so the same text can
  // be read as Transitional or Strict. An exception does not leave this method; it ends up in
  // code. A successful read does not write code, so an earlier failure would still be seen.
  void Read(std::string_view inner, const char* ns = kW) {
    const std::string xml = std::string("<w:root xmlns:w=\"") + ns + "\">" + std::string(inner) +
                            "</w:root>";
    try {
      // The part state and the root handler must both be in place before ParseXml, which takes
      // only the bytes and calls back into the handlers.
      m_partState = kStateContentPass;
      // Root belongs to the derived class, while the handler type is a base member pointer, hence
      // the cast. The call is valid because the object parsing is itself a PropertyProbe.
      InstallRootHandler(static_cast<ElementHandler>(&PropertyProbe::Root));
      // The span owns nothing; the local string xml holds the bytes until the parse returns.
      ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                             xml.size()));
    } catch (...) {
      // The code is taken from the exception being handled, so this call has to stay inside the
      // catch block.
      code = flt::CurrentExceptionCode();
    }
  }
  // Converts the current paragraph record with the importer state flags
  // given; the host paragraph format's flag word.
  WORD ConvertParagraph(const FI_PARAFORMAT& format, std::uint32_t stateFlags) {
    // The record is put straight into the importer's current paragraph, so no XML is involved and
    // a test can set combinations of fields directly.
    m_paraFormat = format;
    // Flags are added and never cleared again, so a case that needs them off must use a new probe.
    m_flags |= stateFlags;
    ApplyParagraphFormat();
    // The host format lies in a byte buffer; LoadRecord gets a typed record from it, and the flag
    // word is taken from that.
    return hb::LoadRecord<HB_PARA_FORMAT>(m_hostParaFormat.data()).wFlags;
  }
  // The mask is state of the importer and has to be set before the style is applied, since
  // ApplyTableStyleConditions receives only the style. The results are copied out afterwards. With
  // nothing parsed, the formats start from their defaults, which is what the case with mask 0
  // expects.
  void ApplyConditions(std::uint32_t cellMask, const FI_STYLE& style) {
    SetCellConditionMask(cellMask);
    ApplyTableStyleConditions(style);
    para = m_paraFormat;
    run = m_charFormat;
  }
  // Unlike ApplyConditions this sets no cell mask: it applies the style's own formats and then its
  // whole-table lists.
  void ApplyStyle(const FI_STYLE& style) {
    ApplyStyleFormats(style);
    para = m_paraFormat;
    run = m_charFormat;
  }
  // Stays 0 unless a read fails; then it holds the code of the exception.
  std::int32_t code = 0;
  FI_PARAFORMAT para;
  FI_CHARFORMAT run;
  // The paragraph mark's run properties, taken from w:rPr inside w:pPr. They are separate from
  // run, which is filled by a w:rPr directly under the root.
  FI_CHARFORMAT mark;
  // The importer's current run format as it stood once w:pPr was finished, to show that the mark's
  // properties did not leak into it.
  FI_CHARFORMAT runAfterMark;
  bool markFlag = false;
  // The faces are returned in list order, so the font numbers stored in a run format can index the
  // result directly. The vector is a copy and does not follow fonts added later.
  std::vector<std::u16string> Fonts() const {
    std::vector<std::u16string> faces;
    for (std::size_t i = 0; i < FontCount(); ++i) faces.emplace_back(FontFace(i));
    return faces;
  }
  // SlotFont picks the font number for the slot, taking theme fonts into account. CheckedFont is
  // called first because it throws when that number lies outside the font list, which the test
  // with position 99 relies on.
  std::int32_t FontOf(const FI_CHARFORMAT& format, std::int32_t slot) const {
    CheckedFont(SlotFont(format, slot));
    return SlotFont(format, slot);
  }
  std::int32_t AddFont(std::u16string_view name) { return FindOrAddFont(name); }
  // The slot is the theme number the reader stores, such as 7 for minorHAnsi, and font is a
  // position in the font list, normally the result of AddFont.
  void SetThemeFont(std::int32_t slot, std::int32_t font) { ThemeFontSlots()[slot] = font; }

 private:
  // Runs for the wrapping root element and hands its children to Child.
  void Root() { PushHandler(static_cast<ElementHandler>(&PropertyProbe::Child)); }
  // Picks the reader from the element found. The first handler of each pair deals with the
  // properties inside the element, the second copies the finished records out. An element other
  // than w:pPr and w:rPr installs nothing.
  void Child() {
    if (IsWordElement(elem_idx::pPr)) {
      PushHandlerPair(&CFImport::StartParagraphPropertiesChild,
                      static_cast<ElementHandler>(&PropertyProbe::ParagraphDone));
    } else if (IsWordElement(elem_idx::rPr)) {
      PushHandlerPair(&CFImport::StartRunPropertiesChild,
                      static_cast<ElementHandler>(&PropertyProbe::RunDone));
    }
  }
  // Everything is copied here, at the end of w:pPr, so that the tests see the state at this point
  // and not what a later element makes of it.
  void ParagraphDone() {
    para = m_paraFormat;
    mark = m_markCharFormat;
    runAfterMark = m_charFormat;
    markFlag = (m_flags & kFlagMarkProperties) != 0;
  }
  void RunDone() { run = m_charFormat; }
};

// A failed read is reported with the fragment but does not end the test. The reference returned is
// the caller's own probe, so chained access such as .para is valid as long as that probe lives.
PropertyProbe& ReadProperties(PropertyProbe& probe, const std::string& inner,
                              const char* ns = kW) {
  probe.Read(inner, ns);
  EXPECT_EQ(probe.code, 0) << inner;
  return probe;
}

// Each call uses a new probe, so no flags or formats carry over from one case to the next. The
// record is copied before the probe goes away.
FI_PARAFORMAT Paragraph(const std::string& pPr, const char* ns = kW) {
  PropertyProbe probe;
  return ReadProperties(probe, "<w:pPr>" + pPr + "</w:pPr>", ns).para;
}

// The probe's font list is gone when this returns, so font numbers in the result can no longer be
// turned into names. Tests that look at faces keep their own probe instead.
FI_CHARFORMAT RunOf(const std::string& rPr) {
  PropertyProbe probe;
  return ReadProperties(probe, "<w:rPr>" + rPr + "</w:rPr>").run;
}

// Fields are first moved away from their defaults, so that SetDefaults has something to undo. The
// flags are set to 0 because the default word is not 0: it contains kWidowControl.
TEST(ParagraphProperties, DefaultsOfTheRecord) {
  FI_PARAFORMAT p;
  p.AddTabStop({5, 720});
  p.jc = 1;
  p.flags = 0;
  p.frame.xAlign = 3;
  // 143 is what the reader stores for a single line, and 109 stands for no border.
  p.borders.sides[2].style = 143;
  p.SetDefaults();
  EXPECT_EQ(p.jc, FI_PARAFORMAT::kJcLeft);
  EXPECT_EQ(p.lineRule, FI_PARAFORMAT::kLineAuto);
  EXPECT_EQ(p.line, 240);
  EXPECT_EQ(p.textDirection, -1);
  EXPECT_EQ(p.textAlignment, 1);
  EXPECT_EQ(p.textboxTightWrap, 4);
  EXPECT_EQ(p.outlineLvl, 9);
  EXPECT_EQ(p.flags, FI_PARAFORMAT::kWidowControl);
  // -1 means that no frame alignment was given, which differs from 0, the value an unknown name
  // produces.
  EXPECT_EQ(p.frame.xAlign, -1);
  EXPECT_EQ(p.frame.dropCap, 2);
  EXPECT_EQ(p.frame.hAnchor, 2);
  EXPECT_EQ(p.borders.sides[2].style, 109);
  EXPECT_EQ(p.shading.pattern, 5);
  // The tab stops stay; a copy takes them along, a self-copy keeps them.
  ASSERT_EQ(p.tabs.size(), 1u);
  FI_PARAFORMAT copy;
  copy.Assign(p);
  copy.Assign(copy);
  ASSERT_EQ(copy.tabs.size(), 1u);
  EXPECT_EQ(copy.tabs[0].position, 720);
}

// The whole flag word is compared, so a switch that sets a wrong or additional bit fails as well.
// In the case with all switches on, 17 elements have to produce the 17 bits of 0x3FFE5C, next to
// the widow control bit that was already there.
TEST(ParagraphProperties, FlagsAndNamedValues) {
  struct Case {
    const char* name;
    std::string pPr;
    std::uint32_t flags;
    std::int32_t jc;
    std::int32_t textDirection;
    std::int32_t textAlignment;
    std::int32_t tightWrap;
    std::int32_t outline;
  };
  // Widow control is on by default, so its bit belongs to the expected word of each case except
  // the one that turns it off.
  const std::uint32_t kWidow = FI_PARAFORMAT::kWidowControl;
  // The outline level has three outcomes: 3 is stored, 10 is out of range and leaves the default
  // 9, and text that is no number is stored as 0. Switches can be repeated, and the last one
  // decides: keepNext followed by keepNext with the value false ends without the bit.
  const std::vector<Case> cases = {
      {"defaults", "", kWidow, 5, -1, 1, 4, 9},
      {"switches on",
       "<w:keepNext/><w:keepLines/><w:pageBreakBefore/><w:bidi/><w:contextualSpacing/>"
       "<w:suppressLineNumbers/><w:suppressAutoHyphens/><w:kinsoku/><w:wordWrap/>"
       "<w:overflowPunct/><w:topLinePunct/><w:autoSpaceDE/><w:autoSpaceDN/>"
       "<w:adjustRightInd/><w:snapToGrid/><w:mirrorIndents/><w:suppressOverlap/>",
       0x3FFE5Cu | kWidow, 5, -1, 1, 4, 9},
      {"widow control off", "<w:widowControl w:val=\"0\"/>", 0, 5, -1, 1, 4, 9},
      {"switch off again", "<w:keepNext/><w:keepNext w:val=\"false\"/>", kWidow, 5, -1, 1, 4, 9},
      {"centred", "<w:jc w:val=\"center\"/>", kWidow, 1, -1, 1, 4, 9},
      {"justification outside the list", "<w:jc w:val=\"foo\"/>", kWidow, 5, -1, 1, 4, 9},
      {"thai distribute", "<w:jc w:val=\"thaiDistribute\"/>", kWidow, 11, -1, 1, 4, 9},
      {"direction, alignment, tight wrap",
       "<w:textDirection w:val=\"tbRl\"/><w:textAlignment w:val=\"center\"/>"
       "<w:textboxTightWrap w:val=\"allLines\"/>",
       kWidow, 5, 9, 3, 0, 9},
      {"names outside the lists leave the fields",
       "<w:textDirection w:val=\"up\"/><w:textAlignment w:val=\"middle\"/>"
       "<w:textboxTightWrap w:val=\"some\"/>",
       kWidow, 5, -1, 1, 4, 9},
      {"outline level 3", "<w:outlineLvl w:val=\"3\"/>", kWidow, 5, -1, 1, 4, 3},
      {"outline level 10 left", "<w:outlineLvl w:val=\"10\"/>", kWidow, 5, -1, 1, 4, 9},
      {"outline level not a number is 0", "<w:outlineLvl w:val=\"x\"/>", kWidow, 5, -1, 1, 4, 0},
      {"frame", "<w:framePr w:w=\"100\"/>", kWidow | FI_PARAFORMAT::kFramePr, 5, -1, 1, 4, 9},
      {"auto spacing", "<w:spacing w:beforeAutospacing=\"1\" w:afterAutospacing=\"on\"/>",
       kWidow | FI_PARAFORMAT::kBeforeAutospacing | FI_PARAFORMAT::kAfterAutospacing, 5, -1, 1,
       4, 9},
  };
  for (const Case& c : cases) {
    const FI_PARAFORMAT p = Paragraph(c.pPr);
    EXPECT_EQ(p.flags, c.flags) << c.name;
    EXPECT_EQ(p.jc, c.jc) << c.name;
    EXPECT_EQ(p.textDirection, c.textDirection) << c.name;
    EXPECT_EQ(p.textAlignment, c.textAlignment) << c.name;
    EXPECT_EQ(p.textboxTightWrap, c.tightWrap) << c.name;
    EXPECT_EQ(p.outlineLvl, c.outline) << c.name;
  }
}

// If the readers matched the local name alone, the justification would come out as 1 and the text
// direction as 9, the values the same names give in the element's own namespace.
TEST(ParagraphProperties, NamedValuesReadOnlyInTheElementsNamespace) {
  // A w:val of another namespace is not the element's own value.
  const FI_PARAFORMAT p = Paragraph(
      "<w:jc xmlns:o=\"urn:other\" o:val=\"center\"/>"
      "<w:textDirection xmlns:o=\"urn:other\" o:val=\"tbRl\"/>");
  EXPECT_EQ(p.jc, FI_PARAFORMAT::kJcLeft);
  EXPECT_EQ(p.textDirection, -1);
}

TEST(ParagraphProperties, IndentsAndSpacing) {
  struct Case {
    const char* name;
    std::string pPr;
    // The namespace is part of the case because left and right, and their character forms, count
    // only in Transitional, while start and end are what Strict documents use.
    const char* ns;
    std::int32_t start, end, hanging, firstLine;
    std::int32_t startChars, endChars, hangingChars, firstLineChars;
  };
  const std::vector<Case> cases = {
      {"first line then hanging", "<w:ind w:firstLine=\"360\" w:hanging=\"240\"/>", kW, 0, 0,
       240, 0, 0, 0, 0, 0},
      {"hanging then first line", "<w:ind w:hanging=\"240\" w:firstLine=\"360\"/>", kW, 0, 0,
       240, 0, 0, 0, 0, 0},
      {"first line alone", "<w:ind w:firstLine=\"360\"/>", kW, 0, 0, 0, 360, 0, 0, 0, 0},
      {"a later element's first line clears the hanging",
       "<w:ind w:hanging=\"240\"/><w:ind w:firstLine=\"360\"/>", kW, 0, 0, 0, 360, 0, 0, 0, 0},
      {"unparsable hanging leaves both", "<w:ind w:firstLine=\"360\"/><w:ind w:hanging=\"x\"/>",
       kW, 0, 0, 0, 360, 0, 0, 0, 0},
      {"left and right in Transitional", "<w:ind w:left=\"720\" w:right=\"-100\"/>", kW, 720,
       -100, 0, 0, 0, 0, 0, 0},
      {"left and right ignored in Strict", "<w:ind w:left=\"720\" w:right=\"300\"/>", kStrictW,
       0, 0, 0, 0, 0, 0, 0, 0},
      {"start and end in Strict", "<w:ind w:start=\"720\" w:end=\"300\"/>", kStrictW, 720, 300,
       0, 0, 0, 0, 0, 0},
      {"character indents",
       "<w:ind w:startChars=\"150\" w:rightChars=\"50\" w:firstLineChars=\"200\" "
       "w:hangingChars=\"100\"/>",
       kW, 0, 0, 0, 0, 150, 50, 100, 0},
      {"left characters ignored in Strict", "<w:ind w:leftChars=\"150\"/>", kStrictW, 0, 0, 0,
       0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const FI_PARAFORMAT p = Paragraph(c.pPr, c.ns);
    EXPECT_EQ(p.start, c.start) << c.name;
    EXPECT_EQ(p.end, c.end) << c.name;
    EXPECT_EQ(p.hanging, c.hanging) << c.name;
    EXPECT_EQ(p.firstLine, c.firstLine) << c.name;
    EXPECT_EQ(p.startChars, c.startChars) << c.name;
    EXPECT_EQ(p.endChars, c.endChars) << c.name;
    EXPECT_EQ(p.hangingChars, c.hangingChars) << c.name;
    EXPECT_EQ(p.firstLineChars, c.firstLineChars) << c.name;
  }
  // Two w:spacing elements share one w:pPr, so the second shows what a later element changes.
  // Attributes it does not name, such as w:line, keep the values of the first.
  const FI_PARAFORMAT s = Paragraph(
      "<w:spacing w:before=\"120\" w:beforeLines=\"50\" w:after=\"80\" w:afterLines=\"25\" "
      "w:line=\"300\" w:lineRule=\"exact\"/><w:spacing w:before=\"x\" w:lineRule=\"wrong\"/>");
  EXPECT_EQ(s.before, 120);  // an unparsable value leaves the field
  EXPECT_EQ(s.beforeLines, 50);
  EXPECT_EQ(s.after, 80);
  EXPECT_EQ(s.afterLines, 25);
  EXPECT_EQ(s.line, 300);
  // Unlike w:before, an unknown rule is not skipped: the exact rule read from the first element is
  // replaced by auto.
  EXPECT_EQ(s.lineRule, FI_PARAFORMAT::kLineAuto);  // a rule outside the list
}

TEST(ParagraphProperties, FrameNumberingDivAndBorders) {
  const FI_PARAFORMAT p = Paragraph(
      "<w:framePr w:dropCap=\"drop\" w:lines=\"3\" w:w=\"2000\" w:h=\"1000\" w:vSpace=\"10\" "
      "w:hSpace=\"20\" w:wrap=\"around\" w:hAnchor=\"page\" w:vAnchor=\"margin\" w:x=\"-100\" "
      "w:xAlign=\"right\" w:y=\"50\" w:yAlign=\"top\" w:hRule=\"exact\" w:anchorLock=\"1\"/>"
      "<w:numPr><w:ilvl w:val=\"2\"/><w:numId w:val=\"5\"/></w:numPr><w:divId w:val=\"77\"/>"
      "<w:pBdr><w:left w:val=\"single\"/><w:bottom w:val=\"double\"/></w:pBdr>"
      "<w:pBdr><w:top w:val=\"single\" w:sz=\"4\"/></w:pBdr>");
  const FI_FRAMEPR& f = p.frame;
  // A named value is stored as a number. Here drop gives 0, whereas the default and the fallback
  // for unknown names are both 2.
  EXPECT_EQ(f.dropCap, 0);
  EXPECT_EQ(f.lines, 3);
  EXPECT_EQ(f.w, 2000);
  EXPECT_EQ(f.h, 1000);
  EXPECT_EQ(f.vSpace, 10);
  EXPECT_EQ(f.hSpace, 20);
  EXPECT_EQ(f.wrap, 0);
  EXPECT_EQ(f.hAnchor, 1);
  EXPECT_EQ(f.vAnchor, 0);
  EXPECT_EQ(f.x, -100);
  EXPECT_EQ(f.xAlign, 4);
  EXPECT_EQ(f.y, 50);
  EXPECT_EQ(f.yAlign, 5);
  EXPECT_EQ(f.hRule, 2);
  EXPECT_EQ(f.anchorLock, 1);
  EXPECT_EQ(p.ilvl, 2);
  EXPECT_EQ(p.numId, 5);
  EXPECT_EQ(p.divId, 77);
  // The second w:pBdr names only the top: the other sides become none.
  EXPECT_EQ(p.borders.sides[0].style, 143);
  // Index 0 is the top. Left and bottom were set by the first w:pBdr, so this loop fails if a
  // second element merely merges into the borders already read.
  for (int side = 1; side < 6; ++side) EXPECT_EQ(p.borders.sides[side].style, 109) << side;

  // Names outside the lists take their fallbacks.
  const FI_FRAMEPR g = Paragraph(
      "<w:framePr w:dropCap=\"huge\" w:wrap=\"x\" w:hAnchor=\"x\" w:vAnchor=\"x\" "
      "w:xAlign=\"x\" w:yAlign=\"x\" w:hRule=\"x\"/>").frame;
  EXPECT_EQ(g.dropCap, 2);
  EXPECT_EQ(g.wrap, 2);
  EXPECT_EQ(g.hAnchor, 2);
  EXPECT_EQ(g.vAnchor, 2);
  // An unknown alignment name is stored as 0 and not left at the default -1. The difference
  // matters later, because the host conversion keeps the paragraph's justification for -1 but
  // centres for 0.
  EXPECT_EQ(g.xAlign, 0);
  EXPECT_EQ(g.yAlign, 1);
  EXPECT_EQ(g.hRule, 1);
  // Conditional-format bits are read only in a table cell.
  EXPECT_EQ(Paragraph("<w:cnfStyle w:val=\"100000000000\"/>").cnfStyle, 0);
}

// The w:jc follows the nested w:rPr on purpose: it is read correctly only if the reader goes back
// to paragraph properties after the mark's run properties.
TEST(ParagraphProperties, ParagraphMarkRunPropertiesAreKeptApart) {
  PropertyProbe probe;
  ReadProperties(probe, "<w:pPr><w:rPr><w:b/><w:sz w:val=\"30\"/></w:rPr><w:jc w:val=\"end\"/></w:pPr>");
  EXPECT_TRUE(probe.markFlag);
  EXPECT_TRUE(probe.mark.Has(FI_CHARFORMAT::kBold));
  EXPECT_EQ(probe.mark.sz, 30);
  // The current run properties are back as they were.
  EXPECT_FALSE(probe.runAfterMark.Has(FI_CHARFORMAT::kBold));
  // 20 is the record's default size; 30 here would mean that the mark's size had stayed in the
  // current run format.
  EXPECT_EQ(probe.runAfterMark.sz, 20);
  EXPECT_EQ(probe.para.jc, FI_PARAFORMAT::kJcEnd);
}

// Stops are kept sorted by position, with one stop for each position. Kind 2 is the clear stop: it
// removes the stop at exactly its position and is not stored itself.
TEST(ParagraphProperties, TabStopsAddReplaceAndClear) {
  struct Case {
    const char* name;
    std::vector<FI_TABSTOP> stops;  // added in order
    std::vector<std::pair<std::int32_t, std::int32_t>> result;  // kind, position
  };
  const std::vector<Case> cases = {
      {"sorted insert", {{5, 2000}, {1, 500}, {3, 1000}}, {{1, 500}, {3, 1000}, {5, 2000}}},
      {"later replaces at one position", {{5, 720}, {7, 720}}, {{7, 720}}},
      {"clear removes its position only", {{5, 720}, {5, 1440}, {2, 720}}, {{5, 1440}}},
      {"clear of an absent position", {{5, 720}, {2, 700}}, {{5, 720}}},
      {"bar, unknown kinds and positions below 1 dropped",
       {{0, 720}, {-1, 800}, {9, 900}, {5, 0}, {5, -5}},
       {}},
  };
  for (const Case& c : cases) {
    FI_PARAFORMAT p;
    // The order of the calls matters, since a stop replaces or clears what was added before it.
    // With 5 at 720 followed by 7 at 720, only the 7 is left.
    for (const FI_TABSTOP& stop : c.stops) p.AddTabStop(stop);
    // This has to be an ASSERT, because the loop below indexes the tabs by the expected count.
    ASSERT_EQ(p.tabs.size(), c.result.size()) << c.name;
    for (std::size_t i = 0; i < c.result.size(); ++i) {
      EXPECT_EQ(p.tabs[i].kind, c.result[i].first) << c.name << " " << i;
      EXPECT_EQ(p.tabs[i].position, c.result[i].second) << c.name << " " << i;
    }
  }
  // Read from w:tabs: a w:tab without w:val is dropped.
  const FI_PARAFORMAT p = Paragraph(
      "<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/><w:tab w:pos=\"900\"/>"
      "<w:tab w:val=\"clear\" w:pos=\"720\"/><w:tab w:val=\"end\" w:pos=\"1000\"/></w:tabs>");
  // Of the four w:tab elements one remains: the left stop at 720 is removed by the clear stop, the
  // stop at 900 has no kind, and the end stop at 1000 is stored with kind 4.
  ASSERT_EQ(p.tabs.size(), 1u);
  EXPECT_EQ(p.tabs[0].kind, 4);
  EXPECT_EQ(p.tabs[0].position, 1000);
}

// As with the paragraph record, some fields are changed first to show that SetDefaults puts them
// back. Font 0 is the first entry of the font list, and a theme number of -1 means that no theme
// font is in use.
TEST(RunProperties, DefaultsOfTheRecord) {
  FI_CHARFORMAT c;
  c.flags = FI_CHARFORMAT::kBold;
  c.sz = 30;
  c.fontAscii = 3;
  c.SetDefaults();
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(c.sz, 20);
  EXPECT_EQ(c.szCs, 20);
  EXPECT_EQ(c.highlight, 0xFF000000u);
  EXPECT_EQ(c.color, 0xFF000000u);
  // 14 is also the result for a theme colour name that is not known.
  EXPECT_EQ(c.themeColor, 14);
  EXPECT_EQ(c.lang, 1024u);
  EXPECT_EQ(c.langEastAsia, 1024u);
  EXPECT_EQ(c.langBidi, 1024u);
  EXPECT_EQ(c.fontAscii, 0);
  EXPECT_EQ(c.hint, 1);
  EXPECT_EQ(c.asciiTheme, -1);
  EXPECT_EQ(c.underline, FI_CHARFORMAT::kUnderlineNone);
  EXPECT_EQ(c.vertAlign, FI_CHARFORMAT::kBaseline);
}

// The readers treat a missing w:val differently: w:sz keeps its size, while w:highlight and
// w:position go back to no highlight and 0. A size that is present but not a number becomes 0, not
// the default 20.
TEST(RunProperties, ReadersAndTheirFallbacks) {
  struct Case {
    const char* name;
    std::string rPr;
    std::uint32_t flags;
    std::int32_t sz;
    std::int32_t underline;
    std::int32_t vertAlign;
    COLORREF highlight;
    std::int32_t position;
  };
  // The value for no colour, also used for automatic text colour. It cannot clash with a
  // highlight, because a plain COLORREF has a zero top byte.
  const COLORREF kNone = 0xFF000000u;
  // Each of the twelve switches owns one bit, which together make 0xFFF. Colours are COLORREF
  // values with red in the lowest byte, so yellow is 0x00FFFF and dark red 0x000080.
  const std::vector<Case> cases = {
      {"defaults", "", 0, 20, 11, 0, kNone, 0},
      {"every switch",
       "<w:b/><w:i/><w:cs/><w:bCs/><w:iCs/><w:rtl/><w:caps/><w:strike/><w:dstrike/>"
       "<w:vanish/><w:specVanish/><w:noProof/>",
       0xFFF, 20, 11, 0, kNone, 0},
      {"switch off", "<w:b/><w:b w:val=\"0\"/><w:i w:val=\"off\"/>", 0, 20, 11, 0, kNone, 0},
      {"size not a number is 0", "<w:sz w:val=\"x\"/>", 0, 0, 11, 0, kNone, 0},
      {"size without val left", "<w:sz/>", 0, 20, 11, 0, kNone, 0},
      {"underline outside the list is single", "<w:u w:val=\"wavy\"/>", 0, 20, 12, 0, kNone, 0},
      {"underline wave", "<w:u w:val=\"wave\"/>", 0, 20, 14, 0, kNone, 0},
      {"subscript", "<w:vertAlign w:val=\"subscript\"/>", 0, 20, 11, 1, kNone, 0},
      {"superscript", "<w:vertAlign w:val=\"superscript\"/>", 0, 20, 11, 2, kNone, 0},
      {"vertical alignment outside the list", "<w:vertAlign w:val=\"superscript\"/>"
       "<w:vertAlign w:val=\"up\"/>", 0, 20, 11, 0, kNone, 0},
      {"highlight yellow", "<w:highlight w:val=\"yellow\"/>", 0, 20, 11, 0, 0x00FFFF, 0},
      {"highlight dark red", "<w:highlight w:val=\"darkRed\"/>", 0, 20, 11, 0, 0x000080, 0},
      {"highlight none", "<w:highlight w:val=\"yellow\"/><w:highlight w:val=\"none\"/>", 0, 20,
       11, 0, kNone, 0},
      {"highlight without val", "<w:highlight w:val=\"yellow\"/><w:highlight/>", 0, 20, 11, 0,
       kNone, 0},
      {"position", "<w:position w:val=\"-6\"/>", 0, 20, 11, 0, kNone, -6},
      {"position without val", "<w:position w:val=\"6\"/><w:position/>", 0, 20, 11, 0, kNone, 0},
  };
  for (const Case& c : cases) {
    const FI_CHARFORMAT f = RunOf(c.rPr);
    EXPECT_EQ(f.flags, c.flags) << c.name;
    EXPECT_EQ(f.sz, c.sz) << c.name;
    EXPECT_EQ(f.underline, c.underline) << c.name;
    EXPECT_EQ(f.vertAlign, c.vertAlign) << c.name;
    EXPECT_EQ(f.highlight, c.highlight) << c.name;
    EXPECT_EQ(f.position, c.position) << c.name;
  }
}

// The order of the attributes decides between a font name and a theme font for the same slot: the
// later one counts. The ascii slot therefore ends with a theme font and the cs slot without one.
TEST(RunProperties, FontsLanguagesAndColours) {
  PropertyProbe probe;
  ReadProperties(probe,
                 "<w:rPr><w:rFonts w:ascii=\"Arial\" w:asciiTheme=\"minorHAnsi\" w:hAnsi=\"arial\" "
                 "w:eastAsia=\"MS Mincho\" w:cstheme=\"majorBidi\" w:cs=\"Tahoma\" "
                 "w:hint=\"eastAsia\"/>"
                 "<w:lang w:val=\"de-DE\" w:eastAsia=\"ja-JP\" w:bidi=\"xx-none\"/>"
                 "<w:color w:val=\"FF0000\" w:themeColor=\"accent2\" w:themeShade=\"BF\"/>"
                 "</w:rPr>");
  const FI_CHARFORMAT& f = probe.run;
  // Binding the returned vector to a const reference keeps it alive to the end of the test. It is
  // a snapshot taken after the read.
  const std::vector<std::u16string>& fonts = probe.Fonts();
  // The four entries are the default font, Arial, MS Mincho and Tahoma. The second spelling of
  // Arial adds no entry. The check must stop the test on failure, as the lines below index the
  // list.
  ASSERT_GE(fonts.size(), 4u);
  EXPECT_EQ(fonts[0], u"Times New Roman");  // the default font comes first
  EXPECT_EQ(fonts[static_cast<std::size_t>(f.fontAscii)], u"Arial");
  EXPECT_EQ(f.fontHAnsi, f.fontAscii);  // faces compare without case
  EXPECT_EQ(fonts[static_cast<std::size_t>(f.fontEastAsia)], u"MS Mincho");
  EXPECT_EQ(fonts[static_cast<std::size_t>(f.fontCs)], u"Tahoma");
  EXPECT_EQ(f.asciiTheme, 7);  // the theme attribute came after w:ascii
  EXPECT_EQ(f.csTheme, -1);    // w:cs came after w:cstheme
  EXPECT_EQ(f.hint, 2);
  // Language tags are stored as Windows language identifiers, so de-DE becomes 0x0407. A language
  // that is not given keeps 1024, and a tag without a mapping gives 0.
  EXPECT_EQ(f.lang, 0x0407u);
  EXPECT_EQ(f.langEastAsia, 0x0411u);
  EXPECT_EQ(f.langBidi, 0u);  // a tag that does not map
  // The attribute is written red first as FF0000, but COLORREF keeps red in the low byte, so the
  // stored value is 0x0000FF.
  EXPECT_EQ(f.color, 0x0000FFu);
  EXPECT_EQ(f.themeColor, 1);
  EXPECT_EQ(f.themeShade, 0xBF);
  EXPECT_EQ(f.themeTint, -1);

  // The reverse attribute order and the fallbacks: an unknown hint gives 1, an unknown theme
  // colour 14, and the colour auto gives the value for no colour.
  const FI_CHARFORMAT g = RunOf(
      "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:ascii=\"Arial\" w:hint=\"other\"/>"
      "<w:color w:val=\"auto\" w:themeColor=\"unknown\" w:themeTint=\"7\"/>");
  EXPECT_EQ(g.asciiTheme, -1);  // w:ascii came last
  EXPECT_EQ(g.hint, 1);
  EXPECT_EQ(g.color, 0xFF000000u);
  EXPECT_EQ(g.themeColor, 14);
  EXPECT_EQ(g.themeTint, -1);  // one digit is no tint

  // A name too long for a face is stored cut, and found again by its first
  // 31 units.
  PropertyProbe longNames;
  // The two names are 40 and 43 letters long and differ only past the 31st, so both have to lead
  // to one font entry.
  const std::string name(40, 'F');
  ReadProperties(longNames, "<w:rPr><w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name +
                                "FFF\"/></w:rPr>");
  EXPECT_EQ(longNames.run.fontAscii, longNames.run.fontHAnsi);
  EXPECT_EQ(longNames.Fonts()[static_cast<std::size_t>(longNames.run.fontAscii)].size(), 31u);
}

// Checks which font a slot finally uses, after the choice between the named font, the theme font
// and the default.
TEST(RunProperties, EachSlotsFontAndTheThemeSlots) {
  struct Case {
    const char* name;
    std::string rPr;
    std::int32_t slot;  // 0 ascii, 1 eastAsia, 2 hAnsi, 3 cs
    const char16_t* face;
  };
  // A theme name helps only if its slot has been given a font: majorAscii has none here and gives
  // the default font, while minorHAnsi finds Cambria.
  const std::vector<Case> cases = {
      {"none", "", 0, u"Times New Roman"},
      {"ascii", "<w:rFonts w:hAnsi=\"Arial\" w:ascii=\"Calibri\"/>", 0, u"Calibri"},
      {"hAnsi", "<w:rFonts w:hAnsi=\"Arial\" w:ascii=\"Calibri\"/>", 2, u"Arial"},
      {"cs", "<w:rFonts w:ascii=\"times new roman\" w:cs=\"Tahoma\"/>", 3, u"Tahoma"},
      {"theme slot not given keeps the default", "<w:rFonts w:asciiTheme=\"majorAscii\"/>", 0,
       u"Times New Roman"},
      {"theme slot given", "<w:rFonts w:ascii=\"Arial\" w:asciiTheme=\"minorHAnsi\"/>", 0,
       u"Cambria"},
      {"a later font name drops the theme", "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:ascii=\"Arial\"/>",
       0, u"Arial"},
      {"an empty name is the default font", "<w:rFonts w:eastAsia=\"\"/>", 1, u"Times New Roman"},
  };
  for (const Case& c : cases) {
    PropertyProbe probe;
    // The theme slot is filled before the fragment is read. Slot 7 is the number the reader stores
    // for minorHAnsi. Cambria is added behind the default font, so entry 0 remains Times New
    // Roman.
    probe.SetThemeFont(7, probe.AddFont(u"Cambria"));
    ReadProperties(probe, "<w:rPr>" + c.rPr + "</w:rPr>");
    EXPECT_EQ(probe.Fonts()[static_cast<std::size_t>(probe.FontOf(probe.run, c.slot))], c.face)
        << c.name;
  }
  // A font position beyond the list is the filter's error.
  PropertyProbe probe;
  // Such a number is set by hand, because the reader stores only positions that the font list
  // returned.
  FI_CHARFORMAT damaged;
  damaged.fontAscii = 99;
  try {
    probe.FontOf(damaged, 0);
    // Without this line the test would pass even if no exception were thrown.
    ADD_FAILURE() << "no error";
  } catch (...) {
    EXPECT_EQ(flt::CurrentExceptionCode(), 9);
  }
}

// Font entries are identified by face and character set together, whereas a lookup by name alone
// returns the first entry with that face.
TEST(RunProperties, FontRecordsByFaceAndCharacterSet) {
  FI_FONT record;
  EXPECT_EQ(record.height, -200);
  EXPECT_EQ(record.weight, 400);
  EXPECT_EQ(record.quality, 2);
  EXPECT_EQ(record.trailing, -1);
  EXPECT_STREQ(record.script, "Zzzz");
  // The name has 36 characters and is cut to 31: the 26 letters and the digits 0 to 4. The 32nd
  // element of the array stays free for the terminating zero.
  SetFontRecordName(record, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  EXPECT_EQ(std::u16string_view(record.face), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  EXPECT_EQ(record.face[31], 0);

  PropertyProbe probe;
  const std::int32_t arial = probe.AddFont(u"Arial");
  // A reference to the importer's own working record. FindOrAddCurrentFont takes no argument and
  // looks up whatever this record holds at that moment.
  FI_FONT& current = probe.CurrentFont();
  current = FI_FONT{};
  SetFontRecordName(current, u"ARIAL");
  current.pitchAndFamily = 0x22;
  // Same face and character set: the entry, which takes the pitch it lacked.
  EXPECT_EQ(probe.FindOrAddCurrentFont(), arial);
  // The entry was created from a name alone and had no pitch. Finding it again with a fuller
  // record fills the gap in place of adding a second Arial.
  EXPECT_EQ(probe.FontRecord(static_cast<std::size_t>(arial)).pitchAndFamily, 0x22);
  EXPECT_EQ(probe.FontRecord(0).pitchAndFamily, 0x12);
  // Another character set: a new entry; a face lookup still finds the first.
  current.charset = 204;
  const std::int32_t cyrillic = probe.FindOrAddCurrentFont();
  EXPECT_NE(cyrillic, arial);
  // A repeated call finds the entry just made, so the list does not grow with each use of the same
  // font.
  EXPECT_EQ(probe.FindOrAddCurrentFont(), cyrillic);
  EXPECT_EQ(probe.AddFont(u"arial"), arial);
  // The default font is the first entry, Times New Roman with pitch 0x12.
  EXPECT_EQ(probe.DefaultFont(), 0);
  // The record must be reset first, because the character set 204 from above would otherwise make
  // this a different font and add a new entry.
  current = FI_FONT{};
  SetFontRecordName(current, u"Times New Roman");
  EXPECT_EQ(probe.FindOrAddCurrentFont(), 0);
}

// Lists recorded from a w:pPr or w:rPr fragment by the recorders.
class RecordProbe : public CFImport {
 public:
  RecordProbe() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
    InitParsing();
  }
  // Works like PropertyProbe::Read, but lets exceptions through: one thrown here reaches the test
  // framework and fails the test. The list is returned as a copy, so it can still be replayed
  // after the probe is gone.
  std::vector<std::int32_t> Record(const std::string& inner) {
    const std::string xml = std::string("<w:root xmlns:w=\"") + kW + "\">" + inner + "</w:root>";
    m_partState = kStateContentPass;
    InstallRootHandler(static_cast<ElementHandler>(&RecordProbe::Root));
    ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                           xml.size()));
    return list;
  }
  std::vector<std::int32_t> list;
  std::vector<std::u16string> Fonts() const {
    std::vector<std::u16string> faces;
    for (std::size_t i = 0; i < FontCount(); ++i) faces.emplace_back(FontFace(i));
    return faces;
  }
  // Must be called before Record, since the flag is looked at while the properties are being
  // recorded.
  void RecordingStyle() { m_flags |= kFlagRecordingStyle; }
  // Word 0 holds the groups of the normal run properties and word 1 those of the complex script
  // ones, so w:sz marks the first and w:szCs the second.
  std::uint32_t Marks(int word) { return StyleDefinedRunProperties()[word]; }

 private:
  void Root() { PushHandler(static_cast<ElementHandler>(&RecordProbe::Child)); }
  // The same choice as in PropertyProbe, but the children go to the recorders, which build a token
  // list where the direct readers would change a format.
  void Child() {
    if (IsWordElement(elem_idx::pPr)) {
      BeginPropertyRecording(&CFImport::StartRecordParagraphProperties,
                             static_cast<ElementHandler>(&RecordProbe::Done));
    } else if (IsWordElement(elem_idx::rPr)) {
      BeginPropertyRecording(&CFImport::StartRecordRunProperties,
                             static_cast<ElementHandler>(&RecordProbe::Done));
    }
  }
  // Takes the list at the end of the recorded element, before another recording could replace it.
  void Done() { list = RecordedList(); }
};

// Builds a token as the recorders write it: the namespace index in the upper 16 bits and the index
// of the element or attribute in the lower 16. The local index must therefore fit into 16 bits.
std::int32_t W(std::int32_t local) { return (ns_idx::kWordMain << 16) | local; }

TEST(RecordedProperties, ParagraphListsCarryEveryField) {
  RecordProbe probe;
  const std::vector<std::int32_t> list = probe.Record(
      "<w:pPr><w:jc w:val=\"center\"/><w:spacing w:after=\"200\"/></w:pPr>");
  // Shows the two forms of entry. A simple element is its token followed by one value, here jc and
  // 1. An element with attributes is its token, then pairs of attribute token and value, closed by
  // -1.
  EXPECT_EQ(list, (std::vector<std::int32_t>{W(elem_idx::jc), 1, W(elem_idx::spacing),
                                             W(attr_idx::after), 200, -1}));

  RecordProbe full;
  const std::vector<std::int32_t> all = full.Record(
      "<w:pPr><w:textDirection w:val=\"btLr\"/><w:textAlignment w:val=\"top\"/>"
      "<w:textboxTightWrap w:val=\"none\"/><w:outlineLvl w:val=\"2\"/><w:divId w:val=\"9\"/>"
      "<w:mirrorIndents/><w:widowControl w:val=\"0\"/>"
      "<w:ind w:startChars=\"100\" w:hangingChars=\"50\" w:firstLineChars=\"70\"/>"
      "<w:spacing w:beforeLines=\"10\" w:afterLines=\"20\" w:lineRule=\"atLeast\" w:line=\"300\"/>"
      "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"4\"/></w:numPr></w:pPr>");
  FI_PARAFORMAT p;
  // True means that the list was replayed to its end. The test stops otherwise, because the record
  // would be only partly filled.
  ASSERT_TRUE(p.ApplyTokens(all));
  EXPECT_EQ(p.textDirection, 0);
  EXPECT_EQ(p.textAlignment, 4);
  EXPECT_EQ(p.textboxTightWrap, 4);
  EXPECT_EQ(p.outlineLvl, 2);
  EXPECT_EQ(p.divId, 9);
  // The exact comparison also shows that a switch turned off is recorded: the replay has to clear
  // the widow control bit that the new record starts with.
  EXPECT_EQ(p.flags, FI_PARAFORMAT::kMirrorIndents);
  EXPECT_EQ(p.startChars, 100);
  EXPECT_EQ(p.hangingChars, 50);  // the hanging wins within one element
  // The first line value 70 was given in the same w:ind as the hanging 50 and is dropped, just as
  // in the direct reader.
  EXPECT_EQ(p.firstLineChars, 0);
  EXPECT_EQ(p.beforeLines, 10);
  EXPECT_EQ(p.afterLines, 20);
  EXPECT_EQ(p.lineRule, FI_PARAFORMAT::kLineAtLeast);
  EXPECT_EQ(p.line, 300);
  EXPECT_EQ(p.ilvl, 1);
  EXPECT_EQ(p.numId, 4);
}

// A recorded font is a number in the font list of the probe that recorded it, so the name must be
// looked up in that same probe.
TEST(RecordedProperties, RunListsCarryFontsAndLanguages) {
  RecordProbe probe;
  const std::vector<std::int32_t> list = probe.Record(
      "<w:rPr><w:rFonts w:ascii=\"Arial\" w:cstheme=\"minorBidi\" w:hint=\"cs\"/>"
      "<w:lang w:val=\"fr-FR\" w:bidi=\"ar-SA\"/><w:specVanish/><w:u w:val=\"dotted\"/></w:rPr>");
  FI_CHARFORMAT c;
  ASSERT_TRUE(c.ApplyTokens(list, kReplayToggle));
  EXPECT_EQ(probe.Fonts()[static_cast<std::size_t>(c.fontAscii)], u"Arial");
  EXPECT_EQ(c.csTheme, 5);
  EXPECT_EQ(c.hint, 0);
  EXPECT_EQ(c.lang, 0x040Cu);
  EXPECT_EQ(c.langBidi, 0x0401u);
  // Only attributes that were present are recorded, so the East Asian language keeps the default
  // of the new record.
  EXPECT_EQ(c.langEastAsia, 1024u);
  EXPECT_TRUE(c.Has(FI_CHARFORMAT::kSpecVanish));
  EXPECT_EQ(c.underline, 8);
}

// While a style is recorded, each property also marks its group as defined by the style. Only
// properties that really reach the list count: a size of 0, a colour that is not a hex value and
// an empty w:shd leave both words at 0.
TEST(RecordedProperties, StyleRunPropertiesMarkTheirGroups) {
  struct Case {
    const char* name;
    std::string rPr;
    std::uint32_t first;
    std::uint32_t second;
  };
  // The marks say that a property was given, not that it is on. Font, size, bold and the others
  // have separate bits, so 24 for both sizes gives 0x2 in each word, and underline, strike and
  // vertical position together give 0x70.
  const std::vector<Case> cases = {
      {"ascii font", "<w:rFonts w:ascii=\"Arial\"/>", 0x1, 0},
      {"theme cs font", "<w:rFonts w:cstheme=\"minorBidi\"/>", 0, 0x1},
      {"hAnsi alone marks nothing", "<w:rFonts w:hAnsi=\"Arial\"/>", 0, 0},
      {"sizes", "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>", 0x2, 0x2},
      {"size 0 is not recorded", "<w:sz w:val=\"0\"/>", 0, 0},
      {"switches", "<w:b/><w:i w:val=\"0\"/><w:bCs/><w:caps/>", 0xC, 0x4},
      {"underline, strike, position",
       "<w:u w:val=\"single\"/><w:dstrike/><w:vertAlign w:val=\"superscript\"/>", 0x70, 0},
      {"colour", "<w:color w:val=\"FF0000\"/>", 0x80, 0},
      {"colour without a recorded attribute", "<w:color w:val=\"red\"/>", 0, 0},
      {"highlight and shading", "<w:highlight w:val=\"red\"/><w:shd w:val=\"clear\"/>", 0x100, 0},
      {"empty shading", "<w:shd/>", 0, 0},
  };
  for (const Case& c : cases) {
    RecordProbe probe;
    // A new probe for each case matters as well, since the marks are kept in the importer and
    // would add up.
    probe.RecordingStyle();
    probe.Record("<w:rPr>" + c.rPr + "</w:rPr>");
    EXPECT_EQ(probe.Marks(0), c.first) << c.name;
    EXPECT_EQ(probe.Marks(1), c.second) << c.name;
  }
  RecordProbe plain;
  plain.Record("<w:rPr><w:b/></w:rPr>");
  EXPECT_EQ(plain.Marks(0), 0u);  // only a style's recording marks
}

// Under kReplayToggle a recorded bold that is on flips the bit: on a bold run it switches bold
// off. A recorded off value clears the bit, as vanish shows, and rtl and noProof are simply set in
// both modes.
TEST(RecordedProperties, ToggleRuleFlipsOnlyTheToggleProperties) {
  RecordProbe probe;
  const std::vector<std::int32_t> list =
      probe.Record("<w:rPr><w:b/><w:caps/><w:vanish w:val=\"0\"/><w:rtl/><w:noProof/></w:rPr>");
  struct Case {
    const char* name;
    std::uint32_t before;
    std::uint32_t mode;
    std::uint32_t after;
  };
  using F = FI_CHARFORMAT;
  // In the second case bold meets bold and disappears, caps was off and comes on, vanish is
  // cleared and rtl stays. Without the toggle mode the same start keeps its bold.
  const std::vector<Case> cases = {
      {"toggle on plain run", 0, kReplayToggle, F::kBold | F::kCaps | F::kRtl | F::kNoProof},
      {"toggle on bold run", F::kBold | F::kVanish | F::kRtl, kReplayToggle,
       F::kCaps | F::kRtl | F::kNoProof},
      {"no toggle on bold run", F::kBold | F::kVanish | F::kRtl, 0,
       F::kBold | F::kCaps | F::kRtl | F::kNoProof},
  };
  for (const Case& c : cases) {
    FI_CHARFORMAT f;
    // The starting flags stand for what was in force before the list is replayed; the toggle rule
    // depends on them.
    f.flags = c.before;
    ASSERT_TRUE(f.ApplyTokens(list, c.mode)) << c.name;
    EXPECT_EQ(f.flags, c.after) << c.name;
  }
}

// Sizes count in half points, so 24 is twelve points. With kReplayTwelvePoint a recorded 24 does
// not replace a size of 22, but it does replace the default 20. Without that mode 24 is always
// taken over.
TEST(RecordedProperties, TwelvePointRule) {
  RecordProbe probe;
  const std::vector<std::int32_t> list =
      probe.Record("<w:rPr><w:sz w:val=\"24\"/><w:szCs w:val=\"28\"/></w:rPr>");
  struct Case {
    std::uint32_t mode;
    std::int32_t before;
    std::int32_t after;
  };
  for (const Case c : {Case{kReplayTwelvePoint, 22, 22}, Case{kReplayTwelvePoint, 20, 24},
                       Case{0, 22, 24}, Case{kReplayToggle | kReplayTwelvePoint, 22, 22}}) {
    FI_CHARFORMAT f;
    f.sz = c.before;
    ASSERT_TRUE(f.ApplyTokens(list, c.mode));
    EXPECT_EQ(f.sz, c.after) << c.mode << " " << c.before;
    EXPECT_EQ(f.szCs, 28);  // only 24 is held back
  }
}

// A list that stops in the middle of an element or before a value must raise error 9 instead of
// reading past its end. The last cut in each loop removes only the final value, leaving a token
// with nothing behind it.
TEST(RecordedProperties, ListsEndingInsideAnElementAreTheIndexError) {
  RecordProbe paragraph;
  const std::vector<std::int32_t> pList = paragraph.Record(
      "<w:pPr><w:pBdr><w:top w:val=\"single\"/></w:pBdr><w:keepNext/></w:pPr>");
  RecordProbe run;
  const std::vector<std::int32_t> rList =
      run.Record("<w:rPr><w:rFonts w:ascii=\"Arial\"/><w:b/></w:rPr>");
  // Cut inside a side, right after a side, and after a simple token.
  for (const std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{5},
                                pList.size() - 1}) {
    FI_PARAFORMAT p;
    // The shortened copy has exactly the elements before the cut, so the replay cannot find the
    // missing ones behind its end.
    const std::vector<std::int32_t> list(pList.begin(), pList.begin() + static_cast<long>(cut));
    try {
      p.ApplyTokens(list);
      // Reached only when the replay did not throw; otherwise such a case would pass unnoticed.
      ADD_FAILURE() << "paragraph list cut at " << cut;
    } catch (...) {
      EXPECT_EQ(flt::CurrentExceptionCode(), 9) << cut;
    }
  }
  for (const std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{3}, rList.size() - 1}) {
    FI_CHARFORMAT c;
    const std::vector<std::int32_t> list(rList.begin(), rList.begin() + static_cast<long>(cut));
    try {
      c.ApplyTokens(list, 0);
      ADD_FAILURE() << "run list cut at " << cut;
    } catch (...) {
      EXPECT_EQ(flt::CurrentExceptionCode(), 9) << cut;
    }
  }
  // A top-level end marker stops the replay without an error.
  std::vector<std::int32_t> stopped = {W(elem_idx::keepNext), 1, -1, W(elem_idx::keepLines), 1};
  FI_PARAFORMAT p;
  // The result false tells this early stop from a full replay. What came before the marker has
  // already been applied, so keepNext is set, and the tokens behind it are ignored.
  EXPECT_FALSE(p.ApplyTokens(stopped));
  EXPECT_TRUE(p.Has(FI_PARAFORMAT::kKeepNext));
  EXPECT_FALSE(p.Has(FI_PARAFORMAT::kKeepLines));
}

// Conditions are applied from the general to the specific, so each later list overrides only the
// properties it contains and leaves the rest of the earlier ones.
TEST(TableStyleConditions, LaterConditionsWinAndRunListsDoNotToggle) {
  // Condition indexes: band1Horz 0, firstRow 5, nwCell 9, wholeTable 12.
  FI_STYLE conditions;
  conditions.type = FI_STYLE::kTable;
  // Each list is recorded by its own short-lived probe. That works here because none of the
  // fragments names a font, so no list holds a number that depends on a probe's font list.
  const auto record = [](const std::string& xml) {
    RecordProbe probe;
    return probe.Record(xml);
  };
  constexpr std::int32_t kP = FI_STYLE::kParagraphList;
  constexpr std::int32_t kR = FI_STYLE::kRunList;
  conditions.SetConditionalList(kP, 0, record("<w:pPr><w:jc w:val=\"center\"/></w:pPr>"));
  conditions.SetConditionalList(kP, 5, record("<w:pPr><w:jc w:val=\"right\"/><w:keepNext/></w:pPr>"));
  conditions.SetConditionalList(kP, 9, record("<w:pPr><w:jc w:val=\"both\"/></w:pPr>"));
  conditions.SetConditionalList(kP, 12, record("<w:pPr><w:jc w:val=\"distribute\"/></w:pPr>"));
  // The bit of a condition is generally not 1 shifted by its index: index 0 is 0x20, 5 is 0x800
  // and 9 is 0x4, while 12 happens to be 0x1000.
  ASSERT_EQ(conditions.ConditionMask(kP), 0x20u | 0x800 | 0x4 | 0x1000);
  conditions.SetConditionalList(kR, 0, record("<w:rPr><w:b/></w:rPr>"));
  conditions.SetConditionalList(kR, 5, record("<w:rPr><w:b/><w:sz w:val=\"30\"/></w:rPr>"));
  ASSERT_EQ(conditions.ConditionMask(kR), 0x20u | 0x800);
  // The union covers conditions that have a list of either kind, so the corner and the whole table
  // appear although they have no run list.
  ASSERT_EQ(conditions.UnionConditionMask(), 0x20u | 0x800 | 0x4 | 0x1000);
  struct Case {
    const char* name;
    std::uint32_t cellMask;
    std::int32_t jc;
    bool keepNext;
    bool bold;
    std::int32_t sz;
  };
  // For the corner case the band sets centred, the row changes that to right and adds keepNext,
  // and the corner sets both; keepNext stays because the corner does not mention it. Band and row
  // each record bold, so toggling would switch it off again, yet bold is expected to stay on.
  const std::vector<Case> cases = {
      {"none", 0, FI_PARAFORMAT::kJcLeft, false, false, 20},
      {"band", 0x20, FI_PARAFORMAT::kJcCenter, false, true, 20},
      {"row over band", 0x20 | 0x800, FI_PARAFORMAT::kJcRight, true, true, 30},
      {"corner over row", 0x20 | 0x800 | 0x4, FI_PARAFORMAT::kJcBoth, true, true, 30},
      {"whole table is not a condition here", 0x1000, FI_PARAFORMAT::kJcLeft, false, false, 20},
      {"a bit without a list", 0x2 | 0x10, FI_PARAFORMAT::kJcLeft, false, false, 20},
  };
  for (const Case& c : cases) {
    // The formats accumulate in the importer, so each mask needs a fresh probe that starts from
    // the defaults.
    PropertyProbe probe;
    probe.ApplyConditions(c.cellMask, conditions);
    EXPECT_EQ(probe.para.jc, c.jc) << c.name;
    EXPECT_EQ(probe.para.Has(FI_PARAFORMAT::kKeepNext), c.keepNext) << c.name;
    EXPECT_EQ(probe.run.Has(FI_CHARFORMAT::kBold), c.bold) << c.name;
    EXPECT_EQ(probe.run.sz, c.sz) << c.name;
  }
  // The style's own formats, then its whole-table lists.
  conditions.paragraph.start = 360;
  // The style also has run lists for the band and the first row. They must not take part here,
  // which the exact comparison of the flags below confirms.
  conditions.run.flags = FI_CHARFORMAT::kItalic;
  PropertyProbe probe;
  probe.ApplyStyle(conditions);
  EXPECT_EQ(probe.para.start, 360);
  EXPECT_EQ(probe.para.jc, FI_PARAFORMAT::kJcDistribute);
  EXPECT_EQ(probe.run.flags, FI_CHARFORMAT::kItalic);  // no whole-table run list
}

// The upper two bits of the host flag word hold the alignment: 0 for left, 0x4000 for right,
// 0x8000 for centred and 0xC000 for justified.
TEST(HostFormats, FrameAlignmentReplacesTheJustificationWhenAsked) {
  struct Case {
    const char* name;
    std::int32_t jc;
    std::int32_t xAlign;
    bool asked;
    WORD alignment;
  };
  // Most cases pair a justification with a different frame alignment, so the result shows which
  // one was used. Right with a centred frame gives 0x8000 when asked. The frame value 2, left, and
  // -1, none, both leave the justification as it was.
  const std::vector<Case> cases = {
      {"not asked", FI_PARAFORMAT::kJcCenter, 4, false, 0x8000},
      {"center", FI_PARAFORMAT::kJcRight, 0, true, 0x8000},
      {"inside", FI_PARAFORMAT::kJcCenter, 1, true, 0},
      {"outside", FI_PARAFORMAT::kJcLeft, 3, true, 0x4000},
      {"right", FI_PARAFORMAT::kJcBoth, 4, true, 0x4000},
      {"left keeps the justification", FI_PARAFORMAT::kJcCenter, 2, true, 0x8000},
      {"no frame alignment keeps it", FI_PARAFORMAT::kJcRight, -1, true, 0x4000},
  };
  for (const Case& c : cases) {
    PropertyProbe probe;
    FI_PARAFORMAT p;
    p.jc = c.jc;
    p.frame.xAlign = c.xAlign;
    // The importer state flag is what asks for the replacement; without it the frame alignment is
    // ignored even when the record has one.
    const WORD flags = probe.ConvertParagraph(p, c.asked ? CFImport::kFlagFrameAlignment : 0);
    // Only the alignment bits are compared, because the word contains other flags that this test
    // does not look at.
    EXPECT_EQ(flags & 0xC000, c.alignment) << c.name;
  }
}

// The whole route from a package to the host paragraph format. A plain paragraph gives the flag
// word 0x20, so a case without alignment or direction expects just that value.
TEST(HostFormats, ParagraphPropertiesEndToEnd) {
  struct Case {
    const char* name;
    std::string pPr;
    WORD flags;
    SHORT left;
    // The host format has one signed field for the first line, so a hanging indent of 240 arrives
    // as -240.
    SHORT first;
    // Automatic spacing is a percentage: the default line value 240 becomes 100. At-least spacing
    // sets the top bit and keeps the amount, as in 0x8000 with 300, but an amount of 0 falls back
    // to 100.
    WORD line;
  };
  // In the right-to-left case the word is 0x120, with no alignment bits set, although w:jc says
  // right: the value means the end edge, which is on the left there.
  const std::vector<Case> cases = {
      {"distribute", "<w:jc w:val=\"distribute\"/>", 0xC020, 0, 0, 100},
      {"low kashida", "<w:jc w:val=\"lowKashida\"/>", 0xC220, 0, 0, 100},
      {"justification outside the list is left", "<w:jc w:val=\"foo\"/>", 0x20, 0, 0, 100},
      {"end in a right-to-left paragraph", "<w:bidi/><w:jc w:val=\"right\"/>", 0x120, 0, 0, 100},
      {"first line and hanging: the hanging wins",
       "<w:ind w:left=\"720\" w:firstLine=\"360\" w:hanging=\"240\"/>", 0x20, 720, -240, 100},
      {"strict left ignored", "<w:ind w:left=\"720\"/>", 0x20, 0, 0, 100},
      {"at least", "<w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/>", 0x20, 0, 0,
       0x8000 | 300},
      {"at least zero", "<w:spacing w:line=\"0\" w:lineRule=\"atLeast\"/>", 0x20, 0, 0, 100},
      {"carried only: outline, direction, frame",
       "<w:outlineLvl w:val=\"1\"/><w:textDirection w:val=\"tbRl\"/>"
       "<w:framePr w:xAlign=\"center\"/><w:kinsoku/>",
       0x20, 0, 0, 100},
  };
  for (const Case& c : cases) {
    // The name of the case decides the namespace, so renaming a case to or from a name starting
    // with strict changes what it tests.
    const bool strict = std::string_view(c.name).starts_with("strict");
    const Imported imported = Import(BuildPackage(DocumentParts(
        "<w:p><w:pPr>" + c.pPr + "</w:pPr><w:r><w:t>x</w:t></w:r></w:p>", strict ? kStrictW : kW)));
    ASSERT_EQ(imported.code, 0) << c.name;
    const std::vector<HB_PARA_FORMAT> formats = imported.ParagraphFormats();
    // Must stop the test, because front on an empty vector is undefined behaviour.
    ASSERT_FALSE(formats.empty()) << c.name;
    // The plus sign turns the field into a temporary value, so the macro does not bind a reference
    // to a member of the record. The checks on other host records below do the same.
    EXPECT_EQ(+formats.front().wFlags, c.flags) << c.name;
    EXPECT_EQ(+formats.front().sLeft, c.left) << c.name;
    EXPECT_EQ(+formats.front().sFirst, c.first) << c.name;
    EXPECT_EQ(+formats.front().wLineSpacing, c.line) << c.name;
  }
}

// Host heights are negative and ten times the half-point size: 20 becomes -200 and 28 becomes
// -280. Superscript is expressed as a raise of 50, a quarter of 200, while the height stays.
TEST(HostFormats, RunPropertiesEndToEnd) {
  struct Case {
    const char* name;
    std::string rPr;
    SHORT height;
    SHORT weight;
    BYTE italic;
    BYTE underline;
    SHORT vertical;
    COLORREF shading;
    const char* face;
  };
  const COLORREF kNone = hb::kColorNoBack;
  // With w:rtl the complex script properties replace the normal ones, so bold off from w:bCs beats
  // w:b, italic comes from w:iCs and the size from w:szCs. For the background a highlight beats
  // the shading whatever their order, and highlight none lets the shading through.
  const std::vector<Case> cases = {
      {"superscript raises by a quarter", "<w:vertAlign w:val=\"superscript\"/>", -200, 400, 0,
       0, 50, kNone, "Times New Roman"},
      {"right to left takes the complex script values",
       "<w:rtl/><w:b/><w:bCs w:val=\"0\"/><w:iCs/><w:sz w:val=\"20\"/><w:szCs w:val=\"28\"/>",
       -280, 400, 1, 0, 0, kNone, "Times New Roman"},
      {"size x gives 0", "<w:sz w:val=\"x\"/>", 0, 400, 0, 0, 0, kNone, "Times New Roman"},
      {"wavy is single", "<w:u w:val=\"wavy\"/>", -200, 400, 0, 1, 0, kNone, "Times New Roman"},
      {"dotted is none", "<w:u w:val=\"dotted\"/>", -200, 400, 0, 0, 0, kNone, "Times New Roman"},
      {"highlight dark blue", "<w:highlight w:val=\"darkBlue\"/>", -200, 400, 0, 0, 0, 0x800000,
       "Times New Roman"},
      {"highlight before shading",
       "<w:shd w:val=\"clear\" w:fill=\"00FF00\"/><w:highlight w:val=\"red\"/>", -200, 400, 0, 0,
       0, 0x0000FF, "Times New Roman"},
      {"highlight none shows the shading",
       "<w:shd w:val=\"clear\" w:fill=\"00FF00\"/><w:highlight w:val=\"none\"/>", -200, 400, 0,
       0, 0, 0x00FF00, "Times New Roman"},
      {"a letter below U+0080 takes the ascii font",
       "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Arial\"/>", -200, 400, 0, 0, 0, kNone,
       "Times New Roman"},
      {"east asian font alone", "<w:rFonts w:eastAsia=\"SimSun\"/>", -200, 400, 0, 0, 0, kNone,
       "Times New Roman"},
      {"empty face keeps the default", "<w:rFonts w:ascii=\"\"/>", -200, 400, 0, 0, 0, kNone,
       "Times New Roman"},
  };
  for (const Case& c : cases) {
    const Imported imported = ImportBody(P(R("<w:rPr>" + c.rPr + "</w:rPr>" + T("x"))));
    ASSERT_EQ(imported.code, 0) << c.name;
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    // Story positions count from 1, so this is the run that holds the letter x.
    ASSERT_TRUE(imported.RunAt(1, run, format)) << c.name;
    EXPECT_EQ(+format.sHeight, c.height) << c.name;
    EXPECT_EQ(+format.sWeight, c.weight) << c.name;
    EXPECT_EQ(+format.bItalic, c.italic) << c.name;
    EXPECT_EQ(+format.bUnderline, c.underline) << c.name;
    EXPECT_EQ(+run.sVertPos, c.vertical) << c.name;
    EXPECT_EQ(+run.crShading, c.shading) << c.name;
    EXPECT_STREQ(format.szFaceName, c.face) << c.name;
  }
}

// The text is x, mark, y, mark at positions 1 to 4. Position 2 must be bold with height -320 from
// size 32, and position 4 must not be italic although the run before it is.
TEST(HostFormats, ParagraphMarkTakesItsOwnRunProperties) {
  const Imported imported = ImportBody(
      P("<w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:pPr>" + R(T("x"))) +
      P(R("<w:rPr><w:i/></w:rPr>" + T("y"))));
  ASSERT_EQ(imported.code, 0);
  // The positions below are valid only for this text, so a different story ends the test here.
  ASSERT_EQ(imported.StoryText(), u"x\ny\n");
  struct Expected {
    std::size_t position;
    SHORT weight;
    SHORT height;
    BYTE italic;
  };
  // The first mark is bold and large, its text is not; the second mark
  // takes the paragraph's run properties, not those of its last run.
  for (const Expected e : {Expected{1, 400, -200, 0}, Expected{2, 700, -320, 0},
                           Expected{3, 400, -200, 1}, Expected{4, 400, -200, 0}}) {
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    ASSERT_TRUE(imported.RunAt(e.position, run, format)) << e.position;
    EXPECT_EQ(+format.sWeight, e.weight) << e.position;
    EXPECT_EQ(+format.sHeight, e.height) << e.position;
    EXPECT_EQ(+format.bItalic, e.italic) << e.position;
  }
}

// A w:sym sits inside a run but has its own font, so the one run must be split into four: a, the
// two symbols, and b in the original font again.
TEST(HostFormats, SymbolCharacterIsARunInItsFont) {
  const Imported imported = ImportBody(
      P(R("<w:rPr><w:b/></w:rPr>" + T("a") + "<w:sym w:font=\"Wingdings\" w:char=\"F0E8\"/>" +
          "<w:sym w:font=\"Symbol\" w:char=\"0041\"/>" + T("b"))));
  ASSERT_EQ(imported.code, 0);
  // The code F0E8 loses its F000 part and becomes U+00E8, while 0041 is already a plain code and
  // stays the letter A.
  EXPECT_EQ(imported.StoryText(), u"a\u00E8" u"Ab\n");
  struct Expected {
    std::size_t position;
    const char* face;
  };
  for (const Expected e : {Expected{1, "Times New Roman"}, Expected{2, "Wingdings"},
                           Expected{3, "Symbol"}, Expected{4, "Times New Roman"}}) {
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    ASSERT_TRUE(imported.RunAt(e.position, run, format)) << e.position;
    EXPECT_STREQ(format.szFaceName, e.face) << e.position;
    EXPECT_EQ(+format.sWeight, 700) << e.position;  // the run's other properties stay
  }
}

TEST(HostFormats, NumberedParagraphSkipsTabsLeftOfItsIndent) {
  // The paragraph's numbering is resolved (no list applies yet), so a stop
  // left of the indent is dropped and no hanging-indent default tabs follow.
  const Imported numbered = ImportBody(
      P("<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:ind w:left=\"1440\" "
        "w:hanging=\"360\"/><w:tabs><w:tab w:val=\"left\" w:pos=\"500\"/>"
        "<w:tab w:val=\"left\" w:pos=\"2000\"/></w:tabs></w:pPr>" +
        R(T("x"))));
  ASSERT_EQ(numbered.code, 0);
  const std::vector<HB_PARA_FORMAT> formats = numbered.ParagraphFormats();
  ASSERT_FALSE(formats.empty());
  // The stop at 500 lies left of the indent 1440 and is gone, so the first entry is the tab at the
  // indent itself, followed by the stop at 2000.
  EXPECT_EQ(+formats.front().aTabs[0].wPos, 1440);  // the hanging-indent tab
  EXPECT_EQ(+formats.front().aTabs[1].wPos, 2000);
  const Imported plain = ImportBody(
      P("<w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/><w:tabs>"
        "<w:tab w:val=\"left\" w:pos=\"500\"/></w:tabs></w:pPr>" +
        R(T("x"))));
  ASSERT_EQ(plain.code, 0);
  // Without numbering the same stop at 500 is kept and comes first, which shows that the position
  // alone does not cause it to be dropped.
  EXPECT_EQ(+plain.ParagraphFormats().front().aTabs[0].wPos, 500);
}

}  // namespace
}  // namespace importcontent
