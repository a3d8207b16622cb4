// The numbering part of an export from host blocks: paragraphs' list
// formats resolved into definitions, instances and level overrides (shared
// instances, restarts, overrides and the way back, skipped levels), the
// level texts and properties written for them, bullets in symbol fonts,
// and hostile list formats.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "docparts/export_numbering.h"
#include "export_support.h"
#include "include/qzdocx.h"

namespace {

// These bits go into wListFlags. A paragraph with kRestart gets a new definition even when an
// equal one exists; kContinue marks a number that carries on a list.
constexpr WORD kRestart = 0x1;
constexpr WORD kContinue = 0x2;
// With kAlone a level shows its own number only, so level 3 gives "(%3)"; with kHigher the levels
// above come first, so level 2 gives "%1.%2.".
constexpr WORD kAlone = 0x4;
constexpr WORD kHigher = 0x8;

// A numbered list format.
HB_PARA_FORMAT_FULL Numbered(WORD kind, WORD level, WORD number, WORD flags, char16_t prefix = 0,
                             char16_t suffix = u'.') {
  HB_PARA_FORMAT_FULL f = exptest::DefaultParaFormat();
  f.base.sLeft = static_cast<SHORT>(360 * level);
  f.base.sFirst = -360;
  f.ext.wListKind = kind;
  // Levels count from 1 here and from 0 in w:ilvl, so level 1 is expected as "/0".
  f.ext.wLevel = level;
  // 9 is the tab character, which the export writes as a w:suff of "tab".
  f.ext.bSeparator = 9;
  f.ext.wListFlags = flags;
  f.ext.wNumber = number;
  f.ext.wPrefixChar = prefix;
  f.ext.wSuffixChar = suffix;
  return f;
}

// A bullet list format; a font id names an entry of the block's names.
HB_PARA_FORMAT_FULL Bullet(WORD level, WORD character = 0, WORD fontId = 0, BYTE code = 0) {
  // Kind 2 is a bullet. The suffix is passed as 0 because Numbered would otherwise add its default
  // '.'. With code, character and font all 0 the export falls back to U+F0B7 in Symbol.
  HB_PARA_FORMAT_FULL f = Numbered(2, level, 0, 0, 0, 0);
  f.ext.bBulletCode = code;
  f.ext.wBulletChar = character;
  f.ext.wBulletFont = fontId;
  return f;
}

struct Exported {
  // 0 means success, so the start value keeps a result that was never filled in from passing as
  // one.
  std::uint16_t code = 0xFFFF;
  std::string numbering;
  std::string document;
  std::string styles;
  // Per paragraph, "numId/ilvl" or "-" without numbering.
  std::vector<std::string> lists;
};

// One paragraph per format in one block (the block's closing paragraph
// unnumbered), exported.
Exported ExportLists(const std::vector<HB_PARA_FORMAT_FULL>& formats,
                     std::vector<std::u16string> names = {}) {
  testhb::TestTextBlock b;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // Positions count from 1. For the second format the text already holds 2 characters, so its
    // paragraph starts at 3 and its mark is at 4.
    const WORD start = static_cast<WORD>(b.text.size() + 1);
    b.text += static_cast<char16_t>(u'a' + i % 26);
    // The first field is the number of the paragraph's format, also from 1. It is right only as
    // long as each pass adds exactly one format to both format arrays.
    b.paragraphs.push_back(HB_PARAGRAPH{static_cast<WORD>(i + 1), start, static_cast<WORD>(start + 1)});
    b.text += hb::kChParagraph;
    b.paraFormats.push_back(formats[i].base);
    b.paraFormatExts.push_back(formats[i].ext);
  }
  const HB_PARA_FORMAT_FULL plain = exptest::DefaultParaFormat();
  b.paraFormats.push_back(plain.base);
  b.paraFormatExts.push_back(plain.ext);
  // After two formats the text is 4 long, so the closing paragraph is {3, 5, 5}: empty, with the
  // third format. It gives the "-" at the end of the expected lists.
  const WORD end = static_cast<WORD>(b.text.size() + 1);
  b.paragraphs.push_back(HB_PARAGRAPH{static_cast<WORD>(formats.size() + 1), end, end});
  // Without names the block keeps those it was built with. Name ids count from 1, so font id 1 is
  // the first entry.
  if (!names.empty()) b.names = std::move(names);
  testhb::TestDocument d;
  d.blocks.push_back(b);
  exptest::ExportResult r = exptest::ExportDocument(d);
  Exported out;
  out.code = r.code;
  // Indexing parts gives an empty string when the part was not written, which NoListsNoPart relies
  // on.
  out.numbering = r.parts["word/numbering.xml"];
  out.document = r.parts["word/document.xml"];
  out.styles = r.parts["word/styles.xml"];
  const std::string& doc = out.document;
  for (std::size_t p = doc.find("<w:p>"); p != std::string::npos; p = doc.find("<w:p>", p + 1)) {
    const std::size_t close = doc.find("</w:p>", p);
    const std::string para = doc.substr(p, close - p);
    static const std::regex numPr(
        "<w:numPr>\\s*<w:ilvl w:val=\"(-?[0-9]+)\"/>\\s*<w:numId w:val=\"(-?[0-9]+)\"/>");
    std::smatch m;
    // The markup has the level first and the instance second, so the groups are swapped: level 0
    // of instance 2 reads "2/0".
    out.lists.push_back(std::regex_search(para, m, numPr) ? m[2].str() + "/" + m[1].str() : "-");
  }
  return out;
}

// The n-th element (0-based) that starts with `open`, up to its end tag.
std::string Element(const std::string& xml, const std::string& open, const std::string& close,
                    std::size_t n) {
  std::size_t at = xml.find(open);
  for (; at != std::string::npos && n > 0; --n) at = xml.find(open, at + 1);
  if (at == std::string::npos) return "";
  return xml.substr(at, xml.find(close, at) - at + close.size());
}
std::string AbstractNum(const std::string& xml, std::size_t i) {
  return Element(xml, "<w:abstractNum ", "</w:abstractNum>", i);
}
std::string Num(const std::string& xml, std::size_t i) {
  // The space after the name is needed: without it w:numbering and w:numFmt would match as well.
  return Element(xml, "<w:num ", "</w:num>", i);
}
// The w:lvl of that ilvl in `within`.
std::string Lvl(const std::string& within, int ilvl) {
  const std::size_t at = within.find("<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\"");
  if (at == std::string::npos) return "";
  return within.substr(at, within.find("</w:lvl>", at) - at + 8);
}
std::string LvlText(const std::string& lvl) {
  static const std::regex text("<w:lvlText w:val=\"([^\"]*)\"/>");
  std::smatch m;
  return std::regex_search(lvl, m, text) ? m[1].str() : "<none>";
}

using Lists = std::vector<std::string>;

struct Case {
  const char* name;
  std::vector<HB_PARA_FORMAT_FULL> formats;
  std::vector<std::u16string> names;
  Lists lists;  // expected numId/ilvl per paragraph, the closing one included
  std::function<void(const Exported&)> check;
};

TEST(NumberingExport, ListFormats) {
  const std::vector<Case> cases = {
      {"three paragraphs numbered 1, 2 and 3 share one instance starting at 1",
       {Numbered(3, 1, 1, kAlone), Numbered(3, 1, 2, kAlone | kContinue),
        Numbered(3, 1, 3, kAlone | kContinue)},
       {},
       {"1/0", "1/0", "1/0", "-"},
       [](const Exported& e) {
         EXPECT_EQ(exptest::Count(e.numbering, "<w:abstractNum "), 1u);
         EXPECT_EQ(exptest::Count(e.numbering, "<w:num "), 1u);
         const std::string def = AbstractNum(e.numbering, 0);
         // Nothing here goes below level 1, so the definition has a single level; the level 3 case
         // further down gets all nine.
         EXPECT_NE(def.find("<w:multiLevelType w:val=\"singleLevel\"/>"), std::string::npos);
         EXPECT_EQ(exptest::Count(def, "<w:lvl "), 1u);
         const std::string lvl = Lvl(def, 0);
         // The start is the number of the first paragraph. The 2 and 3 of the others follow by
         // counting and are written nowhere.
         EXPECT_NE(lvl.find("<w:start w:val=\"1\"/>"), std::string::npos);
         EXPECT_NE(lvl.find("<w:numFmt w:val=\"decimal\"/>"), std::string::npos);
         EXPECT_NE(lvl.find("<w:suff w:val=\"tab\"/>"), std::string::npos);
         EXPECT_EQ(LvlText(lvl), "%1.");
         // Definition ids count from 0 and instance ids from 1, so the first w:num has numId 1 and
         // points to definition 0.
         EXPECT_NE(Num(e.numbering, 0).find("<w:abstractNumId w:val=\"0\"/>"), std::string::npos);
       }},
      {"a restart gets a new definition and instance though an equal one exists",
       {Numbered(3, 1, 1, kAlone), Numbered(3, 1, 2, kAlone | kContinue),
        Numbered(3, 1, 1, kAlone | kRestart)},
       {},
       {"1/0", "1/0", "2/0", "-"},
       [](const Exported& e) {
         // The third paragraph has the kind, level and number of the first and differs in
         // kRestart. Sharing definition 0 would let the count run on to 3, so the flag has to lead
         // to a definition of its own.
         EXPECT_EQ(exptest::Count(e.numbering, "<w:abstractNum "), 2u);
         EXPECT_NE(Num(e.numbering, 1).find("<w:abstractNumId w:val=\"1\"/>"), std::string::npos);
       }},
      {"a restart at 5 writes its start, and the list goes on from there",
       {Numbered(3, 1, 5, kAlone | kRestart), Numbered(3, 1, 5, kAlone | kContinue)},
       {},
       {"1/0", "1/0", "-"},
       [](const Exported& e) {
         // The start is taken from wNumber. The second paragraph also holds 5 but continues, so it
         // stays in instance 1.
         EXPECT_NE(Lvl(AbstractNum(e.numbering, 0), 0).find("<w:start w:val=\"5\"/>"),
                   std::string::npos);
       }},
      {"a different suffix overrides the level in a new instance; an equal one returns",
       {Numbered(3, 1, 1, kAlone), Numbered(3, 1, 2, kAlone | kContinue, 0, u')'),
        Numbered(3, 1, 3, kAlone | kContinue)},
       {},
       {"1/0", "2/0", "1/0", "-"},
       [](const Exported& e) {
         // Changing the suffix to ')' takes only an override of level 0: instance 2 still uses
         // definition 0. The third paragraph has '.' again, matches instance 1 and goes back to
         // it.
         EXPECT_EQ(exptest::Count(e.numbering, "<w:abstractNum "), 1u);
         const std::string num = Num(e.numbering, 1);
         EXPECT_NE(num.find("<w:abstractNumId w:val=\"0\"/>"), std::string::npos);
         const std::string over = Element(num, "<w:lvlOverride w:ilvl=\"0\">", "</w:lvlOverride>", 0);
         // A failed ASSERT leaves just this lambda; the loop goes on with the next case.
         ASSERT_FALSE(over.empty()) << num;
         EXPECT_EQ(LvlText(over), "%1)");
         // The override goes on counting: its start is the definition's.
         EXPECT_NE(over.find("<w:start w:val=\"1\"/>"), std::string::npos);
         // A startOverride would begin the count again where only the suffix changes.
         EXPECT_EQ(over.find("w:startOverride"), std::string::npos);
       }},
      {"a level skipped on the way down starts a new definition when it comes",
       {Numbered(3, 1, 1, kAlone), Numbered(3, 3, 1, kAlone), Numbered(3, 2, 1, kAlone)},
       {},
       {"1/0", "1/2", "2/1", "-"},
       [](const Exported& e) {
         // Level 3 comes while level 2 is still undefined in definition 0. When level 2 follows,
         // it is not filled in there but opens definition 1, hence "2/1". Undefined levels have no
         // w:rPr, so finding one at level 0 of the new definition shows that a defined level was
         // copied.
         EXPECT_EQ(exptest::Count(e.numbering, "<w:abstractNum "), 2u);
         // The new definition takes the level above from the previous one.
         EXPECT_NE(Lvl(AbstractNum(e.numbering, 1), 0).find("<w:rPr>"), std::string::npos);
       }},
      {"a level text with prefix and suffix at level 3 is \"(%3)\"; undefined levels are \"%1.\" "
       "and \"%4.\" without run properties",
       {Numbered(7, 3, 1, kAlone, u'(', u')')},
       {},
       {"1/2", "-"},
       [](const Exported& e) {
         // A single paragraph at level 3 is enough for all nine levels. Levels 0 and 3 of the loop
         // lie on either side of the defined level 2, so filling above and below it are both
         // tested.
         const std::string def = AbstractNum(e.numbering, 0);
         EXPECT_NE(def.find("<w:multiLevelType w:val=\"multilevel\"/>"), std::string::npos);
         EXPECT_EQ(exptest::Count(def, "<w:lvl "), 9u);
         EXPECT_EQ(LvlText(Lvl(def, 2)), "(%3)");
         EXPECT_NE(Lvl(def, 2).find("<w:numFmt w:val=\"lowerRoman\"/>"), std::string::npos);
         for (const int undefined : {0, 3}) {
           const std::string lvl = Lvl(def, undefined);
           EXPECT_EQ(LvlText(lvl), "%" + std::to_string(undefined + 1) + ".");
           EXPECT_NE(lvl.find("<w:start w:val=\"1\"/>"), std::string::npos);
           EXPECT_NE(lvl.find("<w:numFmt w:val=\"decimal\"/>"), std::string::npos);
           EXPECT_EQ(lvl.find("<w:rPr>"), std::string::npos);
         }
       }},
      {"numbers shown with the higher levels accumulate: \"%1.\" then \"%1.%2.\"",
       {Numbered(3, 1, 1, kHigher), Numbered(3, 2, 1, kHigher)},
       {},
       {"1/0", "1/1", "-"},
       [](const Exported& e) {
         const std::string def = AbstractNum(e.numbering, 0);
         EXPECT_EQ(LvlText(Lvl(def, 0)), "%1.");
         EXPECT_EQ(LvlText(Lvl(def, 1)), "%1.%2.");
       }},
      {"prefix and suffix texts from the block's names",
       {[] {
         HB_PARA_FORMAT_FULL f = Numbered(5, 1, 1, kAlone, 0, 0);
         // Text ids count from 1: 1 is "Article " and 2 is " -". Prefix and suffix characters are
         // 0, so the level text is made of these names and "%1" alone.
         f.ext.wPrefixText = 1;
         f.ext.wSuffixText = 2;
         return f;
       }()},
       {u"Article ", u" -"},
       {"1/0", "-"},
       [](const Exported& e) {
         const std::string lvl = Lvl(AbstractNum(e.numbering, 0), 0);
         EXPECT_EQ(LvlText(lvl), "Article %1 -");
         EXPECT_NE(lvl.find("<w:numFmt w:val=\"upperLetter\"/>"), std::string::npos);
       }},
      {"a bullet definition: start 1, the bullet, no italic, strike or underline; an equal "
       "bullet shares it, a deeper one fills its level",
       {Bullet(1), Bullet(1), Bullet(2)},
       {},
       {"1/0", "1/0", "1/1", "-"},
       [](const Exported& e) {
         EXPECT_EQ(exptest::Count(e.numbering, "<w:abstractNum "), 1u);
         const std::string lvl = Lvl(AbstractNum(e.numbering, 0), 0);
         EXPECT_NE(lvl.find("<w:start w:val=\"1\"/>"), std::string::npos);
         EXPECT_NE(lvl.find("<w:numFmt w:val=\"bullet\"/>"), std::string::npos);
         EXPECT_EQ(LvlText(lvl), "\xEF\x82\xB7");  // U+F0B7
         EXPECT_NE(lvl.find("w:ascii=\"Symbol\""), std::string::npos);
         EXPECT_NE(lvl.find("<w:i w:val=\"off\"/>"), std::string::npos);
         EXPECT_NE(lvl.find("<w:strike w:val=\"off\"/>"), std::string::npos);
         EXPECT_NE(lvl.find("<w:u w:val=\"none\"/>"), std::string::npos);
       }},
      {"U+F0B7 and U+2022 in a symbol font named by the list format",
       {Bullet(1, 0xF0B7, 1), Bullet(1, 0x2022, 1)},
       {u"Symbol"},
       {"1/0", "2/0", "-"},
       [](const Exported& e) {
         // U+F0B7 is a symbol character already and stays. U+2022 first becomes its code page 1252
         // byte 0x95, then 0xF000 is added, giving U+F095. The characters differ, so the second
         // bullet gets a definition of its own.
         EXPECT_EQ(LvlText(Lvl(AbstractNum(e.numbering, 0), 0)), "\xEF\x82\xB7");
         EXPECT_EQ(LvlText(Lvl(AbstractNum(e.numbering, 1), 0)), "\xEF\x82\x95");  // U+F095
         EXPECT_NE(Lvl(AbstractNum(e.numbering, 1), 0).find("w:ascii=\"Symbol\""), std::string::npos);
       }},
      {"a bullet in a font of its own keeps its character",
       {Bullet(1, u'o', 1)},
       {u"Courier New"},
       {"1/0", "-"},
       [](const Exported& e) {
         const std::string lvl = Lvl(AbstractNum(e.numbering, 0), 0);
         EXPECT_EQ(LvlText(lvl), "o");
         EXPECT_NE(lvl.find("w:ascii=\"Courier New\""), std::string::npos);
       }},
      {"a control character as a bullet becomes the default bullet in Symbol",
       {Bullet(1, 0x0007, 1)},
       {u"Courier New"},
       {"1/0", "-"},
       [](const Exported& e) {
         // Font and character change together: U+F0B7 is a bullet in Symbol, not in the Courier
         // New that the format names.
         const std::string lvl = Lvl(AbstractNum(e.numbering, 0), 0);
         EXPECT_EQ(LvlText(lvl), "\xEF\x82\xB7");
         EXPECT_NE(lvl.find("w:ascii=\"Symbol\""), std::string::npos);
       }},
      {"a bullet code gives the symbol character 0xF000 + code",
       {Bullet(1, 0, 0, 0xA7)},
       {},
       {"1/0", "-"},
       [](const Exported& e) {
         EXPECT_EQ(LvlText(Lvl(AbstractNum(e.numbering, 0), 0)), "\xEF\x82\xA7");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exported e = ExportLists(c.formats, c.names);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(e.lists, c.lists) << e.document << "\n" << e.numbering;
    EXPECT_TRUE(exptest::WellFormed(e.numbering));
    c.check(e);
  }
}

// Host list formats the resolution refuses give no numbering; odd levels
// are taken as the rules say.  Name ids past a block's names are refused
// by the block's own check.
TEST(NumberingExport, HostileListFormats) {
  struct Hostile {
    const char* name;
    HB_PARA_FORMAT_FULL format;
    std::vector<std::u16string> names;
    const char* list;
    std::uint16_t code = 0;
  };
  const auto with = [](HB_PARA_FORMAT_FULL f, auto change) {
    change(f.ext);
    return f;
  };
  // Kind 8 lies just past 7, the highest kind used above. A numbered level past 9 is refused,
  // while a bullet's is cut to 9, which is "1/8".
  const Hostile cases[] = {
      {"kind 0", with(Numbered(3, 1, 1, kAlone), [](auto& x) { x.wListKind = 0; }), {}, "-"},
      {"kind 8", with(Numbered(3, 1, 1, kAlone), [](auto& x) { x.wListKind = 8; }), {}, "-"},
      {"kind 0xFFFF", with(Numbered(3, 1, 1, kAlone), [](auto& x) { x.wListKind = 0xFFFF; }), {}, "-"},
      {"level 0 is level 1", Numbered(3, 0, 1, kAlone), {}, "1/0"},
      {"numbered level 10", Numbered(3, 10, 1, kAlone), {}, "-"},
      {"numbered level 255", Numbered(3, 255, 1, kAlone), {}, "-"},
      {"bullet level 10 is level 9", Bullet(10), {}, "1/8"},
      {"bullet level 255 is level 9", Bullet(255), {}, "1/8"},
      {"a lone surrogate as a bullet in a plain font", Bullet(1, 0xD800, 1), {u"Arial"}, "1/0"},
      {"a number of 0xFFFF", Numbered(4, 1, 0xFFFF, kAlone | kRestart), {}, "1/0"},
      {"text ids past the names", with(Numbered(3, 1, 1, kAlone), [](auto& x) {
         // There is one name, so 7 and 0xFFFF both lie past the end. In a block such ids fail the
         // export with code 2, and the expected list is not looked at.
         x.wPrefixText = 7;
         x.wSuffixText = 0xFFFF;
       }),
       {u"one"}, "", 2},
      {"a bullet font id past the names", Bullet(1, u'o', 2), {u"Arial"}, "", 2},
  };
  for (const Hostile& h : cases) {
    SCOPED_TRACE(h.name);
    // A sound numbered paragraph follows the hostile one, so there is a numbering part to check
    // even when the first is refused. The third entry in lists is the closing paragraph.
    const Exported e = ExportLists({h.format, Numbered(3, 1, 2, kAlone | kContinue)}, h.names);
    ASSERT_EQ(e.code, h.code);
    if (h.code != 0) continue;
    ASSERT_EQ(e.lists.size(), 3u);
    EXPECT_EQ(e.lists[0], h.list);
    EXPECT_TRUE(exptest::WellFormed(e.numbering));
    if (std::string(h.list) != "-") {
      // This is pointer arithmetic on h.list, not joining of strings: for "1/8" find gives 1, so
      // h.list + 2 points at "8", the level to look up.
      const std::string level = h.list + std::string(h.list).find('/') + 1;
      const std::string lvl = Lvl(AbstractNum(e.numbering, 0), std::stoi(level));
      EXPECT_FALSE(lvl.empty());
      EXPECT_NE(LvlText(lvl), "");
    }
  }
}

// A paragraph style's list: the style part names the instance made for it,
// whose level the numbering part has; name ids past the document record's
// names give no texts, a bullet font past them no numbering.
TEST(NumberingExport, ParagraphStyleLists) {
  HB_CHAR_FORMAT_FULL cf{};
  cf.sHeight = -240;
  cf.sWeight = 400;
  const auto style = [&](std::u16string_view name, const HB_PARA_FORMAT_FULL& pf) {
    return exptest::MakeStyleRecord(hb::kStyleParagraph, name, cf, pf);
  };
  HB_PARA_FORMAT_FULL pastNames = Numbered(3, 2, 1, kAlone, 0, 0);
  // In a style, ids past the names are tolerated: 9 with a single name gives no text and the code
  // stays 0. Prefix and suffix characters are 0 too, which leaves the bare "%2".
  pastNames.ext.wPrefixText = 9;
  pastNames.ext.wSuffixText = 0xFFFF;
  testhb::TestDocument d = exptest::OneBlock(u"text");
  d.docData.names = {u"one"};
  // Instances are numbered in the order of the styles: Chapter gets 1 and Past gets 2. Normal and
  // Font have no list and use up no number.
  d.docData.styles = {style(u"Normal", exptest::DefaultParaFormat()),
                      style(u"Chapter", Numbered(5, 1, 3, kAlone, u'(', u')')),
                      style(u"Past", pastNames), style(u"Font", Bullet(1, u'o', 5))};
  exptest::ExportResult r = exptest::ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string& styles = r.parts["word/styles.xml"];
  const std::string& numbering = r.parts["word/numbering.xml"];
  const auto numPr = [&](const std::string& id) {
    // The closing quote makes the id match exactly, and the cut at the style's end tag keeps the
    // w:numPr of a later style from being taken for this one.
    const std::size_t at = styles.find("w:styleId=\"" + id + "\"");
    const std::string s = styles.substr(at, styles.find("</w:style>", at) - at);
    static const std::regex n("<w:numPr>\\s*<w:ilvl w:val=\"(-?[0-9]+)\"/>\\s*<w:numId w:val=\"(-?[0-9]+)\"/>");
    std::smatch m;
    return std::regex_search(s, m, n) ? m[2].str() + "/" + m[1].str() : "-";
  };
  EXPECT_EQ(numPr("Normal"), "-");
  EXPECT_EQ(numPr("Chapter"), "1/0");
  EXPECT_EQ(numPr("Past"), "2/1");
  EXPECT_EQ(numPr("Font"), "-");
  // Each style has a definition of its own, which paragraphs never reuse.
  EXPECT_EQ(exptest::Count(numbering, "<w:abstractNum "), 2u);
  const std::string chapter = Lvl(AbstractNum(numbering, 0), 0);
  EXPECT_EQ(LvlText(chapter), "(%1)");
  EXPECT_NE(chapter.find("<w:start w:val=\"3\"/>"), std::string::npos);
  EXPECT_NE(chapter.find("<w:pStyle w:val=\"Chapter\"/>"), std::string::npos);
  EXPECT_EQ(LvlText(Lvl(AbstractNum(numbering, 1), 1)), "%2");
  EXPECT_TRUE(exptest::WellFormed(numbering));
}

// A document without numbered paragraphs has no numbering part.
TEST(NumberingExport, NoListsNoPart) {
  // Kind 1 gives no numbering; the bullets above use kind 2 and the numbers kinds from 3 on.
  const Exported e = ExportLists({Numbered(1, 0, 0, 0, 0, 0)});
  ASSERT_EQ(e.code, 0);
  EXPECT_TRUE(e.numbering.empty());
  EXPECT_EQ(e.lists, (Lists{"-", "-"}));
}

TEST(NumberingExport, CharacterMapping) {
  struct Map {
    char16_t c;
    char16_t symbol;
  };
  // A character with a code page 1252 byte becomes 0xF000 plus that byte: U+20AC is byte 0x80,
  // thus 0xF080. 0xF041 and the control character 0x0007 stay. U+4E00 has no byte and 0xF100 lies
  // past 0xF0FF, so both give 0xF020.
  const Map maps[] = {
      {0x00E9, 0xF0E9}, {0x0007, 0x0007}, {0x4E00, 0xF020}, {0xF041, 0xF041},
      {0x2022, 0xF095}, {0x20AC, 0xF080}, {u'A', 0xF041},   {0xF100, 0xF020},
  };
  for (const Map& m : maps) {
    SCOPED_TRACE(static_cast<int>(m.c));
    // Unary plus turns the char16_t values into integers, so a failure prints numbers.
    EXPECT_EQ(+UnicodeToSymbolCode(m.c, 1252), +m.symbol);
  }
  EXPECT_EQ(UnicodeToCp1252(0x0178), 0x9F);
  // 0 is the answer for a character that the code page does not have, as with U+4E00 below.
  EXPECT_EQ(UnicodeToCp1252(0x0100), 0);
  EXPECT_EQ(UnicodeToCodePageByte(0xF0A7, 1252), 0xA7);
  EXPECT_EQ(UnicodeToCodePageByte(0x4E00, 1252), 0);
  EXPECT_TRUE(EqualsNoCase(u"Symbol", u"sYMBOL"));
  EXPECT_FALSE(EqualsNoCase(u"Symbol", u"Symbols"));
  EXPECT_FALSE(EqualsNoCase(u"\u00C9", u"\u00E9"));  // ASCII letters only
}

}  // namespace
