// Complex and simple fields imported through the public entry: the host
// field records they become (kind, parameter and data), the runs carrying
// each field's id, and the story text, with the host's flags and list of
// kept field names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"

namespace importcontent {
namespace {

// Checks how the importer turns fields into host records, text and runs, by importing small
// packages built from strings. Char and Instr make the parts of a field, Field and Simple join
// them, and DocumentParts or WithHeader puts the result into a package. Record spells out an
// expected kind 7 record in the form that MainFields and SlotFields return, so the table tests
// compare plain strings. Tests about fonts, run lengths or alignment go on to read the formats
// behind the text. The tests share helpers but no changing state, so their order is free.
constexpr DWORD kCodeFields = 0x80000;
// The bit 0x80000 of kCodeFields is set here too, next to 0x4000000 and 0x400, so a case with
// these flags also expects kind 7 records.
constexpr DWORD kCorpusFlags = 0x4080400;

std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
// Without xml:space the blanks at the ends of a text such as " of " could be trimmed. The text
// goes in unescaped, so a caller must write markup characters as entities.
std::string T(const std::string& text) { return R("<w:t xml:space=\"preserve\">" + text + "</w:t>"); }
std::string Char(const std::string& type) { return R("<w:fldChar w:fldCharType=\"" + type + "\"/>"); }
std::string Instr(const std::string& text) {
  return R("<w:instrText xml:space=\"preserve\">" + text + "</w:instrText>");
}
// A complex field: begin, the instruction, separate, the result, end.
std::string Field(const std::string& instruction, const std::string& result) {
  // The result is run markup, not bare text. That lets a case pass another Field inside it, or
  // join several runs.
  return Char("begin") + Instr(instruction) + Char("separate") + result + Char("end");
}
std::string Simple(const std::string& instruction, const std::string& inner) {
  // The instruction sits in an attribute here, so a quote in it must be written as &quot;, as the
  // ASK case does; in Field a plain quote is fine.
  return "<w:fldSimple w:instr=\"" + instruction + "\">" + inner + "</w:fldSimple>";
}

struct FieldCase {
  const char* name;
  std::string body;
  DWORD flags;
  std::u16string story;  // main story without its closing unit
  std::string fields;    // ShowFields of the main story's blocks
};

// In data a bar follows each piece and one more bar closes the list: REF with the argument a is
// "REF|a||". The text is what the field's runs cover, with paragraph ends as line breaks. Several
// records of one story are joined with "; ".
std::string Record(const std::string& data, const std::string& text, int runs = 1) {
  return "kind 7 param 0 data " + data + " text '" + text + "' runs " + std::to_string(runs);
}

// Many cases come in pairs, with and without kCodeFields. Without the flag no record is expected
// and the result stays as ordinary text, or vanishes for SET, ASK and NUMPAGES in the main story.
// With it, NUMPAGES and SET become records, SET with empty text.
TEST(FieldImport, MainStoryFields) {
  const std::vector<FieldCase> cases = {
      {"nested field in an instruction",
       P(Char("begin") + Instr(" REF ") + Field(" PAGE ", T("9")) + Instr("Target ") +
         Char("separate") + T("r") + Char("end")),
       kCodeFields, u"r\n", Record("REF|Target||", "r")},
      {"nested field in an instruction, no code fields",
       P(Char("begin") + Instr(" REF ") + Field(" DATE ", T("9")) + Instr("Target ") +
         Char("separate") + T("r") + Char("end")),
       0, u"r\n", ""},
      {"a field nested in a result is text of the outer one",
       P(Field(" REF a ", T("x") + Field(" REF b ", T("y")) + T("z"))), kCodeFields, u"xyz\n",
       Record("REF|a||", "xyz")},
      {"end inside w:fldSimple", P(Simple(" REF b ", T("a") + Char("end") + T("c")) + T("d")),
       kCodeFields, u"acd\n", Record("REF|b||", "ac")},
      {"w:fldSimple without code fields", P(Simple(" REF b ", T("a"))), 0, u"a\n", ""},
      {"PAGE in the main story", P(T("p") + Field(" PAGE \\* ROMAN ", T("iv"))), kCodeFields,
       u"p\n", ""},
      {"NUMPAGES with code fields", P(T("n") + Field(" NUMPAGES ", T("7"))), kCodeFields,
       u"n7\n", Record("NUMPAGES||", "7")},
      {"NUMPAGES without code fields", P(T("n") + Field(" NUMPAGES ", T("7"))), 0, u"n\n", ""},
      {"a bookmark name with code fields", P(Field(" MyBookmark ", T("res"))), kCodeFields,
       u"res\n", Record("REF|MyBookmark||", "res")},
      {"a bookmark name without code fields", P(Field(" MyBookmark ", T("res"))), 0, u"res\n",
       ""},
      {"SET hides its result", P(T("s") + Field(" SET x 5 ", T("5"))), 0, u"s\n", ""},
      {"SET with code fields keeps an empty run", P(T("s") + Field(" SET x 5 ", T("5"))),
       kCodeFields, u"s\n", Record("SET|x|5||", "")},
      {"ASK hides its result", P(T("a") + Simple(" ASK q &quot;?&quot; ", T("yes"))), 0, u"a\n", ""},
      {"SYMBOL in a symbol font", P(T("a") + Field(" SYMBOL 0xF0A7 \\f \"Symbol\" \\s 12 ", T("r"))), 0,
       u"a\u00A7\n", ""},
      {"SYMBOL outside 33..255 in a font of another charset is a blank",
       P(T("a") + Field(" SYMBOL 300 ", T("r"))), 0, u"a \n", ""},
      {"SYMBOL in the code page of the font", P(T("a") + Field(" SYMBOL 128 ", T("r"))), 0,
       u"a\u20AC\n", ""},
      {"SYMBOL by Unicode", P(Field(" SYMBOL 937 \\u ", T("r"))), 0, u"\u03A9\n", ""},
      {"SYMBOL with a zero value keeps its result", P(Field(" SYMBOL 0 ", T("r"))), 0, u"r\n", ""},
      {"SYMBOL with saturated value and size", P(Field(" SYMBOL 99999999999 \\s 99999999999 ", "")),
       0, u" \n", ""},
      {"switches of a code field", P(Field(" SEQ Table \\* arabic \\s 1 ", T("1"))), kCodeFields,
       u"1\n", Record("SEQ|Table|\\* Arabic|\\s 1||", "1")},
      {"a field without separator shows nothing", P(T("x") + Char("begin") + Instr("DATE") +
                                                    Char("end") + T("y")),
       kCodeFields, u"xy\n", Record("DATE||", "")},
      {"instruction text outside a field is text", P(T("a") + Instr("b")), 0, u"ab\n", ""},
      {"instruction text after the separator is text",
       P(Char("begin") + Instr("X") + Char("separate") + Instr("r") + Char("end")), 0, u"r\n", ""},
      {"unknown w:fldCharType", P(T("a") + Char("bogus") + T("b")), kCodeFields, u"ab\n", ""},
      {"separate and end without begin", P(Char("separate") + T("a") + Char("end") + T("b")),
       kCodeFields, u"ab\n", ""},
      {"an empty instruction", P(Field("  ", T("e"))), kCodeFields, u"e\n", ""},
      {"a result over two paragraphs", P(Char("begin") + Instr(" TOC \\o ") + Char("separate") +
                                         T("one")) +
                                           P(T("two") + Char("end")),
       kCodeFields, u"one\ntwo\n", Record("TOC|\\o||", "one\ntwo")},
      {"two fields", P(Field(" REF a ", T("1")) + T(" ") + Field(" PAGEREF b \\h ", T("2"))),
       kCorpusFlags, u"1 2\n", Record("REF|a||", "1") + "; " + Record("PAGEREF|b|\\h||", "2")},
      {"HYPERLINK and INCLUDEPICTURE are not kept without a list",
       P(Field(" HYPERLINK \"x\" ", T("h")) + Field(" INCLUDEPICTURE \"p\" ", T("i"))),
       kCodeFields, u"hi\n", ""},
  };
  for (const FieldCase& c : cases) {
    // A null list leaves the choice of kept names to the importer: REF, SEQ and TOC pass, while
    // HYPERLINK and INCLUDEPICTURE do not.
    const Imported imported = Import(BuildPackage(DocumentParts(c.body)), {c.flags, nullptr});
    // A failed import ends the test here, since the text and records compared below would mean
    // nothing. The comparisons use EXPECT so that one bad case doesn't hide the next.
    ASSERT_EQ(imported.code, 0) << c.name;
    EXPECT_EQ(Utf8(imported.StoryText()), Utf8(c.story)) << c.name;
    EXPECT_EQ(imported.MainFields(), c.fields) << c.name;
  }
}

TEST(FieldImport, ASymbolIsARunInItsFont) {
  const Imported imported = Import(BuildPackage(DocumentParts(
      P(T("a") + Field(" SYMBOL 0xF0A7 \\f \"Symbol\" \\s 12 ", T("r")) + T("b")))));
  ASSERT_EQ(imported.code, 0);
  ASSERT_EQ(Utf8(imported.StoryText()), "a\u00A7b\n");
  HB_CHAR_RUN run;
  HB_CHAR_FORMAT format;
  ASSERT_TRUE(imported.RunAt(2, run, format));
  EXPECT_EQ(run.wLength, 1);
  EXPECT_STREQ(format.szFaceName, "Symbol");
  // The unary plus widens the byte to int, so that a failure prints a number and not a character.
  // 2 is SYMBOL_CHARSET.
  EXPECT_EQ(+format.bCharSet, 2);
  // The switch \s 12 asks for 12 points; at 20 twips a point that is 240, and the minus sign marks
  // a character height as in LOGFONT.
  EXPECT_EQ(format.sHeight, -240);
  // The symbol's font must end with the symbol: the next character goes back to the font of its
  // own run.
  ASSERT_TRUE(imported.RunAt(3, run, format));
  EXPECT_STRNE(format.szFaceName, "Symbol");
}

TEST(FieldImport, AListOfKeptNames) {
  // The third field has no keyword, so it is treated as REF Bookmark. That is why the list holding
  // just REF keeps results 1 and 3.
  const std::string body = P(Field(" REF a ", T("1")) + Field(" SEQ t ", T("2")) +
                             Field(" Bookmark ", T("3")) + Field(" PAGEREF b ", T("4")));
  struct ListCase {
    const char* name;
    // Names end in NUL and an empty name closes the list. The strings are built with an explicit
    // length because a plain literal would stop at the first NUL. For "REF" the length 4 takes in
    // the name's own NUL, and c_str() supplies the closing one.
    std::u16string list;
    std::string fields;
  };
  // An empty list is not the same as a null one: it keeps no field, where null gives the default
  // choice.
  const std::vector<ListCase> cases = {
      {"only REF", std::u16string(u"REF\0", 4),
       Record("REF|a||", "1") + "; " + Record("REF|Bookmark||", "3")},
      {"names trimmed, any case", std::u16string(u" seq \0pageref\0\0", 16),
       Record("SEQ|t||", "2") + "; " + Record("PAGEREF|b||", "4")},
      {"unknown and EMBED names keep nothing", std::u16string(u"FOO\0EMBED\0 \0", 12), ""},
      {"an empty list", std::u16string(u"\0", 1), ""},
  };
  for (const ListCase& c : cases) {
    const Imported imported =
        Import(BuildPackage(DocumentParts(body)), {kCodeFields, c.list.c_str()});
    ASSERT_EQ(imported.code, 0) << c.name;
    // The list decides about records alone. Whichever names are kept, the four results stay in the
    // text.
    EXPECT_EQ(Utf8(imported.StoryText()), "1234\n") << c.name;
    EXPECT_EQ(imported.MainFields(), c.fields) << c.name;
  }
}

// A document of one section whose default header holds `header`; the
// section's page numbers start at 5 in lower-case letters.
PartMap WithHeader(const std::string& header, const std::string& body = P(T("x"))) {
  // The start of 5 and the letter format show up in the expected parameters, which proves that a
  // page field without a format switch takes them from its section.
  PartMap parts = DocumentParts(
      body + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
             "<w:pgNumType w:fmt=\"lowerLetter\" w:start=\"5\"/></w:sectPr>");
  // The id must be the one the headerReference above names; true makes the part a header, false a
  // footer.
  AddStoryPart(parts, "rIdH", true, header);
  return parts;
}

TEST(FieldImport, PageFieldsInHeaders) {
  struct HeaderCase {
    const char* name;
    std::string header;
    DWORD flags;
    // Unlike StoryText, the slot's text comes without the end of its last paragraph, so a header
    // holding just a page field gives an empty string.
    std::u16string text;
    std::string fields;
  };
  // In a parameter the first digit follows the number format and the rest is the start: 40005 is
  // lower-case letters from the section's 5, and 60005 is ROMAN from the switch with the same
  // start. w:pgNum ignores the section and gives 30001, Arabic from 1. NUMPAGES has no start,
  // hence 30000 or 70000.
  const std::vector<HeaderCase> cases = {
      {"PAGE with a format switch", P(T("Page ") + Field(" PAGE \\* ROMAN ", T("iv"))), 0,
       u"Page ", "kind 3 param 60005 data  text '' runs 1"},
      {"PAGE in the section's format", P(Field(" PAGE ", T("e"))), kCodeFields, u"",
       "kind 3 param 40005 data  text '' runs 1"},
      {"w:pgNum starts at one", P(T("p") + R("<w:pgNum/>")), 0, u"p",
       "kind 3 param 30001 data  text '' runs 1"},
      {"NUMPAGES", P(Field(" NUMPAGES \\* roman ", T("vii"))), 0, u"",
       "kind 9 param 70000 data  text '' runs 1"},
      {"NUMPAGES is no code field in a header", P(Field(" NUMPAGES ", T("7"))), kCodeFields, u"",
       "kind 9 param 30000 data  text '' runs 1"},
      {"simple PAGE", P(Simple(" PAGE ", T("5"))), 0, u"", "kind 3 param 40005 data  text '' runs 1"},
      {"PAGE inside a code field makes no page field", P(Field(" REF a ", Field(" PAGE ", T("5")))),
       kCodeFields, u"", Record("REF|a||", "")},
      {"two page fields at one position make one",
       P(Field(" PAGE ", T("1")) + Field(" PAGE ", T("1"))), 0, u"",
       "kind 3 param 40005 data  text '' runs 1"},
      {"PAGE and NUMPAGES", P(Field(" PAGE ", T("1")) + T(" of ") + Field(" NUMPAGES ", T("2"))),
       0, u" of ",
       "kind 3 param 40005 data  text '' runs 1; kind 9 param 30000 data  text '' runs 1"},
  };
  for (const HeaderCase& c : cases) {
    const Imported imported = Import(BuildPackage(WithHeader(c.header)), {c.flags, nullptr});
    ASSERT_EQ(imported.code, 0) << c.name;
    EXPECT_EQ(Utf8(imported.SlotText(0, hb::kSlotHeader)), Utf8(c.text)) << c.name;
    EXPECT_EQ(imported.SlotFields(0, hb::kSlotHeader), c.fields) << c.name;
  }
}

TEST(FieldImport, APageFieldTakesTheRunFormatOfItsResult) {
  const std::string bold = R("<w:rPr><w:b/></w:rPr><w:t>3</w:t>");
  const Imported imported =
      Import(BuildPackage(WithHeader(P(T("x") + Field(" PAGE ", bold) + T("y")))));
  ASSERT_EQ(imported.code, 0);
  const CHostSectionSlot& slot = imported.layout.sections.at(0).slots[hb::kSlotHeader];
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(slot.pStory, slot.pStory + slot.storySize, 0), 0);
  ASSERT_EQ(Utf8(r.Text().substr(0, r.View().nChars)), "xy");
  // Without this flag the test would pass even if no run carried a field, because the checks on
  // the field's run sit inside the loop.
  bool found = false;
  for (std::size_t i = 0; i < r.RunCount(); ++i) {
    const HB_CHAR_RUN run = r.Run(i);
    if (run.wFieldId == 0) {
      // wFormat counts from one and CharFormat from zero, hence the minus one. The weights 400 and
      // 700 are normal and bold.
      EXPECT_EQ(r.CharFormat(run.wFormat - 1u).sWeight, 400);
      continue;
    }
    found = true;
    // A page field is a run of no characters between x and y; the result "3" is dropped and just
    // its bold format is kept.
    EXPECT_EQ(run.wLength, 0);
    EXPECT_EQ(r.CharFormat(run.wFormat - 1u).sWeight, 700);
  }
  EXPECT_TRUE(found);
}

TEST(FieldImport, APageFieldAlignsItsFramedParagraph) {
  struct AlignCase {
    const char* xAlign;
    WORD alignment;
  };
  // The mask 0xC000 picks the alignment bits: 0x8000 centre, 0x4000 right, 0 neither. "inside"
  // clears the centring that w:jc asked for, while "left" leaves it at 0x8000, so the two are not
  // interchangeable.
  for (const AlignCase& c : {AlignCase{"center", 0x8000}, AlignCase{"right", 0x4000},
                             AlignCase{"outside", 0x4000}, AlignCase{"inside", 0},
                             AlignCase{"left", 0x8000}}) {
    // The paragraph is centred by w:jc: a left frame keeps that.
    const std::string header =
        P(std::string("<w:pPr><w:framePr w:xAlign=\"") + c.xAlign +
          "\"/><w:jc w:val=\"center\"/></w:pPr>" + Field(" PAGE ", T("1")));
    const Imported imported = Import(BuildPackage(WithHeader(header)));
    ASSERT_EQ(imported.code, 0);
    const CHostSectionSlot& slot = imported.layout.sections.at(0).slots[hb::kSlotHeader];
    CHostBlockReader r;
    ASSERT_EQ(r.TryParse(slot.pStory, slot.pStory + slot.storySize, 0), 0);
    ASSERT_GE(r.ParagraphCount(), 1);
    EXPECT_EQ(r.ParaFormat(r.Paragraph(0).wFormat - 1u).wFlags & 0xC000, c.alignment) << c.xAlign;
  }
}

TEST(FieldImport, AFieldLeftOpenEndsWithItsStory) {
  // The header's code field and page field never end; the footer read after
  // it carries no field of theirs.
  PartMap parts = DocumentParts(
      P(T("x")) + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
                  "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr>");
  // The PAGE field lacks both separator and end, so it makes no page field; the header's one
  // record is the REF, which also covers the first paragraph's end.
  AddStoryPart(parts, "rIdH", true,
               P(Char("begin") + Instr(" REF a ") + Char("separate") + T("open")) +
                   P(Char("begin") + Instr(" PAGE ")));
  AddStoryPart(parts, "rIdF", false, P(T("foot")));
  const Imported imported = Import(BuildPackage(parts), {kCodeFields, nullptr});
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(Utf8(imported.SlotText(0, hb::kSlotHeader)), "open\n");
  EXPECT_EQ(imported.SlotFields(0, hb::kSlotHeader), Record("REF|a||", "open\n"));
  EXPECT_EQ(imported.SlotFields(0, hb::kSlotFooter), "");
  EXPECT_EQ(Utf8(imported.SlotText(0, hb::kSlotFooter)), "foot");
  // In the main story, a field without its end, before the section break.
  const Imported main = Import(
      BuildPackage(DocumentParts(P(T("a") + Char("begin") + Instr(" REF b ") + Char("separate") +
                                   T("c")))),
      {kCodeFields, nullptr});
  ASSERT_EQ(main.code, 0);
  // The open field runs to the end of the story and takes in the closing paragraph unit, hence
  // "c\n" where a closed field would give "c".
  EXPECT_EQ(main.MainFields(), Record("REF|b||", "c\n", 1));
}

}  // namespace
}  // namespace importcontent
