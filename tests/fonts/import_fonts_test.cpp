// The font table import and the font selection of inserted text, through
// QZ_Import with small packages: the imported font list and the host runs.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "docparts/import_fonts.h"
#include "fonts_fixture.h"
#include "import/cfimport.h"
#include "platform/globalmem.h"
#include "runtime/error.h"
#include "runtime/frame.h"

namespace fonttest {
namespace {

// An importer run over a package, whose font list is read afterwards.
class FontProbe : public CFImport {
 public:
  explicit FontProbe(const std::vector<std::uint8_t>& package)
      : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &m_cell, &m_settingsRecord, nullptr),
        m_package(package) {
    m_memory = m_package.data();
    m_settingsRecord.wVersion = 1800;
    m_settingsRecord.dwInputSize = static_cast<DWORD>(m_package.size());
  }
  ~FontProbe() override {
    if (m_cell > 0xFFFF) plat::GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(m_cell)));
  }
  std::int32_t RunAll() {
    try {
      Run();
      return 0;
    } catch (...) {
      return flt::CurrentExceptionCode();
    }
  }
  std::vector<std::u16string> Faces() const {
    std::vector<std::u16string> faces;
    for (std::size_t i = 0; i < FontCount(); ++i) faces.emplace_back(FontFace(i));
    return faces;
  }
  const FI_FONT& Font(std::u16string_view face) const {
    for (std::size_t i = 0; i < FontCount(); ++i) {
      if (FontFace(i) == face) return FontRecord(i);
    }
    static const FI_FONT none;
    ADD_FAILURE() << "no font " << Utf8(face);
    return none;
  }
  using CFImport::m_fontSelection;
  FI_CHARFORMAT& Format() { return m_charFormat; }

 private:
  std::vector<std::uint8_t> m_package;
  std::uint64_t m_cell = 1800;
  HB_FILTER_SETTINGS m_settingsRecord;
};

std::string Font(std::string_view name, std::string_view children) {
  return "<w:font w:name=\"" + std::string(name) + "\">" + std::string(children) + "</w:font>";
}

constexpr char kSig1250[] =
    "<w:sig w:usb0=\"E0002AFF\" w:usb1=\"C000247B\" w:usb2=\"00000009\" w:usb3=\"00000000\" "
    "w:csb0=\"00000003\" w:csb1=\"00000000\"/>";

TEST(FontTableImport, EntriesAsThePartGivesThemNormalised) {
  const std::string table =
      Font("Calibri", "<w:charset w:val=\"00\"/><w:family w:val=\"swiss\"/><w:pitch w:val=\"variable\"/>") +
      "<w:font><w:charset w:val=\"EE\"/></w:font>" +  // no name: nothing
      Font("Eastern", "<w:charset w:val=\"EE\" w:characterSet=\"windows-1251\"/>") +
      Font("Named", "<w:charset w:characterSet=\"windows-1251\"/>") +
      Font("Ansi", "<w:charset w:characterSet=\"windows-1252\"/>") +
      Font("Decimal", "<w:charset w:val=\"x5\"/>") +
      Font("wingdings 3", "") + Font("Wingdings-Regular", "") + Font("Zapf Dingbats", "") +
      Font("Courier New", "<w:charset w:val=\"80\"/>") + Font("Mac Japanese", "<w:charset w:val=\"4E\"/>") +
      Font("Oem", "<w:charset w:val=\"FF\"/>") +
      Font("MS Mincho", "<w:charset w:val=\"00\"/>") + Font("Courier", "<w:pitch w:val=\"variable\"/>") +
      Font("Signed", kSig1250) +
      Font("Half signed", "<w:sig w:usb0=\"E0002AFF\" w:csb0=\"1\"/>") +
      Font("Family other", "<w:family w:val=\"auto\"/><w:pitch w:val=\"fixed\"/>");
  FontProbe probe(Build(Parts(Paragraph(TextRun("", "x")), table)));
  ASSERT_EQ(probe.RunAll(), 0);
  const std::vector<std::u16string> expected = {
      u"Calibri", u"Eastern", u"Named", u"Ansi", u"Decimal", u"Wingdings 3", u"Wingdings",
      u"ZapfDingbats", u"Courier New", u"Mac Japanese", u"Oem", u"MS Mincho", u"Courier",
      u"Signed", u"Half signed", u"Family other", u"Times New Roman"};
  EXPECT_EQ(probe.Faces(), expected);
  // The part has no Times New Roman: it comes last and is the default font.
  EXPECT_EQ(probe.DefaultFont(), 16);
  EXPECT_EQ(probe.Font(u"Times New Roman").pitchAndFamily, 0x12);
  EXPECT_EQ(probe.Font(u"Calibri").pitchAndFamily, 0x22);
  EXPECT_EQ(probe.Font(u"Eastern").charset, 238);  // the byte wins over a later name
  EXPECT_EQ(probe.Font(u"Named").charset, 204);
  EXPECT_EQ(probe.Font(u"Ansi").charset, 0);
  EXPECT_EQ(probe.Font(u"Decimal").charset, 0);  // neither hexadecimal nor a number
  for (const char16_t* symbol : {u"Wingdings 3", u"Wingdings", u"ZapfDingbats"}) {
    EXPECT_EQ(probe.Font(symbol).charset, 2) << Utf8(symbol);
    EXPECT_EQ(probe.Font(symbol).pitchAndFamily, 2) << Utf8(symbol);
  }
  EXPECT_EQ(probe.Font(u"Courier New").charset, 0);
  EXPECT_EQ(probe.Font(u"Mac Japanese").charset, 128);
  EXPECT_EQ(probe.Font(u"Oem").charset, 0);
  EXPECT_EQ(probe.Font(u"MS Mincho").charset, 128);
  EXPECT_EQ(probe.Font(u"Courier").pitchAndFamily, 0x30);
  EXPECT_TRUE(probe.Font(u"Signed").hasSignature);
  EXPECT_EQ(probe.Font(u"Signed").signature.fsCsb[0], 3u);
  EXPECT_FALSE(probe.Font(u"Half signed").hasSignature);  // its value "1" is not 8 digits
  EXPECT_EQ(probe.Font(u"Family other").pitchAndFamily, 0x01);
  EXPECT_EQ(std::string(probe.Font(u"Calibri").ansiFace), "Calibri");
  // The host runs in those fonts carry their faces, charsets and pitches.
  struct RunCase {
    const char* font;
    const char16_t* face;
    BYTE charset;
    BYTE pitch;
  } runs[] = {{"wingdings 3", u"Wingdings 3", 2, 2},     {"Wingdings-Regular", u"Wingdings", 2, 2},
              {"Courier New", u"Courier New", 0, 0},     {"Mac Japanese", u"Mac Japanese", 128, 0},
              {"Eastern", u"Eastern", 238, 0},           {"Courier", u"Courier", 0, 0x30},
              {"Calibri", u"Calibri", 0, 0x22},          {"Oem", u"Oem", 0, 0}};
  std::string body;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    body += TextRun("<w:rFonts w:ascii=\"" + std::string(runs[i].font) + "\"/>",
                    std::string(1, static_cast<char>('a' + i)));
  }
  const Imported imported = ImportBody(Paragraph(body), table);
  ASSERT_EQ(imported.code, 0);
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const HostRun* run = imported.RunOf(static_cast<char16_t>('a' + i));
    ASSERT_NE(run, nullptr) << runs[i].font;
    EXPECT_EQ(run->face, runs[i].face) << runs[i].font;
    EXPECT_EQ(run->charset, runs[i].charset) << runs[i].font;
    EXPECT_EQ(run->pitchAndFamily, runs[i].pitch) << runs[i].font;
  }
}

TEST(FontTableImport, NormalisationTable) {
  struct Case {
    const char16_t* face;
    BYTE charset;
    SHORT weight;
    BYTE pitch;
    const char16_t* outFace;
    BYTE outCharset;
    SHORT outWeight;
    BYTE outPitch;
  } cases[] = {
      {u"Courier New", 128, 400, 0, u"Courier New", 0, 400, 0},
      {u"Arial", 78, 400, 0, u"Arial", 128, 400, 0},
      {u"Arial", 255, 400, 0, u"Arial", 0, 400, 0},
      {u"Arial", 1, 1000, 0, u"Arial", 1, 0, 0},
      {u"Arial", 77, -5, 0, u"Arial", 77, 0, 0},
      {u"WINGDINGS 3", 0, 400, 0, u"Wingdings 3", 2, 400, 2},
      {u"Wingdings2", 0, 400, 0x21, u"Wingdings2", 2, 400, 0x21},
      {u"WingdingsX", 0, 400, 0, u"WingdingsX", 0, 400, 0},
      {u"Wingdings-Regular", 1, 400, 0, u"Wingdings", 2, 400, 2},
      {u"MS LineDraw", 0, 400, 0, u"MS LineDraw", 2, 400, 1},
      {u"Symbol", 204, 400, 0, u"Symbol", 204, 400, 2},
      {u"Bookshelf Symbol 7", 0, 400, 0, u"Bookshelf Symbol 7", 2, 400, 2},
      {u"ER Kurier 1251", 0, 400, 0, u"ER Kurier 1251", 204, 400, 0},
      {u"Russian Baltica", 238, 400, 0, u"Russian Baltica", 238, 400, 0},
      {u"times new roman", 0, 400, 0x22, u"times new roman", 0, 400, 0x12},
      {u"\uFF2D\uFF33 \u660E\u671D", 0, 400, 0, u"\uFF2D\uFF33 \u660E\u671D", 128, 400, 0},
      {u"QzFntBold", 0, 400, 0, u"QzFntBold", 2, 400, 2},
      {u"", 222, 400, 0, u"", 222, 400, 0},
  };
  for (const Case& c : cases) {
    FI_FONT f;
    SetFontRecordName(f, c.face);
    f.charset = c.charset;
    f.weight = c.weight;
    f.pitchAndFamily = c.pitch;
    NormalizeFontRecord(f);
    EXPECT_EQ(std::u16string(f.face), c.outFace) << Utf8(c.face);
    EXPECT_EQ(f.charset, c.outCharset) << Utf8(c.face);
    EXPECT_EQ(f.weight, c.outWeight) << Utf8(c.face);
    EXPECT_EQ(f.pitchAndFamily, c.outPitch) << Utf8(c.face);
  }
}

TEST(FontTableImport, ReferencesFindTheirEntries) {
  const std::string forty(40, 'L');
  const std::string body = Paragraph(TextRun("<w:rFonts w:ascii=\"" + forty + "\"/>", "a") +
                                     TextRun("<w:rFonts w:ascii=\"" + forty + "\"/>", "b") +
                                     TextRun("<w:rFonts w:ascii=\"" + forty.substr(0, 31) + "xyz\"/>", "c") +
                                     TextRun("<w:rFonts w:ascii=\"wingdings-regular\"/>", "d") +
                                     TextRun("<w:rFonts w:ascii=\"Wingdings-Regular\"/>", "e") +
                                     TextRun("<w:rFonts w:ascii=\"calibri\"/>", "f"));
  FontProbe probe(Build(Parts(body, Font("Calibri", kSig1250))));
  ASSERT_EQ(probe.RunAll(), 0);
  // A long name is stored as its first 31 units and found again by them;
  // a re-spelled name finds the entry it became.
  const std::vector<std::u16string> expected = {u"Calibri", u"Times New Roman",
                                                std::u16string(31, u'L'), u"Wingdings"};
  EXPECT_EQ(probe.Faces(), expected);
  const Imported imported = ImportBody(body, Font("Calibri", kSig1250));
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(imported.RunOf(u'a')->face, std::u16string(31, u'L'));
  EXPECT_EQ(imported.RunOf(u'c')->face, std::u16string(31, u'L'));
  EXPECT_EQ(imported.RunOf(u'e')->face, u"Wingdings");
  EXPECT_EQ(imported.RunOf(u'f')->face, u"Calibri");  // the entry's spelling
}

TEST(FontTableImport, SymbolCharacters) {
  const std::string body = Paragraph(
      TextRun("<w:b/>", "a") + "<w:r><w:rPr><w:b/></w:rPr><w:sym w:font=\"Symbol\" w:char=\"F0B7\"/></w:r>" +
      TextRun("<w:b/>", "b") + "<w:r><w:sym w:font=\"Symbol\" w:char=\"00DA\"/></w:r>" +
      "<w:r><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/></w:r>" +
      "<w:r><w:sym w:font=\"Arial\" w:char=\"00DA\"/></w:r>" +
      "<w:r><w:sym w:font=\"Symbol\" w:char=\"0000\"/><w:sym w:font=\"\" w:char=\"F041\"/></w:r>");
  const Imported imported = ImportBody(body);
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(imported.Text(), u"a\u00B7b\u00DAJ\u00DA");
  const HostRun* dot = imported.RunOf(u'\u00B7');
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->text, u"\u00B7");  // a run of its own
  EXPECT_EQ(dot->face, u"Symbol");
  EXPECT_EQ(dot->charset, 2);
  // The run properties are as before: b is bold in the default font.
  EXPECT_EQ(imported.RunOf(u'b')->face, u"Times New Roman");
  // 00DA stays as it is in a font of the ANSI charset.
  bool arial = false;
  for (const HostRun& r : imported.runs) arial = arial || (r.face == u"Arial" && r.text == u"\u00DA");
  EXPECT_TRUE(arial);
  EXPECT_EQ(imported.RunOf(u'J')->face, u"Wingdings");
}

// The font selection, with a font of the ANSI charset whose signature has
// code pages 1252 and 1250.
TEST(FontSelection, CharsetsFromTheSignatureHintsAndRightToLeft) {
  const std::string table = Font("Latin", kSig1250) +
                            Font("Han", "<w:charset w:val=\"86\"/>");
  const std::string body = Paragraph(
      TextRun("<w:rFonts w:ascii=\"Latin\" w:hAnsi=\"Latin\"/>", "a\u00E9\u0151z") +
      TextRun("<w:rFonts w:hAnsi=\"Latin\" w:eastAsia=\"Han\" w:hint=\"eastAsia\"/><w:lang w:eastAsia=\"zh-CN\"/>",
          "\u00E0") +
      TextRun("<w:rFonts w:hAnsi=\"Latin\" w:eastAsia=\"Han\" w:hint=\"eastAsia\"/>", "\u00E8") +
      TextRun("<w:cs/>", "\u05D0q") + TextRun("<w:rtl/>", "\u05D1r") +
      TextRun("<w:lang w:val=\"de-DE\" w:bidi=\"ar-SA\"/>", "s") +
      TextRun("<w:cs/><w:lang w:val=\"de-DE\" w:bidi=\"ar-SA\"/>", "t"));
  const Imported imported = ImportBody(body, table);
  ASSERT_EQ(imported.code, 0);
  // U+00E9 exists in 1252: charset 0 stays; U+0151 only in 1250 of the two.
  const HostRun* e = imported.RunOf(u'\u00E9');
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, u"a\u00E9");
  EXPECT_EQ(e->charset, 0);
  const HostRun* o = imported.RunOf(u'\u0151');
  EXPECT_EQ(o->text, u"\u0151z");  // z keeps the charset of the run before
  EXPECT_EQ(o->charset, 238);
  EXPECT_EQ(o->face, u"Latin");
  // Under the eastAsia hint a Chinese language puts U+00E0 in the eastAsia
  // font; without it U+00E8 stays in hAnsi.
  EXPECT_EQ(imported.RunOf(u'\u00E0')->face, u"Han");
  EXPECT_EQ(imported.RunOf(u'\u00E0')->charset, 134);
  EXPECT_EQ(imported.RunOf(u'\u00E8')->face, u"Latin");
  // A complex-script run: Hebrew gets 177, the Latin letter after it a run
  // of its own in charset 0; in a right-to-left run it keeps 177.
  EXPECT_EQ(imported.RunOf(u'\u05D0')->text, u"\u05D0");
  EXPECT_EQ(imported.RunOf(u'\u05D0')->charset, 177);
  EXPECT_EQ(imported.RunOf(u'q')->text, u"q");
  EXPECT_EQ(imported.RunOf(u'q')->charset, 0);
  EXPECT_EQ(imported.RunOf(u'\u05D1')->text, u"\u05D1r");
  EXPECT_EQ(imported.RunOf(u'\u05D1')->charset, 177);
  // Each run takes the language of its slot.
  EXPECT_EQ(imported.RunOf(u's')->language, 0x0407);
  EXPECT_EQ(imported.RunOf(u't')->language, 0x0401);
}

TEST(FontSelection, CodePagesOfTheSelection) {
  struct Case {
    const char* name;
    const char16_t* ascii;  // nullptr: the default font
    const char16_t* hAnsi;
    std::uint32_t flags;
    LCID bidi;
    std::u16string text;
    std::int32_t codePage;
    BYTE charset;
    std::uint32_t mask;
  };
  const std::uint32_t cs = FI_CHARFORMAT::kComplexScript;
  const std::uint32_t rtl = FI_CHARFORMAT::kRtl;
  const std::vector<Case> cases = {
      {"Latin letter in the default font", nullptr, nullptr, 0, 1024, u"a", 1252, 0, 1},
      {"a 1250 letter in a signed font", nullptr, u"Latin", 0, 1024, u"\u0151", 1250, 238, 2},
      {"a 1252 letter in a signed font", nullptr, u"Latin", 0, 1024, u"\u00E9", 1252, 0, 1},
      {"Hebrew in a complex-script run", nullptr, nullptr, cs, 1024, u"\u05D0", 1255, 177, 0x20},
      {"Arabic", nullptr, nullptr, 0, 1024, u"\u0627", 1256, 178, 0x40},
      {"a Latin letter after Hebrew", nullptr, nullptr, cs, 1024, u"\u05D0a", 1252, 0, 1},
      {"a Cyrillic font", u"Cyr", nullptr, 0, 1024, u"a", 1251, 204, 4},
      {"a Macintosh font", u"Mac", nullptr, 0, 1024, u"a", 10000, 77, 0x20000000},
      {"a symbol font", u"Symbol", nullptr, 0, 1024, u"a", 1252, 2, 1},
      {"right to left in Hebrew", nullptr, nullptr, rtl, 0x040D, u"1", 1255, 177, 0x20},
      {"right to left in Urdu", nullptr, nullptr, rtl, 0x0420, u"1", 1256, 178, 0x40},
      {"right to left in Yiddish", nullptr, nullptr, rtl, 0x043D, u"1", 1255, 177, 0x20},
      {"right to left in German", nullptr, nullptr, rtl, 0x0407, u"1", 1256, 178, 0x40},
  };
  const std::string table = Font("Latin", kSig1250) + Font("Cyr", "<w:charset w:val=\"CC\"/>") +
                            Font("Mac", "<w:charset w:val=\"4D\"/>");
  FontProbe probe(Build(Parts(Paragraph(TextRun("", "a")), table)));
  ASSERT_EQ(probe.RunAll(), 0);
  for (const Case& c : cases) {
    FI_CHARFORMAT& f = probe.Format();
    f = FI_CHARFORMAT{};
    f.fontAscii = f.fontEastAsia = f.fontHAnsi = f.fontCs = probe.DefaultFont();
    if (c.ascii != nullptr) f.fontAscii = probe.FindOrAddFont(c.ascii);
    if (c.hAnsi != nullptr) f.fontHAnsi = probe.FindOrAddFont(c.hAnsi);
    f.flags = c.flags;
    f.langBidi = c.bidi;
    probe.m_fontSelection = FI_FONT_SELECTION{};
    probe.m_fontSelection.font = -1;
    for (char16_t ch : c.text) probe.SelectFontForChar(ch);
    const FI_FONT_SELECTION& s = probe.m_fontSelection;
    EXPECT_EQ(s.codePage, c.codePage) << c.name;
    EXPECT_EQ(s.runCharset, c.charset) << c.name;
    EXPECT_EQ(s.mask, c.mask) << c.name;
  }
}

TEST(FontSelection, ARightToLeftRunWithoutLanguageFollowsTheRunBeforeIt) {
  const std::string other = "<w:rtl/><w:rFonts w:cs=\"Other\"/>";
  const Imported hebrew = ImportBody(Paragraph(TextRun("<w:rtl/>", "\u05D0") + TextRun(other, "1")));
  ASSERT_EQ(hebrew.code, 0);
  EXPECT_EQ(hebrew.RunOf(u'1')->face, u"Other");
  EXPECT_EQ(hebrew.RunOf(u'1')->charset, 177);
  const Imported first = ImportBody(Paragraph(TextRun(other, "1")));
  EXPECT_EQ(first.RunOf(u'1')->charset, 178);
  const Imported latin = ImportBody(Paragraph(TextRun("", "a") + TextRun(other, "1")));
  EXPECT_EQ(latin.RunOf(u'1')->charset, 178);
  const Imported nextParagraph =
      ImportBody(Paragraph(TextRun("<w:rtl/>", "\u05D0")) + Paragraph(TextRun(other, "1")));
  EXPECT_EQ(nextParagraph.RunOf(u'1')->charset, 178);
}

TEST(FontSelection, MixedScriptsSplitRunsByFontCharsetAndLanguage) {
  const std::string rPr =
      "<w:rFonts w:ascii=\"Latin\" w:hAnsi=\"Latin\" w:eastAsia=\"Han\" w:cs=\"Arial\"/>"
      "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\" w:bidi=\"he-IL\"/>";
  const Imported imported = ImportBody(
      Paragraph(TextRun(rPr, "Hello \u041C\u0438\u0440 \u05E9\u05DC\u05D5\u05DD \u4E16\u754C!")),
      Font("Latin", kSig1250) + Font("Han", "<w:charset w:val=\"86\"/>"));
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(imported.Text(), u"Hello \u041C\u0438\u0440 \u05E9\u05DC\u05D5\u05DD \u4E16\u754C!");
  // Two neighbouring runs never have the same font, charset and language.
  for (std::size_t i = 1; i < imported.runs.size(); ++i) {
    const HostRun& a = imported.runs[i - 1];
    const HostRun& b = imported.runs[i];
    EXPECT_FALSE(a.face == b.face && a.charset == b.charset && a.language == b.language) << i;
  }
  EXPECT_EQ(imported.RunOf(u'\u4E16')->face, u"Han");
  EXPECT_EQ(imported.RunOf(u'\u4E16')->language, 0x0804);
  EXPECT_EQ(imported.RunOf(u'\u05E9')->charset, 177);
  EXPECT_EQ(imported.RunOf(u'H')->charset, 0);
  // The Cyrillic letters are in neither of the font's code pages.
  EXPECT_EQ(imported.RunOf(u'\u041C')->charset, 0);
}

// A text read as one w:t, whose characters share what the selection learnt
// from those before them, gives each character the font, charset and
// language it gets as a w:t of its own.  (A right-to-left run without a
// language is left out: its Latin characters take the charset of the run
// before them in the story, which a text of its own has already closed.)
TEST(FontSelection, OneTextSelectsAsItsCharactersOneByOne) {
  const std::u16string text =
      u"a \u00E9\u00C0 \u00A1b\u00E0 \u0150\u0151x \u0416\u0436 \u05E9\u05DC 1 \u0627 \u6771\u4EAC"
      u"\u3002 \u20AC\u2014 \u017F\u0303 \u00E9\u041C \u00A1\u00E8 \u00FCz";
  const std::vector<const char*> properties = {
      "<w:rFonts w:ascii=\"Latin\" w:hAnsi=\"Latin\"/>",
      "<w:rFonts w:hAnsi=\"Latin\" w:eastAsia=\"Han\" w:hint=\"eastAsia\"/><w:lang w:eastAsia=\"zh-CN\"/>",
      "<w:rFonts w:hAnsi=\"Latin\" w:eastAsia=\"Han\" w:hint=\"eastAsia\"/><w:lang w:eastAsia=\"ja-JP\"/>",
      "<w:rFonts w:hAnsi=\"Latin\" w:eastAsia=\"Big5\" w:hint=\"eastAsia\"/>",
      "<w:cs/><w:rFonts w:cs=\"Latin\"/>",
      "<w:rtl/><w:lang w:bidi=\"he-IL\"/>",
      "<w:rtl/><w:rFonts w:cs=\"Latin\"/><w:lang w:bidi=\"ar-SA\"/>",
      "<w:rFonts w:ascii=\"Cyr\" w:hAnsi=\"Cyr\"/>",
  };
  const std::string table = Font("Latin", kSig1250) + Font("Han", "<w:charset w:val=\"86\"/>") +
                            Font("Big5", "<w:charset w:val=\"88\"/>") +
                            Font("Cyr", "<w:charset w:val=\"CC\"/>");
  // Font, charset and language of each character of the story.
  const auto perCharacter = [](const Imported& imported) {
    std::vector<std::tuple<std::u16string, BYTE, WORD>> chars;
    for (const HostRun& r : imported.runs) {
      for (std::size_t i = 0; i < r.text.size(); ++i) chars.emplace_back(r.face, r.charset, r.language);
    }
    return chars;
  };
  for (const char* rPr : properties) {
    std::string whole = Utf8(text);
    std::string pieces;
    for (char16_t c : text) {
      pieces += "<w:t xml:space=\"preserve\">" + Utf8(std::u16string(1, c)) + "</w:t>";
    }
    const std::string run = std::string("<w:r><w:rPr>") + rPr + "</w:rPr>";
    const Imported one = ImportBody(Paragraph(TextRun(rPr, whole)), table);
    const Imported each = ImportBody(Paragraph(run + pieces + "</w:r>"), table);
    ASSERT_EQ(one.code, 0) << rPr;
    ASSERT_EQ(each.code, 0) << rPr;
    ASSERT_EQ(one.Text(), each.Text()) << rPr;
    EXPECT_EQ(perCharacter(one), perCharacter(each)) << rPr;
  }
}

TEST(FontImport, HostileFontTablesEndCleanly) {
  // 100,000 fonts of distinct names, each asked of the engine at most once
  // and the engine asked at most 1,000 times.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "<w:font w:name=\"F" + std::to_string(i) + "\"/>";
  std::string body;
  for (int i = 0; i < 2000; ++i) {
    body += TextRun("<w:rFonts w:ascii=\"F" + std::to_string(i * 37) + "\"/>", "x");
  }
  CountingEngine counting;
  {
    EngineGuard guard(counting);
    const Imported imported = ImportBody(Paragraph(body), many);
    EXPECT_EQ(imported.code, 0);
  }
  EXPECT_EQ(counting.count, 1000u);
  // Names of 10,000 characters, and values out of every range.
  const std::string longName(10000, 'N');
  const std::string table =
      Font(longName, "<w:charset w:val=\"FFFF\"/><w:sig w:usb0=\"123456789ABCDEF0\" "
                     "w:usb1=\"-1\" w:usb2=\"GGGGGGGG\" w:csb0=\"FFFFFFFF\" w:csb1=\"\"/>") +
      Font("Neg", "<w:charset w:val=\"-18\"/>") + Font("Big", "<w:charset w:val=\"99999999999\"/>") +
      Font("Named", "<w:charset w:characterSet=\"" + std::string(5000, '-') + "\"/>") +
      "<w:font w:name=\"\"/><w:font/>";
  const Imported hostile = ImportBody(
      Paragraph(TextRun("<w:rFonts w:ascii=\"" + longName + "\" w:cs=\"Neg\"/><w:cs/>", "a\u05D0")), table);
  ASSERT_EQ(hostile.code, 0);
  EXPECT_EQ(hostile.runs.front().face, u"Neg");  // a complex-script run: the cs font
  EXPECT_EQ(hostile.runs.front().charset, 238);
  FontProbe probe(Build(Parts(Paragraph(TextRun("", "a")), table)));
  ASSERT_EQ(probe.RunAll(), 0);
  EXPECT_EQ(probe.Font(std::u16string(31, u'N')).charset, 0);  // 0xFF is not a charset
  EXPECT_EQ(probe.Font(std::u16string(31, u'N')).signature.fsUsb[0], 0x12345678u);
  EXPECT_EQ(probe.Font(u"Neg").charset, 238);  // -18 in a byte
  EXPECT_EQ(probe.Font(u"Big").charset, 0);
  EXPECT_EQ(probe.Font(u"Named").charset, 0);
  // A font table that is not well-formed ends the import.
  EXPECT_EQ(ImportBody(Paragraph(TextRun("", "a")), "<w:font w:name=\"A\">").code, 2);
  // A font reference outside the list is the filter's error, not a read.
  FontProbe damaged(Build(Parts(Paragraph(TextRun("", "a")))));
  try {
    damaged.CheckedFont(static_cast<std::int32_t>(damaged.FontCount()));
    ADD_FAILURE() << "no error";
  } catch (...) {
    EXPECT_EQ(flt::CurrentExceptionCode(), 9);
  }
}

TEST(FontImport, SignaturesAskedOfTheEngineForInstalledFaces) {
  plat::FixedFontEngine fixed;
  EngineGuard guard(fixed);
  FontProbe probe(Build(Parts(
      Paragraph(TextRun("<w:rFonts w:ascii=\"arial\" w:hAnsi=\"Calibri\" w:cs=\"Symbol\"/>", "a")),
      Font("MS Mincho", "<w:charset w:val=\"80\"/>") +
          Font("\uFF2D\uFF33 \u660E\u671D", "<w:charset w:val=\"80\"/>") +
          Font("Times New Roman", kSig1250))));
  ASSERT_EQ(probe.RunAll(), 0);
  // Installed under that face: the engine's signature.
  EXPECT_TRUE(probe.Font(u"MS Mincho").hasSignature);
  EXPECT_EQ(probe.Font(u"MS Mincho").signature.fsCsb[0], 0x0002009Fu);
  EXPECT_TRUE(probe.Font(u"arial").hasSignature);
  EXPECT_TRUE(probe.Font(u"Symbol").hasSignature);
  // The Japanese name is served by a font that goes by its English name,
  // a face the engine does not have by another: no signature.
  EXPECT_FALSE(probe.Font(u"\uFF2D\uFF33 \u660E\u671D").hasSignature);
  EXPECT_FALSE(probe.Font(u"Calibri").hasSignature);
  // The part's own signature is kept.
  EXPECT_EQ(probe.Font(u"Times New Roman").signature.fsCsb[0], 3u);
}

}  // namespace
}  // namespace fonttest
