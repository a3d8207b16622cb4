// The numbering part and paragraph numbering through QZ_Import: level texts
// scanned into prefix and suffix, template donors, counting with continue
// and restart flags, overrides, bullets, the inline text of a level of
// format "none", Roman numbers past their range and numbered paragraph
// styles, read back as list formats; the records of the part through an
// importer stopped after it; and hostile numbering parts.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/frame.h"

namespace importcontent {
namespace {

// A w:lvl with its children.
std::string Lvl(int ilvl, const std::string& fmt, const std::string& text,
                const std::string& more = "") {
  // The extra children in `more` go ahead of w:numFmt, which is where the cases put w:start,
  // w:suff, w:isLgl and w:lvlRestart. Nothing is escaped, so `text` must already be valid inside
  // an XML attribute.
  return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\">" + more + "<w:numFmt w:val=\"" + fmt +
         "\"/><w:lvlText w:val=\"" + text + "\"/></w:lvl>";
}
// An empty `inner` gives a definition without any level, which the template donor case and the
// 100,000 definitions below rely on.
std::string AbstractNum(int id, const std::string& inner) {
  return "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\">" + inner + "</w:abstractNum>";
}
// `abstractId` may name a definition that does not exist; the element is written all the same.
// `overrides` takes complete w:lvlOverride elements.
std::string Num(int id, int abstractId, const std::string& overrides = "") {
  return "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" +
         std::to_string(abstractId) + "\"/>" + overrides + "</w:num>";
}
// A paragraph of text in list numId at level ilvl.
std::string Item(int numId, int ilvl, const std::string& text) {
  // Both w:ilvl and w:numId are written each time, so a test of a left-out w:ilvl has to spell out
  // its XML, as the heading styles below do.
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" +
         std::to_string(numId) + "\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// Runs a whole import: the body, the numbering part and, only when `styles` is not empty, a styles
// part are packed into one package. Callers look at `code` before they read lists or styles from
// the result.
Imported ImportNumbered(const std::string& numbering, const std::string& body,
                        const std::string& styles = "") {
  PartMap parts = DocumentParts(body);
  AddNumberingPart(parts, NumberingXml(numbering));
  if (!styles.empty()) AddStylesPart(parts, StylesXml(styles));
  return Import(BuildPackage(parts));
}

// The fields of a list format a case checks.
struct Expected {
  // 1 is a paragraph without a list number. In the cases below a bullet is 2, decimal 3,
  // lowerLetter 4, upperLetter 5, upperRoman 6 and lowerRoman 7.
  WORD kind = 1;
  // Counted from 1, while w:ilvl counts from 0: an item at w:ilvl 1 is expected with level 2.
  WORD level = 0;
  WORD flags = 0;
  // The number the paragraph's sequence counts from, not the one a reader sees on it. Three items
  // counted 5, 6 and 7 all carry 5; the flags tell whether the paragraph starts the count or goes
  // on with it.
  WORD number = 0;
  // A single character before the number is held here. Two or more go into `prefix` instead, and
  // this field is then 0; `suffixChar` and `suffix` divide the text after the number in the same
  // way.
  char16_t prefixChar = 0;
  char16_t suffixChar = 0;
  std::u16string prefix;
  std::u16string suffix;
};

// Compares one paragraph's list format field by field. The unary plus hands gtest a promoted copy,
// so no reference is bound to a field of the record and values print as plain numbers. Strings are
// compared as UTF-8 to keep failure messages readable.
void ExpectList(const ListedParagraph& p, const Expected& e) {
  SCOPED_TRACE(Utf8(p.text));
  EXPECT_EQ(+p.list.wListKind, +e.kind);
  // An unnumbered paragraph has nothing further to compare, so an Expected of kind 1 leaves the
  // remaining fields of the record unchecked.
  if (e.kind == 1) return;
  EXPECT_EQ(+p.list.wLevel, +e.level);
  EXPECT_EQ(+p.list.wListFlags, +e.flags);
  EXPECT_EQ(+p.list.wNumber, +e.number);
  EXPECT_EQ(+p.list.wPrefixChar, +e.prefixChar);
  EXPECT_EQ(+p.list.wSuffixChar, +e.suffixChar);
  EXPECT_EQ(Utf8(p.prefix), Utf8(e.prefix));
  EXPECT_EQ(Utf8(p.suffix), Utf8(e.suffix));
}

// Bits of wListFlags. The numbered paragraphs here carry one of kRestart and kContinue together
// with one of kAlone and kHigher, so 0x6 is a level shown by itself that counts on, and 0x9 a
// level shown with those above it that starts anew.
constexpr WORD kRestart = 0x1, kContinue = 0x2, kAlone = 0x4, kHigher = 0x8;

struct Case {
  const char* name;
  std::string numbering;
  std::string body;
  // Runs only after the import has returned code 0. An ASSERT inside the function leaves just that
  // function, so the remaining cases still run.
  std::function<void(const Imported&)> check;
};

TEST(NumberingImport, ListFormats) {
  // Level 1 shows level 0's number: level 0's numbers are shown with the
  // higher levels too (flag 0x8).
  const std::string decimal = AbstractNum(1, Lvl(0, "decimal", "%1.") + Lvl(1, "decimal", "%1.%2."));
  // The same level 0 as in `decimal`, but with no level 1 that shows its number, so its paragraphs
  // are expected with kAlone instead of kHigher.
  const std::string simple = AbstractNum(1, Lvl(0, "decimal", "%1."));
  const std::vector<Case> cases = {
      {"three paragraphs of one list carry number 1 and continue", simple + Num(1, 1),
       Item(1, 0, "a") + Item(1, 0, "b") + Item(1, 0, "c"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 3u);
         // All three records are equal: the second and third items are told apart from the first
         // by their place in the sequence, not by a higher wNumber.
         for (const ListedParagraph& p : l) ExpectList(p, {3, 1, kAlone | kContinue, 1, 0, u'.'});
       }},
      {"\"%1.%2.\" on level 1: numbers shown with the higher level, suffix '.', no prefix",
       decimal + Num(1, 1), Item(1, 0, "a") + Item(1, 1, "b"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 2u);
         // Level 0's own text holds only "%1.", yet it gets kHigher because level 1's text repeats
         // its number.
         ExpectList(l[0], {3, 1, kHigher | kContinue, 1, 0, u'.'});
         // The "." between the two numbers is what level 0 already writes after its own, so level
         // 1 has no prefix character. Only the "." behind "%2" is left to it, as its suffix.
         ExpectList(l[1], {3, 2, kHigher | kContinue, 1, 0, u'.'});
       }},
      {"\"%1.%3\" on level 1 becomes \"%1.\": no number of its own, the separator as text",
       AbstractNum(1, Lvl(0, "decimal", "%1.") + Lvl(1, "decimal", "%1.%3")) + Num(1, 1),
       Item(1, 1, "b"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         // %3 lies below level 1, so the text is cut in front of it and "%1." remains, without a
         // placeholder for level 1 itself. With no number of its own to show, the paragraph is
         // unnumbered and only the tab is written into its text.
         EXPECT_EQ(+l[0].list.wListKind, 1);
         EXPECT_EQ(Utf8(l[0].text), "\tb");
       }},
      {"a level text without a placeholder makes a decimal level a bullet",
       AbstractNum(1, Lvl(0, "decimal", "x")) + Num(1, 1), Item(1, 0, "a"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(+l[0].list.wListKind, 2);
         EXPECT_EQ(+l[0].list.wBulletChar, u'x');
         // The code is 0xB7 although the character is "x": wBulletChar is what tells this bullet
         // from others. The level gives neither size nor font, hence the -1 and "Times New Roman"
         // below.
         EXPECT_EQ(+l[0].list.bBulletCode, 0xB7);
         EXPECT_EQ(+l[0].list.sBulletSize, -1);
         EXPECT_EQ(Utf8(l[0].font), "Times New Roman");
       }},
      {"a definition without levels takes those of a later one with its template code",
       AbstractNum(1, "<w:tmpl w:val=\"0409001D\"/>") +
           AbstractNum(2, "<w:tmpl w:val=\"0409001D\"/>" + Lvl(0, "lowerRoman", "(%1)")) + Num(1, 1),
       Item(1, 0, "a"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         // The instance points to definition 1, which has only a template code. Kind 7 and the
         // parentheses can come only from definition 2, so the donor is found even though it
         // stands later in the part.
         ExpectList(l[0], {7, 1, kAlone | kContinue, 1, u'(', u')'});
       }},
      {"\"(%1)\" then \"(%1.%2)\": level 1 gets the prefix character '.'",
       AbstractNum(1, Lvl(0, "decimal", "(%1)") + Lvl(1, "lowerLetter", "(%1.%2)")) + Num(1, 1),
       Item(1, 0, "a") + Item(1, 1, "b"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 2u);
         ExpectList(l[0], {3, 1, kHigher | kContinue, 1, u'(', u')'});
         // Of "(%1.%2)", the "(" repeats level 0's prefix and is dropped. The "." between the
         // numbers is left as level 1's prefix character, and ")" follows its own number.
         ExpectList(l[1], {4, 2, kHigher | kContinue, 1, u'.', u')'});
       }},
      {"prefix and suffix texts of two characters or more", 
       AbstractNum(1, Lvl(0, "upperLetter", "Item %1 -")) + Num(1, 1), Item(1, 0, "a"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         // Texts of their own clear the characters.
         ExpectList(l[0], {5, 1, kAlone | kContinue, 1, 0, 0, u"Item ", u" -"});
       }},
      {"w:num with w:numId 0 is ignored, a later one of the same list number counts",
       simple + "<w:num w:numId=\"0\"><w:abstractNumId w:val=\"1\"/></w:num>" + Num(2, 1),
       Item(0, 0, "none") + Item(2, 0, "a"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 2u);
         // List number 0 stands for no list, so this paragraph stays plain even though the part
         // has a w:num with that id.
         EXPECT_EQ(+l[0].list.wListKind, 1);
         ExpectList(l[1], {3, 1, kAlone | kContinue, 1, 0, u'.'});
       }},
      {"a paragraph at level 0 after level 1 restarts level 1's count",
       decimal + Num(1, 1),
       Item(1, 0, "a") + Item(1, 1, "b") + Item(1, 1, "c") + Item(1, 0, "d") + Item(1, 1, "e"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 5u);
         // "c" is the second item of level 1 and still carries 1, since it continues the sequence
         // "b" began.
         ExpectList(l[2], {3, 2, kHigher | kContinue, 1, 0, u'.'});
         // Items of a deeper level do not end the sequence of level 0: "d" continues the one "a"
         // began.
         ExpectList(l[3], {3, 1, kHigher | kContinue, 1, 0, u'.'});
         // "d" lies between "c" and "e", so level 1 starts over. The restart flag marks this,
         // because the number 1 alone would look the same as in "c".
         ExpectList(l[4], {3, 2, kHigher | kRestart, 1, 0, u'.'});
       }},
      {"w:lvlRestart 0: level 1 counts on over level 0",
       AbstractNum(1, Lvl(0, "decimal", "%1.") +
                          Lvl(1, "decimal", "%2)", "<w:lvlRestart w:val=\"0\"/>")) + Num(1, 1),
       Item(1, 0, "a") + Item(1, 1, "b") + Item(1, 0, "c") + Item(1, 1, "d"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 4u);
         // Its second paragraph carries its own number, 2: level 0 in between
         // ended the sequence it continues.
         ExpectList(l[3], {3, 2, kAlone | kContinue, 2, 0, u')'});
       }},
      {"w:startOverride 5: number 5 with restart, then 6 and 7 carry 5 and continue",
       simple + Num(1, 1) + Num(2, 1, "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/>"
                                       "</w:lvlOverride>"),
       Item(1, 0, "a") + Item(2, 0, "b") + Item(2, 0, "c") + Item(2, 0, "d"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 4u);
         // Lists 1 and 2 share a definition, but the override belongs to list 2 only, so the
         // paragraph of list 1 keeps the definition's start of 1.
         ExpectList(l[0], {3, 1, kAlone | kContinue, 1, 0, u'.'});
         // Only the first paragraph of list 2 takes the restart flag. If the later ones had it
         // too, each would show 5 again instead of 6 and 7.
         ExpectList(l[1], {3, 1, kAlone | kRestart, 5, 0, u'.'});
         ExpectList(l[2], {3, 1, kAlone | kContinue, 5, 0, u'.'});
         ExpectList(l[3], {3, 1, kAlone | kContinue, 5, 0, u'.'});
       }},
      {"an override with a level of its own", simple + Num(1, 1) +
           Num(2, 1, "<w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"4\"><w:start w:val=\"3\"/>"
                     "<w:numFmt w:val=\"upperRoman\"/><w:lvlText w:val=\"[%1]\"/></w:lvl>"
                     "</w:lvlOverride>"),
       Item(2, 0, "a") + Item(2, 0, "b"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 2u);
         // The w:ilvl of 4 on the inner w:lvl has no effect; the level replaced is the one named
         // by the override around it, w:ilvl 0, which is level 1 in the record.
         ExpectList(l[0], {6, 1, kAlone | kContinue, 1, u'[', u']'});
         ExpectList(l[1], {6, 1, kAlone | kContinue, 1, u'[', u']'});
       }},
      {"a level of format none writes its text and a tab into the paragraph",
       AbstractNum(1, Lvl(0, "none", "Note:")) + Num(1, 1), Item(1, 0, "text"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         // There is no number to keep in a list format, so the paragraph is plain and the level
         // text becomes part of the story, ahead of the paragraph's own text.
         EXPECT_EQ(+l[0].list.wListKind, 1);
         EXPECT_EQ(Utf8(l[0].text), "Note:\ttext");
       }},
      {"U+F0B7 in a symbol-charset font named Symbol: bullet code and character 0xB7",
       AbstractNum(1, "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xEF\x82\xB7\"/>"
                      "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\"/></w:rPr></w:lvl>") +
           Num(1, 1),
       Item(1, 0, "a"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(+l[0].list.wListKind, 2);
         // The three bytes EF 82 B7 are U+F0B7 in UTF-8. For this font the record holds the
         // character without its 0xF000 offset: 0xF0B7 - 0xF000 = 0xB7.
         EXPECT_EQ(+l[0].list.bBulletCode, 0xB7);
         EXPECT_EQ(+l[0].list.wBulletChar, 0xB7);
         EXPECT_EQ(Utf8(l[0].font), "Symbol");
       }},
      {"a bullet in another font keeps its character and font name",
       AbstractNum(1, "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"o\"/>"
                      "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/><w:sz w:val=\"16\"/>"
                      "</w:rPr></w:lvl>") +
           Num(1, 1),
       Item(1, 0, "a"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(+l[0].list.wBulletChar, u'o');
         EXPECT_EQ(+l[0].list.bBulletCode, 0xB7);
         // w:sz counts half points: 16 is 8 points, and 8 * 20 = 160 twips.
         EXPECT_EQ(+l[0].list.sBulletSize, 160);  // 8 points in twips
         EXPECT_EQ(Utf8(l[0].font), "Courier New");
       }},
      {"an upperRoman level whose counter reaches 4000 writes number 1",
       AbstractNum(1, Lvl(0, "upperRoman", "%1.", "<w:start w:val=\"3999\"/>")) + Num(1, 1),
       Item(1, 0, "a") + Item(1, 0, "b"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 2u);
         // 3999 is the last number taken for Roman numerals here. The next item would be 4000, so
         // it starts a new sequence at 1 with the restart flag.
         ExpectList(l[0], {6, 1, kAlone | kContinue, 3999, 0, u'.'});
         ExpectList(l[1], {6, 1, kAlone | kRestart, 1, 0, u'.'});
       }},
      {"the level's indents come first, the paragraph's own win",
       AbstractNum(1, "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
                      "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>") + Num(1, 1),
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
       "<w:r><w:t>a</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
       "<w:ind w:left=\"1000\"/></w:pPr><w:r><w:t>b</w:t></w:r></w:p>",
       [](const Imported& m) {
         const auto f = m.ParagraphFormats();
         ASSERT_EQ(f.size(), 2u);
         EXPECT_EQ(+f[0].sLeft, 720);
         // A hanging indent is a negative first-line indent, so w:hanging 360 is read back as
         // -360.
         EXPECT_EQ(+f[0].sFirst, -360);
         EXPECT_EQ(+f[1].sLeft, 1000);
         // The indents are merged one by one: the paragraph sets only w:left, so 1000 replaces the
         // level's 720 while the level's hanging 360 stays.
         EXPECT_EQ(+f[1].sFirst, -360);
       }},
  };
  // Each case is an import of its own, so no count or definition carries over to the next. An
  // import that fails ends the whole test at the ASSERT, while a failed check leaves the later
  // cases to run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported m = ImportNumbered(c.numbering, c.body);
    ASSERT_EQ(m.code, 0);
    c.check(m);
  }
}

// A paragraph style with numbering: its record carries the list format,
// with the list texts in the style name list, and a paragraph of that
// style is numbered by it.
TEST(NumberingImport, NumberedParagraphStyle) {
  // The ids differ on purpose of clarity: styles and paragraphs name the list, 7, and only the
  // list names the definition, 3.
  const std::string numbering =
      AbstractNum(3, Lvl(0, "decimal", "Chapter %1:", "<w:start w:val=\"2\"/>")) + Num(7, 3);
  // The w:numPr of "Chap" has no w:ilvl, which is read as level 0 and gives wLevel 1 below.
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
      "</w:style><w:style w:type=\"paragraph\" w:styleId=\"Chap\"><w:name w:val=\"Chap\"/>"
      "<w:pPr><w:numPr><w:numId w:val=\"7\"/></w:numPr></w:pPr></w:style>";
  // The paragraph has no w:numPr of its own, so any numbering it shows must come through its
  // style.
  const Imported m = ImportNumbered(
      numbering, "<w:p><w:pPr><w:pStyle w:val=\"Chap\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>", styles);
  ASSERT_EQ(m.code, 0);
  const std::vector<HB_STYLE> records = m.Styles();
  // The records come back in the order of the part: Normal is 0 and Chap is 1.
  ASSERT_EQ(records.size(), 2u);
  const HB_PARA_FORMAT_EXT list = records[1].paraFormat.ext;
  EXPECT_EQ(+list.wListKind, 3);
  EXPECT_EQ(+list.wLevel, 1);
  EXPECT_EQ(+list.wNumber, 2);
  EXPECT_EQ(+list.wListFlags, kAlone | kContinue);
  // The record holds only an id for the prefix text. "Chapter " has more than one character and so
  // needs that id, while the ":" after the number fits into wSuffixChar.
  EXPECT_EQ(Utf8(m.DocumentName(list.wPrefixText)), "Chapter ");
  EXPECT_EQ(+list.wSuffixChar, u':');
  EXPECT_EQ(+records[0].paraFormat.ext.wListKind, 1);
  const auto l = m.Lists();
  ASSERT_EQ(l.size(), 1u);
  // The paragraph must give the same format as its style's record, the start of 2 included.
  ExpectList(l[0], {3, 1, kAlone | kContinue, 2, 0, u':', u"Chapter "});
}

// What a level that shows the numbers of the levels above puts between
// theirs and its own, once what the level above writes after its number is
// taken off: the separators of a level text are not lost, nor doubled.
TEST(NumberingImport, SeparatorsBetweenHigherLevelNumbers) {
  // One pair of level texts and what level 1's record must hold for it. Level 0's own record is
  // not checked.
  struct Sep {
    const char* level0;
    const char* level1;
    char16_t prefixChar;  // level 1's
    const char* prefix;   // level 1's prefix text, "" none
    char16_t suffixChar;  // level 1's
  };
  // What stands between the last two placeholders is reduced by what level 0 writes after its
  // number. For "%1." and "%1.%2." the "." is used up and nothing remains. For "(%1)" and
  // "(%1).%2" the ")." loses its ")" and leaves ".". For "%1 - %2" nothing is taken off, and the
  // three characters become a prefix text.
  const Sep cases[] = {
      {"%1", "%1.%2", u'.', "", 0},         // the level above has nothing after its number
      {"%1.", "%1.%2.", 0, "", u'.'},       // its "." stands between the numbers already
      {"%1", "%1-%2", u'-', "", 0},
      {"%1", "%1 - %2", u' ', " - ", 0},
      {"%1)", "%1.%2)", u'.', "", u')'},
      {"(%1)", "(%1.%2)", u'.', "", u')'},  // a repeat of the level above's prefix goes
      {"(%1)", "(%1).%2", u'.', "", 0},     // and of what it shows after its number
      {"Chapter %1", "%1.%2", u'.', "", 0}, // nothing of its prefix is repeated
      {"%1.", "%1.%2", 0, "", 0},
  };
  for (const Sep& c : cases) {
    SCOPED_TRACE(std::string(c.level0) + " / " + c.level1);
    const Imported m = ImportNumbered(
        AbstractNum(1, Lvl(0, "decimal", c.level0) + Lvl(1, "decimal", c.level1)) + Num(1, 1),
        Item(1, 0, "a") + Item(1, 1, "b"));
    ASSERT_EQ(m.code, 0);
    const auto l = m.Lists();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(+l[1].list.wListKind, 3);
    // Each level 1 text in the table contains %1, so kHigher is expected throughout. The first
    // item of level 1 continues rather than restarts.
    EXPECT_EQ(+l[1].list.wListFlags, kHigher | kContinue);
    // A prefix text clears the prefix character, so the row for " - " expects 0 here and its
    // prefixChar column is not used.
    EXPECT_EQ(+l[1].list.wPrefixChar, std::string(c.prefix).empty() ? +c.prefixChar : 0);
    EXPECT_EQ(Utf8(l[1].prefix), c.prefix);
    EXPECT_EQ(+l[1].list.wSuffixChar, +c.suffixChar);
  }
}

// Headings numbered through their styles ("%1", "%1.%2", "%1.%2.%3"): the
// style records and the paragraphs of those styles carry the "." before the
// level's own number.
TEST(NumberingImport, HeadingsNumberedThroughTheirStyles) {
  // Definition id 0 is an ordinary id, unlike list number 0, which means no list.
  const std::string numbering =
      AbstractNum(0, Lvl(0, "decimal", "%1") + Lvl(1, "decimal", "%1.%2") +
                         Lvl(2, "decimal", "%1.%2.%3")) +
      Num(1, 0);
  std::string styles =
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
      "</w:style>";
  std::string body;
  for (int i = 1; i <= 3; ++i) {
    const std::string id = "Heading" + std::to_string(i);
    // Heading1 leaves out w:ilvl and so falls to level 0; Heading2 and Heading3 name levels 1 and
    // 2.
    styles += "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"heading " +
              std::to_string(i) + "\"/><w:pPr><w:numPr>" +
              (i > 1 ? "<w:ilvl w:val=\"" + std::to_string(i - 1) + "\"/>" : std::string()) +
              "<w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>";
    body += "<w:p><w:pPr><w:pStyle w:val=\"" + id + "\"/></w:pPr><w:r><w:t>H" + std::to_string(i) +
            "</w:t></w:r></w:p>";
  }
  const Imported m = ImportNumbered(numbering, body, styles);
  ASSERT_EQ(m.code, 0);
  const std::vector<HB_STYLE> records = m.Styles();
  // Normal comes first, followed by the three headings, which is why heading i below is found in
  // record i + 1.
  ASSERT_EQ(records.size(), 4u);
  const auto l = m.Lists();
  ASSERT_EQ(l.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const HB_PARA_FORMAT_EXT style = records[i + 1].paraFormat.ext;
    EXPECT_EQ(+style.wLevel, i + 1);
    // Level 2's text "%1.%2.%3" has two dots, but its record holds only the one before %3. The dot
    // between %1 and %2 belongs to level 1's record, so storing both here would double it.
    EXPECT_EQ(+style.wPrefixChar, i == 0 ? 0 : u'.');
    EXPECT_EQ(+style.wSuffixChar, 0);
    // The paragraphs take the same format from their styles. Each level occurs once in the body,
    // so each carries number 1.
    ExpectList(l[i], {3, static_cast<WORD>(i + 1), kHigher | kContinue, 1,
                      static_cast<char16_t>(i == 0 ? 0 : u'.'), 0});
  }
}

// ---- the part's records ----------------------------------------------------------------

class NumberingProbe : public CFImport {
 public:
  // The probe has no input, output or package behind it, so only in-memory parsing may be used on
  // it. InitParsing runs here, before ReadPart parses anything.
  NumberingProbe() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
    InitParsing();
  }
  // Parses a numbering part made from `inner` and stops there, so the records can be checked as
  // the parser left them. Returns 0, or the code of the exception that ended the parse.
  std::int32_t ReadPart(const std::string& inner) {
    const std::string xml = NumberingXml(inner);
    try {
      // The state and the root handler must be in place before ParseXml, since the root element is
      // the first thing it reports. The span points into the local `xml`, which outlives the call.
      m_partState = kStateNumbering;
      InstallRootHandler(&CFImport::StartNumbering);
      ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    } catch (...) {
      // Turns the exception being handled into its code, so it must be called within the catch
      // block.
      return flt::CurrentExceptionCode();
    }
    return 0;
  }
  // `definition` is the w:abstractNumId and must exist, since at() throws for an unknown one;
  // `level` counts from 0 like w:ilvl. The reference is valid only as long as the probe.
  const FI_NUM_LEVEL& Level(std::int32_t definition, std::int32_t level) const {
    return Numbering().definitions.at(definition).levels[level];
  }
  std::u16string Name(UINT id) const { return std::u16string(documentNames.Get(id)); }
};

TEST(NumberingImport, LevelTextScan) {
  // `own` is the position of the level's own placeholder, counted from 1, with 0 for none: in
  // "Art. %1 -" the "%" is the sixth character. `higherFirst` tells that a higher level's number
  // stands before it.
  struct Scan {
    const char* text;
    int ilvl;
    const char* kept;
    std::uint32_t own;
    bool higherFirst;
    char16_t prefix, suffix;
    const char* prefixText;
    const char* suffixText;
    int format;  // after the scan
  };
  // The prefix character is the one right before the own placeholder and the suffix character the
  // one right after it. Texts are stored only from two characters on: "Art. " gives ' ' and a
  // text, "(" only the character. Format 13 is decimal; 5 is left where no placeholder was found,
  // which makes the level a bullet. "%1.%3" keeps 13, since %1 is still there.
  const Scan scans[] = {
      {"%1.%2.", 1, "%1.%2.", 4, true, 0, u'.', "", "", 13},
      {"%1.%3", 1, "%1.", 0, false, 0, 0, "", "", 13},
      {"no place", 0, "no place", 0, false, 0, 0, "", "", 5},
      {"(%1)", 0, "(%1)", 2, false, u'(', u')', "", "", 13},
      {"Art. %1 -", 0, "Art. %1 -", 6, false, u' ', u' ', "Art. ", " -", 13},
      {"%%1%", 0, "%%1%", 2, false, u'%', u'%', "", "", 13},
      {"%1%1x", 0, "%1%1x", 1, false, 0, 0, "", "", 13},
      {"%1.%1", 0, "%1.%1", 1, false, 0, u'.', "", "", 13},
      {"%5%9", 4, "%5", 1, false, 0, 0, "", "", 13},
      {"%a%", 0, "%a%", 0, false, 0, 0, "", "", 5},
  };
  for (const Scan& s : scans) {
    SCOPED_TRACE(s.text);
    // A new probe for each text, so definition id 1 is free again; a repeated id in one part would
    // be ignored.
    NumberingProbe probe;
    ASSERT_EQ(probe.ReadPart(AbstractNum(1, Lvl(s.ilvl, "decimal", s.text))), 0);
    const FI_NUM_LEVEL& l = probe.Level(1, s.ilvl);
    EXPECT_EQ(Utf8(l.text), s.kept);
    EXPECT_EQ(l.ownPlaceholder, s.own);
    EXPECT_EQ(l.Has(FI_NUM_LEVEL::kHigherFirst), s.higherFirst);
    EXPECT_EQ(+l.prefixChar, +s.prefix);
    EXPECT_EQ(+l.suffixChar, +s.suffix);
    // A level without such a text has an id that reads back as an empty name, so the empty strings
    // in the table check that none was stored.
    EXPECT_EQ(Utf8(probe.Name(l.prefixTextId)), s.prefixText);
    EXPECT_EQ(Utf8(probe.Name(l.suffixTextId)), s.suffixText);
    EXPECT_EQ(l.numFmt, s.format);
  }
}

TEST(NumberingImport, PartRecords) {
  NumberingProbe probe;
  ASSERT_EQ(probe.ReadPart(
                AbstractNum(4, Lvl(0, "decimal", "%1", "<w:start w:val=\"0\"/><w:suff w:val=\"space\"/>"
                                   "<w:isLgl/><w:isLgl w:val=\"maybe\"/><w:lvlRestart w:val=\"-2\"/>") +
                               Lvl(0, "bullet", "x") +
                               Lvl(2, "bogus", "%3", "<w:suff w:val=\"other\"/><w:isLgl w:val=\"0\"/>")) +
                AbstractNum(4, Lvl(1, "upperRoman", "%2")) + AbstractNum(2, "<w:tmpl w:val=\"12345678\"/>" + Lvl(9, "decimal", "%1")) +
                "<w:num><w:abstractNumId w:val=\"4\"/></w:num>" + Num(1, 2) +
                Num(3, 9, "<w:lvlOverride w:ilvl=\"9\"/><w:lvlOverride w:ilvl=\"2\"/>"
                          "<w:lvlOverride w:ilvl=\"2\"/><w:lvlOverride w:ilvl=\"0\"/>")),
            0);
  const FI_NUMBERING& n = probe.Numbering();
  // Id 4 occurs twice and id 2 once, so two definitions remain.
  ASSERT_EQ(n.definitions.size(), 2u);
  EXPECT_EQ(n.definitions.begin()->first, 2);  // in id order
  const FI_NUM_LEVEL& first = probe.Level(4, 0);
  EXPECT_EQ(first.start, 1);  // 0 becomes 1
  // The running counter is set from the corrected start, not from the 0 in the part.
  EXPECT_EQ(first.counter, 1);
  EXPECT_EQ(first.separator, 32);
  EXPECT_TRUE(first.Has(FI_NUM_LEVEL::kLegal));  // any text but a false value sets it
  EXPECT_EQ(first.restartLevel, 0);  // a negative w:lvlRestart is not taken
  EXPECT_EQ(first.numFmt, 13);       // the second w:lvl of level 0 does not count
  const FI_NUM_LEVEL& third = probe.Level(4, 2);
  // An unknown format name is kept as -1 and does not fall back to decimal. The unknown w:suff
  // value, in contrast, gives the separator 1 checked next.
  EXPECT_EQ(third.numFmt, -1);
  EXPECT_EQ(third.separator, 1);
  EXPECT_FALSE(third.Has(FI_NUM_LEVEL::kLegal));
  // Without a usable w:lvlRestart the field equals the level's own index: 2 here, and 0 for level
  // 0 above.
  EXPECT_EQ(third.restartLevel, 2);
  EXPECT_TRUE(probe.Level(4, 1).Has(FI_NUM_LEVEL::kUndefined));  // the repeated id is ignored
  EXPECT_TRUE(probe.Level(2, 0).Has(FI_NUM_LEVEL::kUndefined));  // ilvl 9 is ignored
  ASSERT_EQ(n.instances.size(), 2u);
  EXPECT_EQ(n.instances.at(1).definitionId, 4);  // numId 1 by default, the second 1 ignored
  // The instance points at the definition stored in the container rather than at a copy, so the
  // definitions must stay in place while instances are in use.
  EXPECT_EQ(n.instances.at(1).definition, &n.definitions.at(4));
  const FI_NUM& third3 = n.instances.at(3);
  // Definition 9 does not exist. The instance is kept with a null pointer, so code that follows
  // `definition` has to test it.
  EXPECT_EQ(third3.definition, nullptr);
  // Of the four overrides, w:ilvl 9 is out of range and the second one for level 2 is a repeat.
  // The two left are ordered by level, although 2 came before 0 in the part.
  ASSERT_EQ(third3.overrides.size(), 2u);
  EXPECT_EQ(third3.overrides[0].level, 0);
  EXPECT_EQ(third3.overrides[1].level, 2);
}

// ---- hostile parts -----------------------------------------------------------------------

TEST(NumberingImport, HostileParts) {
  std::string descending;
  // Each id sorts ahead of all those read before it. Only definition 0, the last one, has a level,
  // so the single item is numbered only if that one is found.
  for (int id = 100000; id > 0; --id) descending += AbstractNum(id, "");
  descending += AbstractNum(0, Lvl(0, "decimal", "%1.")) + Num(1, 0);
  // 70,000 distinct prefix texts: the last ones have list-text ids past
  // 65,535, which the list format cannot hold.
  std::string manyTexts;
  for (int id = 1; id <= 70000; ++id) {
    manyTexts += AbstractNum(id, Lvl(0, "decimal", "P" + std::to_string(id) + " %1."));
  }
  // List 1 uses the first prefix text, whose id fits in 16 bits, and list 2 the last, whose id
  // does not.
  manyTexts += Num(1, 1) + Num(2, 70000);
  const std::string longText(100000, u'x');
  // One more than the largest 32-bit signed number. With a minus sign it is the smallest one and
  // still fits, so "-2147483648" is read as written.
  const std::string big = "2147483648";
  const std::vector<Case> cases = {
      {"ids of plus and minus 2^31 read as their defaults",
       "<w:abstractNum w:abstractNumId=\"" + big + "\">" + Lvl(0, "decimal", "%1.") +
           "</w:abstractNum><w:abstractNum w:abstractNumId=\"-2147483649\"/>"
           "<w:num w:numId=\"" + big + "\"><w:abstractNumId w:val=\"-" + big + "\"/></w:num>" +
           Num(-2147483647 - 1, 0),
       Item(1, 0, "a") + "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + big +
           "\"/></w:numPr></w:pPr><w:r><w:t>b</w:t></w:r></w:p>" + Item(-2147483647 - 1, 0, "c"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 3u);
         // numId 1 names definition -2^31, which does not exist.
         EXPECT_EQ(+l[0].list.wListKind, 1);
         EXPECT_EQ(+l[1].list.wListKind, 1);
         // Both w:abstractNumId values that do not fit become 0, and the first of the two keeps
         // the id. Definition 0 therefore has the "%1." level, and this paragraph's list, numbered
         // -2^31, finds it.
         ExpectList(l[2], {3, 1, kAlone | kContinue, 1, 0, u'.'});
       }},
      {"ilvl 9 and -1 are no numbering", AbstractNum(1, Lvl(0, "decimal", "%1.")) + Num(1, 1),
       Item(1, 9, "a") + Item(1, -1, "b"),
       [](const Imported& m) {
         for (const ListedParagraph& p : m.Lists()) EXPECT_EQ(+p.list.wListKind, 1);
       }},
      {"starts of -5 and 2^31-1", AbstractNum(1, Lvl(0, "decimal", "%1.", "<w:start w:val=\"-5\"/>") +
                                                  Lvl(1, "decimal", "%2.", "<w:start w:val=\"2147483647\"/>")) +
                                      Num(1, 1),
       Item(1, 0, "a") + Item(1, 1, "b") + Item(1, 1, "c"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 3u);
         // A start of -5 and one of 2^31-1 are both replaced by 1, so neither a negative nor a
         // cut-off value reaches the 16-bit wNumber.
         EXPECT_EQ(+l[0].list.wNumber, 1);
         EXPECT_EQ(+l[1].list.wNumber, 1);
         EXPECT_EQ(+l[2].list.wNumber, 1);
       }},
      {"a 100,000-character level text is cut", AbstractNum(1, Lvl(0, "decimal", longText + "%1")) +
                                                   Num(1, 1),
       Item(1, 0, "a"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(+l[0].list.wListKind, 2);  // the placeholder was cut off
       }},
      {"100,000 definitions in descending id order", descending, Item(1, 0, "a"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         ExpectList(l[0], {3, 1, kAlone | kContinue, 1, 0, u'.'});
       }},
      {"a list-text id past 65,535 gives no text, never another text's", manyTexts,
       Item(1, 0, "a") + Item(2, 0, "b"),
       [](const Imported& m) {
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 2u);
         EXPECT_EQ(Utf8(l[0].prefix), "P1 ");
         // Only the text is given up; the paragraph keeps its number. Cutting the id to 16 bits
         // would not do: 70,000 would become 4,464 and name the text of another definition.
         EXPECT_EQ(+l[1].list.wListKind, 3);
         EXPECT_EQ(+l[1].list.wPrefixText, 0);
         EXPECT_EQ(Utf8(l[1].suffix), "");
       }},
      {"numbering elements in the wrong places", "<w:lvl w:ilvl=\"0\"/><w:num w:numId=\"1\">" +
                                                     Lvl(0, "decimal", "%1") + "<w:lvlOverride/>"
                                                     "<w:lvlOverride w:ilvl=\"0\"><w:lvlOverride w:ilvl=\"1\"/>"
                                                     "<w:lvl w:ilvl=\"7\"><w:lvl/></w:lvl><w:lvl/>"
                                                     "</w:lvlOverride></w:num>",
       Item(1, 0, "a"),
       [](const Imported& m) {
         // The instance has no definition; its override's own level (of
         // level 0, an empty decimal text) gives no number, only its tab.
         const auto l = m.Lists();
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(+l[0].list.wListKind, 1);
         EXPECT_EQ(Utf8(l[0].text), "\ta");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported m = ImportNumbered(c.numbering, c.body);
    // Code 0 is required for each of these parts: odd ids, ranges and nesting are to be absorbed,
    // and only XML that is not well-formed ends the import, as the next test shows.
    ASSERT_EQ(m.code, 0);
    c.check(m);
  }
}

TEST(NumberingImport, DamagedPartEndsTheImport) {
  PartMap parts = DocumentParts(Item(1, 0, "a"));
  // The w:abstractNum is never closed, so the part is not well-formed XML and the import ends with
  // code 2.
  AddNumberingPart(parts, NumberingXml("<w:abstractNum>"));
  EXPECT_EQ(Import(BuildPackage(parts)).code, 2);
  // A missing part is no error.
  PartMap missing = DocumentParts(Item(1, 0, "a"));
  AddNumberingPart(missing, "");
  // Adding the part and then erasing its entry takes out only the part itself; anything else
  // AddNumberingPart put into the map stays.
  missing.erase("word/numbering.xml");
  const Imported m = Import(BuildPackage(missing));
  ASSERT_EQ(m.code, 0);
  // The paragraph still names list 1, but with no definitions to look up it is imported as a plain
  // one.
  EXPECT_EQ(+m.Lists().at(0).list.wListKind, 1);
}

}  // namespace
}  // namespace importcontent
