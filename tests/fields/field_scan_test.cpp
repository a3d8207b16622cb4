// Instruction scanners, the general-format switch and its keyword tables,
// numbering formats and the text helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fields/field_scan.h"
#include "platform/text.h"

namespace {

std::string U8(std::u16string_view s) { return plat::Utf16ToUtf8(s); }

// Compares by code unit, so capitals come before small letters and accented letters after both.
// The comparison is strict, so a keyword listed twice fails too. A table with fewer than two rows
// passes without a check.
template <class Record>
void ExpectSorted(const Record* table, std::int32_t count) {
  for (std::int32_t i = 1; i < count; ++i) {
    EXPECT_LT(std::u16string_view(table[i - 1].keyword), std::u16string_view(table[i].keyword))
        << U8(table[i].keyword);
  }
}

TEST(FieldScan, KeywordTablesAreSortedAndPointInsideTheMainTable) {
  ExpectSorted(fld::FormatSwitchTable, fld::kFormatKeywordCount);
  ExpectSorted(fld::FormatSwitchAliasTable, fld::kFormatAliasCount);
  ExpectSorted(fld::LocalizedFormatSwitchTable, fld::kLocalizedKeywordCount);
  for (const auto& row : fld::FormatSwitchAliasTable) {
    // Each alias row leads to a row of the main table by index, so an index at or past its count
    // would read beyond the end.
    EXPECT_LT(row.index, fld::kFormatKeywordCount);
  }
  for (const auto& row : fld::LocalizedFormatSwitchTable) {
    EXPECT_LT(row.index, fld::kFormatKeywordCount);
    std::u16string upper = row.keyword;
    // Only ASCII letters are raised, so the check catches a row holding a small a to z but says
    // nothing about the case of an accented letter.
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    EXPECT_EQ(upper, row.keyword);
  }
}

TEST(FieldScan, FindFormatKeyword) {
  struct Case {
    std::u16string keyword;
    // -1 when the keyword is unknown; the keyword is then left as it was.
    std::int32_t index;
    std::u16string rewritten;
  };
  const std::vector<Case> cases = {
      {u"roman", 53, u"roman"},          {u"Roman", 42, u"Roman"},
      {u"ROMAN", 42, u"Roman"},          {u"r\u00F6misch", 53, u"roman"},
      {u"R\u00D6MISCH", 42, u"Roman"},   {u"arabe", 4, u"Arabic"},
      {u"ARABIC", 4, u"Arabic"},         {u"arabic", 4, u"Arabic"},
      {u"MIN\u00DAS", 38, u"Lower"},     {u"min\u00FAs", -1, u"min\u00FAs"},
      {u"alphabetic", 52, u"alphabetic"}, {u"Alphabetic", 1, u"ALPHABETIC"},
      {u"aLPHABETIC", 52, u"alphabetic"}, {u"alphabetisch", 52, u"alphabetic"},
      {u"ALPHABETISCH", 1, u"ALPHABETIC"}, {u"mergeformat", 39, u"MERGEFORMAT"},
      {u"hex", 33, u"Hex"},              {u"rOMAN", 53, u"roman"},
      {u"kleinbuchstaben", 38, u"Lower"}, {u"Bogus", -1, u"Bogus"},
      {u"", -1, u""},                    {u"gro\u00DFschrift", 47, u"Upper"},
  };
  for (const Case& c : cases) {
    // A copy, because the lookup rewrites its argument to the main table's spelling: "arabe" comes
    // back as "Arabic".
    std::u16string keyword = c.keyword;
    EXPECT_EQ(FindFormatKeyword(keyword), c.index) << U8(c.keyword);
    EXPECT_EQ(U8(keyword), U8(c.rewritten)) << U8(c.keyword);
  }
}

TEST(FieldScan, ParseFormatSwitch) {
  struct Case {
    std::u16string arguments;
    std::int32_t fallback;
    std::int32_t code;
  };
  // MERGEFORMAT and Upper are passed over and the search goes on, but an unknown keyword or a
  // leading \h ends it with the fallback. Text inside quotes is no switch: in "A \* roman"
  // followed by \* Hex, Hex counts. The last case has fallback 4 so that its 0 can only come from
  // arabic.
  const std::vector<Case> cases = {
      {u"\\* roman \\* MERGEFORMAT", 0, 2},
      {u"\\* MERGEFORMAT \\* ROMAN", 0, 1},
      {u"\\* r\u00F6misch", 0, 2},
      {u"\\* alphabetisch", 0, 4},
      {u"\\* ALPHABETISCH", 0, 3},
      {u"\\* Alphabetic", 0, 3},
      {u"\\* alphabetic", 0, 4},
      {u"\\* kleinbuchstaben", 7, 7},
      {u"\\* Bogus \\* roman", 7, 7},
      {u"\\h \\* roman", 7, 7},
      {u"MyBookmark \\* ROMAN", 0, 1},
      {u"\"A \\* roman\" \\* Hex", 0, 8},
      {u"\"unclosed \\* roman", 9, 9},
      {u"\\* \"roman\"", 0, 2},
      {u"\\*", 5, 5},
      {u"", 5, 5},
      {u"   ", 5, 5},
      {u"\\* CardText", 0, 6},
      {u"\\*roman", 0, 2},
      {u"\\#\"0\" \\* Upper \\* arabic", 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFormatSwitch(c.arguments, c.fallback), c.code) << U8(c.arguments);
  }
}

TEST(FieldScan, HostNumberFormats) {
  EXPECT_EQ(MapNumberFormatToHost(0), 3);
  EXPECT_EQ(MapNumberFormatToHost(1), 6);
  EXPECT_EQ(MapNumberFormatToHost(2), 7);
  EXPECT_EQ(MapNumberFormatToHost(3), 5);
  EXPECT_EQ(MapNumberFormatToHost(4), 4);
  EXPECT_EQ(MapNumberFormatToHost(23), 2);
  EXPECT_EQ(MapNumberFormatToHost(255), 3);
  // Code 8, which ParseFormatSwitch gives for Hex, falls to the same 3 as code 0.
  EXPECT_EQ(MapNumberFormatToHost(8), 3);
  // Page-number formats of a section, by their position among the 63 names.
  EXPECT_EQ(PageNumberFormatCode(61), 1);   // upperRoman
  EXPECT_EQ(PageNumberFormatCode(47), 2);   // lowerRoman
  EXPECT_EQ(PageNumberFormatCode(60), 3);   // upperLetter
  EXPECT_EQ(PageNumberFormatCode(46), 4);   // lowerLetter
  EXPECT_EQ(PageNumberFormatCode(13), 0);   // decimal
  // Positions before the first name and past the last (62) give 0, the same as decimal, so the
  // result alone does not tell them apart.
  EXPECT_EQ(PageNumberFormatCode(-1), 0);
  EXPECT_EQ(PageNumberFormatCode(63), 0);
}

TEST(FieldScan, SwitchesAndArguments) {
  struct Case {
    std::u16string text;
    bool argument;  // NextFieldArgument, else NextFieldSwitch
    // Units stored in the output, not units consumed. " 'Wing dings'" yields 10 units but moves
    // the position to 13: one blank, two quotes and the 10 units.
    std::size_t length;
    std::u16string out;
    std::size_t position;  // after the call
  };
  // The two scanners leave each other's text alone: at "\s" the argument scanner returns 0 without
  // moving, and so does the switch scanner at "x\s". A lone backslash still moves the position by
  // one although no name follows. Inside a word a backslash is ordinary text.
  const std::vector<Case> cases = {
      {u" 'Wing dings' \\s 10", true, 10, u"Wing dings", 13},
      {u"\\s", true, 0, u"", 0},
      {u"  \"quoted", true, 6, u"quoted", 9},
      {u"word\\x y", true, 6, u"word\\x", 6},
      {u"", true, 0, u"", 0},
      {u" \\s 10", false, 1, u"s", 3},
      {u"\\*roman", false, 1, u"*", 2},
      {u"\\fName\"x", false, 5, u"fName", 6},
      {u"\\ x", false, 0, u"", 1},
      {u"\\", false, 0, u"", 1},
      {u"x\\s", false, 0, u"", 0},
  };
  for (const Case& c : cases) {
    std::size_t position = 0;
    // Filled beforehand to show that the output is cleared even when nothing is found.
    std::u16string out = u"stale";
    const std::size_t n = c.argument ? NextFieldArgument(c.text, position, out)
                                     : NextFieldSwitch(c.text, position, out);
    EXPECT_EQ(n, c.length) << U8(c.text);
    EXPECT_EQ(U8(out), U8(c.out)) << U8(c.text);
    EXPECT_EQ(position, c.position) << U8(c.text);
  }
}

TEST(FieldScan, DoubleBackslashesGrowsTheText) {
  std::u16string text = u"C:\\a\\\\b\\";
  DoubleBackslashes(text);
  // Pairs that are already doubled are doubled again: the 8 units hold 4 backslashes and become
  // 12. A second call on the same text would therefore change it once more.
  EXPECT_EQ(text, u"C:\\\\a\\\\\\\\b\\\\");
  std::u16string none = u"abc";
  DoubleBackslashes(none);
  EXPECT_EQ(none, u"abc");
}

TEST(FieldScan, DecodeText) {
  std::u16string out;
  const char euro[] = "\x80";
  EXPECT_TRUE(DecodeText(out, euro, 1, 1252));
  EXPECT_EQ(out, u"\u20AC");
  // Code page 42 decodes byte 0x80 as Windows-1252 does.
  EXPECT_TRUE(DecodeText(out, euro, 1, 42));
  EXPECT_EQ(out, u"\u20AC");
  // A length of -1 means that the text ends at its NUL.
  EXPECT_TRUE(DecodeText(out, "abc", -1, 1252));
  EXPECT_EQ(out, u"abc");
  // With no bytes to decode the unknown code page does not matter; with one byte, as in the 12345
  // case below, it is a failure.
  EXPECT_TRUE(DecodeText(out, "", 0, 99999));
  EXPECT_EQ(out, u"");
  const char16_t wide[] = u"hi";
  // Code page 1200 is UTF-16, and the length still counts bytes: 4 bytes give 2 units.
  EXPECT_TRUE(DecodeText(out, wide, 4, 1200));
  EXPECT_EQ(out, u"hi");
  EXPECT_TRUE(DecodeText(out, wide, -1, 1200));
  EXPECT_EQ(out, u"hi");
  const char yen[] = "\x5C\xB1";  // a backslash and a half-width katakana letter
  EXPECT_TRUE(DecodeText(out, yen, 2, 932));
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], u'\uFF71');
  const char cyrillic[] = "\xC0";
  EXPECT_TRUE(DecodeText(out, cyrillic, 1, 1251));
  EXPECT_EQ(out, u"\u0410");
  out = u"stale";
  EXPECT_FALSE(DecodeText(out, "a", 1, 12345));
  // A failure empties the output, so a caller never goes on with the previous text.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(DecodeText(out, nullptr, -1, 1252));
  EXPECT_FALSE(DecodeText(out, nullptr, 3, 1252));
}

}  // namespace
