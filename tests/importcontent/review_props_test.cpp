// Paragraph and run properties checked against the values the format
// defines: border style names, and what their recorded forms give back.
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
#include "xml/tokens.h"

namespace importcontent {
namespace {

std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string OneRun() { return "<w:r><w:t>x</w:t></w:r>"; }

// Records the first w:pPr or w:rPr of a fragment with the recorders.
class RecordingProbe : public CFImport {
 public:
  RecordingProbe()
      : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
    InitParsing();
  }
  std::vector<std::int32_t> Record(const std::string& inner) {
    const std::string xml = std::string("<w:root xmlns:w=\"") + kW + "\">" + inner + "</w:root>";
    try {
      m_partState = kStateContentPass;
      InstallRootHandler(static_cast<ElementHandler>(&RecordingProbe::Root));
      ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                             xml.size()));
    } catch (...) {
      code = flt::CurrentExceptionCode();
    }
    return list;
  }
  // The host paragraph format of a paragraph record.
  HB_PARA_FORMAT Convert(const FI_PARAFORMAT& format) {
    m_paraFormat = format;
    ApplyParagraphFormat();
    return hb::LoadRecord<HB_PARA_FORMAT>(m_hostParaFormat.data());
  }
  // Closes a run over `text` with the run record given, the importer state
  // flags added; the story's runs and character formats afterwards.
  void CloseRun(std::u16string_view text, const FI_CHARFORMAT& format, std::uint32_t flags,
                std::size_t& runs, std::size_t& formats) {
    m_charFormat = format;
    m_flags |= flags;
    CurrentStory()->AppendText(text);
    ApplyRunFormat(false);
    m_flags &= ~flags;
    runs = CurrentStory()->Runs().size();
    formats = CurrentStory()->CharFormats().size();
  }
  std::vector<std::int32_t> list;
  std::int32_t code = 0;

 private:
  void Root() { PushHandler(static_cast<ElementHandler>(&RecordingProbe::Child)); }
  void Child() {
    if (IsWordElement(elem_idx::pPr)) {
      BeginPropertyRecording(&CFImport::StartRecordParagraphProperties,
                             static_cast<ElementHandler>(&RecordingProbe::Done));
    } else if (IsWordElement(elem_idx::rPr)) {
      BeginPropertyRecording(&CFImport::StartRecordRunProperties,
                             static_cast<ElementHandler>(&RecordingProbe::Done));
    }
  }
  void Done() { list = RecordedList(); }
  void RunPropertiesDone() { run = m_charFormat; }

 public:
  // Reads the w:rPr elements of a fragment one after the other into the
  // current run properties; what they leave.
  FI_CHARFORMAT ReadRuns(const std::string& inner) {
    const std::string xml = std::string("<w:root xmlns:w=\"") + kW + "\">" + inner + "</w:root>";
    try {
      m_partState = kStateContentPass;
      InstallRootHandler(static_cast<ElementHandler>(&RecordingProbe::RunRoot));
      ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                             xml.size()));
    } catch (...) {
      code = flt::CurrentExceptionCode();
    }
    return run;
  }
  FI_CHARFORMAT run;

 private:
  void RunRoot() { PushHandler(static_cast<ElementHandler>(&RecordingProbe::RunChild)); }
  void RunChild() {
    if (IsWordElement(elem_idx::rPr)) {
      PushHandlerPair(&CFImport::StartRunPropertiesChild,
                      static_cast<ElementHandler>(&RecordingProbe::RunPropertiesDone));
    }
  }
};

std::vector<std::int32_t> Recorded(const std::string& inner) {
  RecordingProbe probe;
  std::vector<std::int32_t> list = probe.Record(inner);
  EXPECT_EQ(probe.code, 0) << inner;
  return list;
}

// Value recorded after the first occurrence of attribute `attribute`.
std::int32_t RecordedValue(const std::vector<std::int32_t>& list, std::int32_t attribute,
                           std::size_t occurrence = 0) {
  for (std::size_t k = 0; k + 1 < list.size(); ++k) {
    if (list[k] >= 0 && (list[k] & 0xFFFF) == attribute && (list[k] >> 16) == ns_idx::kWordMain) {
      if (occurrence-- == 0) return list[k + 1];
    }
  }
  ADD_FAILURE() << "attribute not recorded";
  return -99;
}

TEST(ReviewBorders, StyleNamesArePositionsAmongAllBorderStyles) {
  // A paragraph's top border: the host border flags and width show whether
  // the name drew a line.  Between is none, so 0x80 is always there.
  struct Case {
    const char* name;
    const char* val;
    WORD flags;
    WORD width;
  };
  const std::vector<Case> cases = {
      {"line style", "single", 0x2A4, 10},
      {"art border", "basicBlackDots", 0x2A4, 10},
      {"last art border", "zigZagStitch", 0x2A4, 10},
      {"double", "double", 0x2C4, 10},
      {"name outside the list draws nothing", "fancyLine", 0x2A0, 0},
      {"names are case-sensitive", "Single", 0x2A0, 0},
      {"nil", "nil", 0x2A0, 0},
  };
  for (const Case& c : cases) {
    const Imported imported = ImportBody(
        P(std::string("<w:pPr><w:pBdr><w:top w:val=\"") + c.val + "\" w:sz=\"4\"/></w:pBdr></w:pPr>" +
          OneRun()));
    ASSERT_EQ(imported.code, 0) << c.name;
    const std::vector<HB_PARA_FORMAT> formats = imported.ParagraphFormats();
    ASSERT_FALSE(formats.empty()) << c.name;
    EXPECT_EQ(+formats.front().wBorderFlags, c.flags) << c.name;
    EXPECT_EQ(+formats.front().wBorderWidth, c.width) << c.name;
  }
}

TEST(ReviewBorders, PageBorderOutsideTheListHasNoWidth) {
  // An art border counts its size in points; a name that is no border style
  // is no border at all.
  const Imported imported = ImportBody(
      P(OneRun()) +
      "<w:sectPr><w:pgBorders><w:left w:val=\"weavingBraid\" w:sz=\"12\"/>"
      "<w:right w:val=\"notABorder\" w:sz=\"12\"/></w:pgBorders></w:sectPr>");
  ASSERT_EQ(imported.code, 0);
  ASSERT_EQ(imported.layout.sections.size(), 1u);
  const CHostSectionEntry& s = imported.layout.sections[0];
  ASSERT_NE(s.pPageBorder, nullptr);
  const HB_PAGE_BORDER b = hb::LoadRecord<HB_PAGE_BORDER>(s.pPageBorder);
  EXPECT_EQ(+b.sWidthLeft, 240);
  EXPECT_EQ(+b.sWidthRight, 0);
}

TEST(ReviewBorders, RecordedStyleNamesAndTheirReplay) {
  const std::vector<std::int32_t> list = Recorded(
      "<w:pPr><w:pBdr><w:top w:val=\"nope\" w:sz=\"8\"/><w:left w:val=\"apples\"/>"
      "<w:bottom w:val=\"zigZagStitch\"/><w:right w:val=\"thinThickThinSmallGap\"/>"
      "</w:pBdr></w:pPr>");
  // Positions among the sorted names; -1 outside them.
  EXPECT_EQ(RecordedValue(list, attr_idx::val, 0), -1);
  EXPECT_EQ(RecordedValue(list, attr_idx::val, 1), 0);
  EXPECT_EQ(RecordedValue(list, attr_idx::val, 2), 198);
  EXPECT_EQ(RecordedValue(list, attr_idx::val, 3), 165);
  FI_PARAFORMAT p;
  p.borders.sides[0].style = 143;
  ASSERT_TRUE(p.ApplyTokens(list));
  EXPECT_EQ(p.borders.sides[0].style, 109);  // replayed as none
  EXPECT_EQ(p.borders.sides[0].sz, 8);
  EXPECT_EQ(p.borders.sides[1].style, 0);
  EXPECT_EQ(p.borders.sides[2].style, 198);
  EXPECT_EQ(p.borders.sides[3].style, 165);
  EXPECT_TRUE(IsLineBorderStyle(p.borders.sides[3].style));
  EXPECT_FALSE(IsLineBorderStyle(p.borders.sides[2].style));
}

TEST(ReviewReplay, LineRuleOutsideTheListConvertsAsSingleSpacing) {
  // Read directly a rule outside the list is auto; recorded it is -1, which
  // the replay keeps and the conversion takes as single spacing.
  struct Case {
    const char* rule;
    WORD direct;
    WORD replayed;
  };
  const std::vector<Case> cases = {
      {"auto", 150, 150},
      {"exact", 0x8000 | 360, 0x8000 | 360},
      {"atLeast", 0x8000 | 360, 0x8000 | 360},
      {"double", 150, 100},
  };
  for (const Case& c : cases) {
    const std::string spacing =
        std::string("<w:spacing w:line=\"360\" w:lineRule=\"") + c.rule + "\"/>";
    const Imported imported = ImportBody(P("<w:pPr>" + spacing + "</w:pPr>" + OneRun()));
    ASSERT_EQ(imported.code, 0) << c.rule;
    const std::vector<HB_PARA_FORMAT> formats = imported.ParagraphFormats();
    ASSERT_FALSE(formats.empty()) << c.rule;
    EXPECT_EQ(+formats.front().wLineSpacing, c.direct) << c.rule;

    const std::vector<std::int32_t> list = Recorded("<w:pPr>" + spacing + "</w:pPr>");
    FI_PARAFORMAT p;
    ASSERT_TRUE(p.ApplyTokens(list)) << c.rule;
    RecordingProbe probe;
    EXPECT_EQ(+probe.Convert(p).wLineSpacing, c.replayed) << c.rule;
  }
}

TEST(ReviewRuns, WhileStylesAreReadFormatsAreOnlyLookedUp) {
  RecordingProbe probe;
  FI_CHARFORMAT bold;
  bold.flags = FI_CHARFORMAT::kBold;
  std::size_t runs = 0;
  std::size_t formats = 0;
  // Reading styles: no run and no new character format.
  probe.CloseRun(u"ab", bold, CFImport::kFlagReadingStyles, runs, formats);
  EXPECT_EQ(runs, 0u);
  EXPECT_EQ(formats, 0u);
  // The same run in the text is stored with its format.
  probe.CloseRun(u"cd", bold, 0, runs, formats);
  EXPECT_EQ(runs, 1u);
  EXPECT_EQ(formats, 1u);
}

TEST(ReviewRuns, CharacterFormatTakesTheFontsData) {
  // Every font entry has quality 2; the default font is a variable-pitch
  // roman face, a face added by name has no pitch or family yet.
  struct Case {
    const char* name;
    std::string rPr;
    const char* face;
    BYTE pitchAndFamily;
  };
  const std::vector<Case> cases = {
      {"default font", "", "Times New Roman", 0x12},
      {"default font named", "<w:rFonts w:ascii=\"Times New Roman\"/>", "Times New Roman", 0x12},
      {"font by name", "<w:rFonts w:ascii=\"Arial\"/>", "Arial", 0},
  };
  for (const Case& c : cases) {
    const Imported imported =
        ImportBody(P("<w:r><w:rPr>" + c.rPr + "</w:rPr><w:t>x</w:t></w:r>"));
    ASSERT_EQ(imported.code, 0) << c.name;
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    ASSERT_TRUE(imported.RunAt(1, run, format)) << c.name;
    EXPECT_STREQ(format.szFaceName, c.face) << c.name;
    EXPECT_EQ(+format.bQuality, 2) << c.name;
    EXPECT_EQ(+format.bPitchAndFamily, c.pitchAndFamily) << c.name;
    EXPECT_EQ(+format.bCharSet, 0) << c.name;
  }
}

TEST(ReviewRuns, ColourAttributesChangeOnlyTheirOwnFields) {
  struct Case {
    const char* name;
    const char* second;
    COLORREF color;
    std::int32_t themeColor;
    std::int32_t themeShade;
    std::int32_t themeTint;
  };
  // The first w:color sets a theme colour with shade and tint; the second
  // changes what it names.
  const std::vector<Case> cases = {
      {"value only", "<w:color w:val=\"FF0000\"/>", 0x0000FF, 1, 0x80, 0x40},
      {"shade only", "<w:color w:themeShade=\"C0\"/>", 0xFF000000u, 1, 0xC0, 0x40},
      {"tint that does not parse", "<w:color w:themeTint=\"x\"/>", 0xFF000000u, 1, 0x80, -1},
      {"another theme colour", "<w:color w:themeColor=\"text2\"/>", 0xFF000000u, 16, 0x80, 0x40},
  };
  for (const Case& c : cases) {
    RecordingProbe probe;
    const FI_CHARFORMAT run = probe.ReadRuns(
        std::string("<w:rPr><w:color w:val=\"auto\" w:themeColor=\"accent2\" "
                    "w:themeShade=\"80\" w:themeTint=\"40\"/></w:rPr><w:rPr>") +
        c.second + "</w:rPr>");
    EXPECT_EQ(probe.code, 0) << c.name;
    EXPECT_EQ(run.color, c.color) << c.name;
    EXPECT_EQ(run.themeColor, c.themeColor) << c.name;
    EXPECT_EQ(run.themeShade, c.themeShade) << c.name;
    EXPECT_EQ(run.themeTint, c.themeTint) << c.name;
  }
  // A recorded w:color replays the same way.
  FI_CHARFORMAT replayed;
  replayed.themeColor = 1;
  replayed.themeShade = 0x80;
  replayed.themeTint = 0x40;
  ASSERT_TRUE(replayed.ApplyTokens(Recorded("<w:rPr><w:color w:val=\"FF0000\"/></w:rPr>"), 0));
  EXPECT_EQ(replayed.themeShade, 0x80);
  EXPECT_EQ(replayed.themeTint, 0x40);
}

}  // namespace
}  // namespace importcontent
