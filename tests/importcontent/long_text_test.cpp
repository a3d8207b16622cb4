// Text longer than the importer's conversion buffer: every character arrives
// once and in order, with pairs of surrogates kept together and line feeds
// dropped wherever they fall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"

namespace importcontent {
namespace {

TEST(LongText, TextAcrossBufferPiecesArrivesWhole) {
  struct Case {
    const char* name;
    std::size_t before;  // ASCII letters ahead of the special character
    std::string special;
    std::u16string specialUnits;  // what it becomes in the story
    bool caps;
  };
  const std::vector<Case> cases = {
      {"pair at the end of a piece", 255, "\xF0\x9F\x98\x80", u"\U0001F600", false},
      {"pair at the start of a piece", 256, "\xF0\x9F\x98\x80", u"\U0001F600", false},
      {"line feed at a piece end", 255, "\n", u"", false},
      {"caps over pieces", 300, "\xC3\xA9", u"\u00C9", true},
      {"several pieces", 1000, "\xE2\x82\xAC", u"\u20AC", false},
  };
  for (const Case& c : cases) {
    std::string text;
    std::u16string expected;
    for (std::size_t i = 0; i < c.before; ++i) {
      const char letter = static_cast<char>('a' + i % 26);
      text.push_back(letter);
      expected.push_back(static_cast<char16_t>(c.caps ? letter - 'a' + 'A' : letter));
    }
    text += c.special;
    expected += c.specialUnits;
    for (std::size_t i = 0; i < 700; ++i) {
      text.push_back('z');
      expected.push_back(c.caps ? u'Z' : u'z');
    }
    expected.push_back(u'\n');  // the paragraph's end
    const std::string rPr = c.caps ? "<w:rPr><w:caps/></w:rPr>" : "";
    const Imported imported =
        ImportBody("<w:p><w:r>" + rPr + "<w:t>" + text + "</w:t></w:r></w:p>");
    ASSERT_EQ(imported.code, 0) << c.name;
    EXPECT_EQ(imported.StoryText(), expected) << c.name;
  }
}

}  // namespace
}  // namespace importcontent
