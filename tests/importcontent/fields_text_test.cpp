// Field instructions and results as they reach the story text while fields
// are read in their least form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"

namespace importcontent {
namespace {

// Nothing is escaped by these helpers, so the text passed in must already be valid XML.
std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string Char(const char* type) {
  return R(std::string("<w:fldChar w:fldCharType=\"") + type + "\"/>");
}
std::string Instr(const char* text) { return R(std::string("<w:instrText>") + text + "</w:instrText>"); }
std::string T(const char* text) { return R(std::string("<w:t>") + text + "</w:t>"); }

TEST(FieldText, InstructionTextByFieldPhase) {
  struct FieldCase {
    const char* name;
    std::string paragraph;
    std::u16string story;
  };
  // In the nested case "A ", "B" and "C" each stand before their own field's separator and are
  // dropped. The inner result "i" is kept although the outer field has not reached its separator,
  // and "o" follows it, giving "io" and the paragraph's "\n".
  const std::vector<FieldCase> cases = {
      {"instruction of an open field left out",
       P(Char("begin") + Instr("PAGE") + Char("separate") + T("3") + Char("end")), u"3\n"},
      {"instruction text outside a field is text", P(T("a") + Instr("b")), u"ab\n"},
      {"instruction text after the separator is text",
       P(Char("begin") + Instr("X") + Char("separate") + Instr("r") + Char("end")), u"r\n"},
      {"nested fields",
       P(Char("begin") + Instr("A ") + Char("begin") + Instr("B") + Char("separate") + T("i") +
         Char("end") + Instr("C") + Char("separate") + T("o") + Char("end")),
       u"io\n"},
      {"field without separator shows nothing",
       P(T("x") + Char("begin") + Instr("DATE") + Char("end") + T("y")), u"xy\n"},
  };
  // ASSERT_EQ leaves the whole test when an import fails, so later cases do not run, while a wrong
  // text is reported by EXPECT_EQ and the loop goes on.
  for (const FieldCase& c : cases) {
    const Imported imported = ImportBody(c.paragraph);
    ASSERT_EQ(imported.code, 0) << c.name;
    EXPECT_EQ(Utf8(imported.StoryText()), Utf8(c.story)) << c.name;
  }
}

}  // namespace
}  // namespace importcontent
