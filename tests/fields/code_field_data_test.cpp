// The items of a code field's data built from its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fields/code_field_data.h"
#include "platform/text.h"

namespace {

// The data as its items joined by '|' (every NUL shown as '|').
std::string Shown(const std::u16string& data) {
  std::u16string s = data;
  for (char16_t& c : s)
    if (c == 0) c = u'|';
  return plat::Utf16ToUtf8(s);
}

// Builds the data in order: the field name item, the argument items, then a closing NUL. An item
// ends with its own NUL, so the expected strings end in "||". Type 1 has an empty name, which
// shows as a leading "|".
std::string Items(std::int32_t type, std::u16string_view arguments) {
  std::u16string buffer;
  AppendFieldNameItem(type, buffer);
  AppendArgumentItems(arguments, buffer);
  buffer.push_back(0);
  return Shown(buffer);
}

TEST(CodeFieldData, ItemsOfArguments) {
  struct Case {
    std::int32_t type;
    std::u16string arguments;
    std::string items;
  };
  // A formatting switch without an argument vanishes, and an open quote is closed: "open gains its
  // second quote mark. In \abc two letters form the switch and the rest becomes its argument,
  // giving \ab c. Control characters such as 0x01 are dropped, while a tab inside a word stays.
  const std::vector<Case> cases = {
      {3, u" \"Chapter 1\" \\h ", "REF|\"Chapter 1\"|\\h||"},
      {3, u" \\* mergeformat ", "REF|\\* MERGEFORMAT||"},
      {3, u" \\* ", "REF||"},
      {12, u" \\# \"0.00\" \\* Arabic ", "SEQ|\\# \"0.00\"|\\* Arabic||"},
      {12, u" \\s 10 12 ", "SEQ|\\s 10 12||"},
      {3, u" C:\\\\path ", "REF|C:\\\\path||"},
      {3, u" \\hx ", "REF|\\hx||"},
      {1, u"MyBookmark", "|MyBookmark||"},
      {37, u"_Toc1 \\h", "PAGEREF|_Toc1|\\h||"},
      {3, u"\"\"", "REF|\"\"||"},
      {3, u"\"open", "REF|\"open\"||"},
      {3, u"\\@ \\* \\# ", "REF||"},
      {3, u"\\@ \"d MMMM\" \\*", "REF|\\@ \"d MMMM\"||"},
      {3, u"\\! x", "REF|\\! x||"},
      {3, u"\\!", "REF|\\!||"},
      {3, u"a\\b", "REF|a|\\b||"},
      {3, u"\\1x", "REF|\\1x||"},
      {3, u"\\h \\1x", "REF|\\h 1x||"},
      {3, u"\\h \\\"q", "REF|\\h \\\"q||"},
      {3, u"word\\", "REF|word||"},
      {3, u"\\", "REF||"},
      {3, u"x\ty\x01z", "REF|x\tyz||"},
      {3, u"\"a\x02\tb\"", "REF|\"a\tb\"||"},
      {13, u"\\o \"1-3\" \\h \\z \\u", "TOC|\\o \"1-3\"|\\h|\\z|\\u||"},
      {3, u"\\* roman \\* bogus", "REF|\\* roman|\\* bogus||"},
      {3, u"\\abc", "REF|\\ab c||"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Items(c.type, c.arguments), c.items) << plat::Utf16ToUtf8(c.arguments);
  }
}

TEST(CodeFieldData, LongArguments) {
  // One long word, and many switches each with a quoted argument.
  std::u16string word(1u << 20, u'w');
  std::u16string buffer;
  AppendArgumentItems(word, buffer);
  // The word stays a single item: its 1048576 characters plus one NUL.
  EXPECT_EQ(buffer.size(), word.size() + 1);
  std::u16string many;
  for (int i = 0; i < 20000; ++i) many += u" \\s \"q\"";
  // The append functions add to what the buffer holds, so it is emptied before the second
  // measurement.
  buffer.clear();
  AppendArgumentItems(many, buffer);
  // Each repeat gives \s "q", which is six characters, plus its NUL; the space before the switch
  // is not kept.
  EXPECT_EQ(buffer.size(), 20000u * 7);
}

}  // namespace
