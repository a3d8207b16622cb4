/*
 * Pins the name lookups, integer conversions and small text helpers to exact results. The lookup
 * tests pass sorted tables, records or an index array to the finders and expect the matching row,
 * or -1 for a miss. The sort order must agree with the comparison a finder uses: plain finders go
 * by UTF-16 code unit, no-case finders by ASCII-folded text. The remaining tests cover parsing,
 * formatting and in-place string edits at their limits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "runtime/names.h"
#include "xml/name_tables.h"

namespace {

const char16_t* const kOne[] = {u"pt"};
// Capitals sort before small letters, so Zeta (0x5A) precedes alpha (0x61). The run pt, pta, ptb
// makes the search tell a name from its own extensions.
const char16_t* const kWords[] = {u"Arial", u"Zeta", u"alpha", u"pt", u"pta", u"ptb", u"z"};
constexpr std::int32_t kWordCount = 7;

TEST(FindName, OneEntryTable) {
  EXPECT_EQ(FindName(u"pt", kOne, 1), 0);
  EXPECT_EQ(FindName(u"p", kOne, 1), -1);
  EXPECT_EQ(FindName(u"ptx", kOne, 1), -1);
  EXPECT_EQ(FindName(u"", kOne, 1), -1);
  EXPECT_EQ(FindName(u"pt", kOne, 0), -1);  // no read of an empty table
  // A negative count behaves like an empty table.
  EXPECT_EQ(FindName(u"pt", kOne, -3), -1);
}

TEST(FindName, EveryPositionAndGaps) {
  for (std::int32_t i = 0; i < kWordCount; ++i) {
    EXPECT_EQ(FindName(kWords[i], kWords, kWordCount), i);
    EXPECT_EQ(FindName(std::u16string_view(kWords[i]), kWords, kWordCount), i);
  }
  // The misses fall in different gaps: "A" before row 0, "Arial " after it, "arial" between alpha
  // and pt, "ptc" between ptb and z, "zz" past the end.
  for (const char16_t* miss : {u"A", u"Arial ", u"arial", u"p", u"ptc", u"zz", u"\uffff"})
    EXPECT_EQ(FindName(miss, kWords, kWordCount), -1) << std::u16string(miss).size();
}

TEST(FindName, LengthBoundedKey) {
  const char16_t* text = u"ptx";
  EXPECT_EQ(FindNameN(text, 2, kOne, 1), 0);
  const char16_t* const onlyPta[] = {u"pta"};
  // The two-unit key "pt" is only a prefix of "pta", so running out of key must not count as a
  // match.
  EXPECT_EQ(FindNameN(text, 2, onlyPta, 1), -1);
  EXPECT_EQ(FindNameN(text, 2, kWords, kWordCount), 3);
  EXPECT_EQ(FindNameN(text, 3, kWords, kWordCount), -1);
  EXPECT_EQ(FindNameN(u"ptb!", 3, kWords, kWordCount), 5);
  // A key with an embedded NUL never matches the shorter name.
  const char16_t withNul[] = {u'p', u't', 0, u'a'};
  // All four units are compared; stopping at the NUL would wrongly give row 3.
  EXPECT_EQ(FindNameN(withNul, 4, kWords, kWordCount), -1);
}

TEST(FindName, UnsignedCodeUnitOrder) {
  static const char16_t kSurrogate[] = {0xD800, u'x', 0};
  // The rows ascend as 0x61, 0xE9, 0xD800, 0xFFFF. Compared as signed 16-bit values, the last two
  // would be negative and sort before "a".
  const char16_t* const table[] = {u"a", u"\u00e9", kSurrogate, u"\uffff"};
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(FindName(table[i], table, 4), i);
}

// The finder gets only a base, a stride and a count, so the name has to be the first field. The
// integers make the stride larger than a bare pointer.
struct Rec {
  const char16_t* name;
  std::int32_t value;
  std::int32_t pad;
};

TEST(FindName, Records) {
  const Rec recs[] = {{u"bar", 1, 0}, {u"foo", 2, 0}, {u"foobar", 3, 0}, {u"qux", 4, 0}};
  EXPECT_EQ(FindNameInRecords(u"foo", recs, sizeof(Rec), 4), 1);
  EXPECT_EQ(FindNameInRecords(u"foobar", recs, sizeof(Rec), 4), 2);
  EXPECT_EQ(FindNameInRecords(u"fo", recs, sizeof(Rec), 4), -1);
  EXPECT_EQ(FindNameNInRecords(u"foobarx", 6, recs, sizeof(Rec), 4), 2);
  EXPECT_EQ(FindNameNInRecords(u"quxx", 3, recs, sizeof(Rec), 4), 3);
  EXPECT_EQ(FindNameInRecords(u"foo", recs, sizeof(Rec), 0), -1);
  // The namespace table is such a record table.
  EXPECT_EQ(FindNameInRecords(u"urn:schemas-microsoft-com:vml", NamespaceTable,
                              sizeof(FR_NAMESPACE), kNamespaceCount),
            71);
}

TEST(FindName, Indexed) {
  // Table in its own order; the index array gives the sorted order.
  const char16_t* const table[] = {u"zebra", u"apple", u"mango", u"kiwi"};
  const std::int32_t order[] = {1, 3, 2, 0};
  // The result is the row in the table, not the position in the order array: kiwi is second in
  // sorted order but returns 3.
  EXPECT_EQ(FindNameIndexed(u"apple", table, order, 4), 1);
  EXPECT_EQ(FindNameIndexed(u"zebra", table, order, 4), 0);  // position 3 in the order
  EXPECT_EQ(FindNameIndexed(u"kiwi", table, order, 4), 3);
  EXPECT_EQ(FindNameIndexed(u"pear", table, order, 4), -1);
  const char16_t* const mixed[] = {u"Times", u"arial", u"Courier"};
  const std::int32_t folded[] = {1, 2, 0};  // arial < courier < times
  EXPECT_EQ(FindNameNoCaseIndexed(u"COURIER", mixed, folded, 3), 2);
  EXPECT_EQ(FindNameNoCaseIndexed(u"times", mixed, folded, 3), 0);
  EXPECT_EQ(FindNameNoCaseIndexed(u"Helvetica", mixed, folded, 3), -1);
}

TEST(FindName, NoCase) {
  // Sorted by folded text: by code unit "Times New Roman" would come before "symbol".
  const char16_t* const fonts[] = {u"Arial", u"Courier New", u"symbol", u"Times New Roman"};
  EXPECT_EQ(FindNameNoCase(u"ARIAL", fonts, 4), 0);
  EXPECT_EQ(FindNameNoCase(u"SYMBOL", fonts, 4), 2);
  EXPECT_EQ(FindNameNoCase(u"times new roman", fonts, 4), 3);
  EXPECT_EQ(FindNameNoCase(u"Arial ", fonts, 4), -1);
  EXPECT_EQ(FindNameNoCaseN(u"arialX", 5, fonts, 4), 0);
  // Only ASCII letters fold.
  const char16_t* const accented[] = {u"\u00e9t\u00e9"};
  EXPECT_EQ(FindNameNoCase(u"\u00c9T\u00c9", accented, 1), -1);
}

TEST(ParseDecimalTest, Cases) {
  struct Case {
    const char16_t* text;
    bool saturate;
    std::int32_t expected;
  };
  // Without saturation the low 32 bits are read as signed, so 2147483648 gives INT_MIN and
  // -2147483649 gives 2147483647. A magnitude above 4294967295 gives -1 with either sign; it does
  // not wrap to 0. With saturation the result stops at INT_MAX or INT_MIN.
  const Case cases[] = {
      {u" \t-12abc", false, -12},
      {u"42", false, 42},
      {u"+7", true, 7},
      {u"+", false, 0},
      {u"-", true, 0},
      {u"", false, 0},
      {u"   ", false, 0},
      {u"abc", false, 0},
      {u"2147483647", true, INT_MAX},
      {u"2147483648", true, INT_MAX},
      {u"2147483648", false, INT_MIN},
      {u"4294967295", false, -1},
      {u"4294967295", true, INT_MAX},
      {u"4294967296", false, -1},
      {u"4294967296", true, INT_MAX},
      {u"-4294967296", true, INT_MIN},
      {u"-4294967296", false, -1},
      {u"-2147483648", true, INT_MIN},
      {u"-2147483649", true, INT_MIN},
      {u"-2147483649", false, 2147483647},
      {u"00012", false, 12},
      {u"12 34", false, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text, c.saturate), c.expected)
        << std::u16string(c.text).size() << " saturate=" << c.saturate;
  }
  EXPECT_EQ(ParseDecimal(static_cast<const char16_t*>(nullptr), true), 0);
}

TEST(FormatIntegerTest, Radixes) {
  // The longest result below takes 34 units: a sign, 32 binary digits and the terminator. The
  // returned length leaves out the terminator.
  char16_t buf[kFormatIntegerBufferSize];
  EXPECT_EQ(FormatInteger(255, buf, 16, false), 2u);
  EXPECT_EQ(std::u16string(buf), u"ff");
  FormatInteger(0, buf, 10, false);
  EXPECT_EQ(std::u16string(buf), u"0");
  // The last argument makes the 32 bits signed: 0xFFFFFFFB prints as -5.
  FormatInteger(static_cast<std::uint32_t>(-5), buf, 10, true);
  EXPECT_EQ(std::u16string(buf), u"-5");
  // Worst case: sign and 32 binary digits.
  EXPECT_EQ(FormatInteger(0x80000000u, buf, 2, true), 33u);
  EXPECT_EQ(std::u16string(buf), u"-10000000000000000000000000000000");
  FormatInteger(0xFFFFFFFFu, buf, 36, false);
  EXPECT_EQ(std::u16string(buf), u"1z141z3");
  EXPECT_EQ(FormatInteger(std::int64_t{-9223372036854775807LL - 1}),
            u"-9223372036854775808");
  EXPECT_EQ(FormatInteger(std::int64_t{4095}, 16), u"fff");
}

TEST(TextHelpers, EqualsNoCaseN) {
  EXPECT_TRUE(EqualsNoCaseN(u"Abc", u"aBC", 3));
  EXPECT_FALSE(EqualsNoCaseN(u"ab", u"abc", 3));
  // The limit of 5 exceeds both strings, so the comparison has to end at their shared terminator.
  EXPECT_TRUE(EqualsNoCaseN(u"ab", u"ab", 5));
  EXPECT_TRUE(EqualsNoCaseN(u"abX", u"ABy", 2));
  EXPECT_FALSE(EqualsNoCaseN(u"a[", u"a{", 2));  // differ by 0x20 but not letters
  EXPECT_TRUE(EqualsNoCaseN(u"", u"", 0));
}

TEST(TextHelpers, CaseAndReplace) {
  std::u16string s = u"Mixed \u00e9 Case";
  EXPECT_TRUE(MakeUpperAscii(s));
  EXPECT_EQ(s, u"MIXED \u00e9 CASE");
  // The result tells whether a letter changed, so a second pass returns false.
  EXPECT_FALSE(MakeUpperAscii(s));
  EXPECT_TRUE(MakeLowerAscii(s));
  EXPECT_EQ(s, u"mixed \u00e9 case");
  EXPECT_FALSE(MakeLowerAscii(s));
  std::u16string k = u"a\tb\tc";
  // The round trip restores the text only because it held no commas at the start.
  TabsToCommas(k);
  EXPECT_EQ(k, u"a,b,c");
  CommasToTabs(k);
  EXPECT_EQ(k, u"a\tb\tc");
  ReplaceChar(k, u'\t', u' ');
  EXPECT_EQ(k, u"a b c");
}

TEST(TextHelpers, TrimSpaces) {
  std::u16string a = u"  a b  ";
  EXPECT_EQ(TrimSpaces(a), 3u);
  EXPECT_EQ(a, u"a b");
  std::u16string b = u"   ";
  EXPECT_EQ(TrimSpaces(b), 0u);
  EXPECT_EQ(b, u"");
  std::u16string c = u"\t x \t";
  EXPECT_EQ(TrimSpaces(c), 5u);  // tabs stay
  std::u16string d;
  EXPECT_EQ(TrimSpaces(d), 0u);
}

TEST(TextHelpers, CanonicalContentType) {
  const struct {
    const char16_t* alias;
    const char16_t* canonical;
  } rows[] = {{u"image/.png", u"image/png"},    {u"image/bmp", u"image/x-bmp"},
              {u"image/x-ms-bmp", u"image/x-bmp"}, {u"image/pct", u"image/pict"},
              {u"image/tif", u"image/tiff"},    {u"image/wmf", u"image/x-wmf"}};
  for (const auto& r : rows) {
    const std::int32_t a = FindName(r.alias, ContentTypeTable, kContentTypeCount);
    const std::int32_t c = FindName(r.canonical, ContentTypeTable, kContentTypeCount);
    // Both rows must be found first: two misses would pass the next check, since -1 maps to -1.
    ASSERT_GE(a, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(CanonicalContentType(a), c);
    // A canonical row maps to itself, so applying the mapping twice is harmless.
    EXPECT_EQ(CanonicalContentType(c), c);
  }
  EXPECT_EQ(CanonicalContentType(ct_idx::kImageJpeg), ct_idx::kImageJpeg);
  EXPECT_EQ(CanonicalContentType(-1), -1);
}

}  // namespace
