// Charsets and code pages: the platform's translation tables, the code-page
// masks of characters, and the charset names and lookups of the font code.
#include <gtest/gtest.h>

#include <string>

#include "docparts/charsets.h"
#include "platform/charset_info.h"
#include "platform/text.h"

namespace {

// Pins the lookup tables that font selection rests on by comparing them with literal expected
// values. The tests first take the platform's answers (charset to code page and back, locale to
// code page, character to code-page mask), then the font code's own name, row and range lookups.
// Both groups use the same mask bits, so 0x4 stands for code page 1251 in either. The tests share
// no state and can run in any order. Failing lookups are checked as closely as successful ones,
// including what they leave in the caller's variables.
TEST(CharsetTranslation, BothWaysForTheSixteenCharsetsAndNotMacintosh) {
  struct Row {
    BYTE charset;
    UINT codePage;
    DWORD csb0;
  } rows[] = {{0, 1252, 0x1},     {238, 1250, 0x2},     {204, 1251, 0x4},      {161, 1253, 0x8},
              {162, 1254, 0x10},  {177, 1255, 0x20},    {178, 1256, 0x40},     {186, 1257, 0x80},
              {163, 1258, 0x100}, {222, 874, 0x10000},  {128, 932, 0x20000},   {134, 936, 0x40000},
              {129, 949, 0x80000}, {136, 950, 0x100000}, {130, 1361, 0x200000}, {2, 42, 0x80000000u}};
  for (const Row& r : rows) {
    // Fresh zeroed structures for each row, so a value left from the row before cannot satisfy a
    // check.
    CHARSETINFO a{}, b{};
    ASSERT_TRUE(plat::TranslateCharsetInfo(r.charset, &a, TCI_SRCCHARSET)) << +r.charset;
    EXPECT_EQ(a.ciACP, r.codePage);
    EXPECT_EQ(a.fs.fsCsb[0], r.csb0);
    ASSERT_TRUE(plat::TranslateCharsetInfo(r.codePage, &b, TCI_SRCCODEPAGE)) << r.codePage;
    EXPECT_EQ(b.ciCharset, r.charset);
  }
  CHARSETINFO info{};
  // A marker value: the five refused calls below must leave the structure untouched, which the
  // check for 7 after them proves.
  info.ciACP = 7;
  // The Macintosh charset and code page are not translated: the font
  // selection takes its own road for them.
  EXPECT_FALSE(plat::TranslateCharsetInfo(77, &info, TCI_SRCCHARSET));
  EXPECT_FALSE(plat::TranslateCharsetInfo(10000, &info, TCI_SRCCODEPAGE));
  EXPECT_FALSE(plat::TranslateCharsetInfo(1, &info, TCI_SRCCHARSET));
  EXPECT_FALSE(plat::TranslateCharsetInfo(255, &info, TCI_SRCCHARSET));
  // Charset 0 translates in the table above, so the null pointer alone makes this call fail.
  EXPECT_FALSE(plat::TranslateCharsetInfo(0, nullptr, TCI_SRCCHARSET));
  EXPECT_EQ(info.ciACP, 7u);
  // A signature gives its first code page in row order.
  ASSERT_TRUE(plat::TranslateCharsetInfo(0x20004, &info, TCI_SRCFONTSIG));
  // 0x20004 holds the bits of 1251 (0x4) and 932 (0x20000); the 1251 row comes first, hence 204
  // and not 128.
  EXPECT_EQ(info.ciCharset, 204u);
}

TEST(LocaleCodePage, PrimaryLanguageGivesItsAnsiCodePage) {
  struct Case {
    LCID lcid;
    const char* text;  // nullptr: no answer
  } cases[] = {{0x0409, "1252"}, {0x040D, "1255"}, {0x0401, "1256"}, {0x3801, "1256"},
               {0x0420, "1256"}, {0x043D, "1255"}, {0x0480, "1256"}, {0x048C, "1256"},
               {0x0492, "1256"}, {0x0459, "1256"}, {0x0419, "1251"}, {0x0411, "932"},
               {0x0804, "936"},  {0x041E, "874"},  {0x0439, nullptr}, {0x0000, nullptr},
               {0x0400, nullptr}, {0xFFFF, nullptr}, {0x042B, nullptr}};
  // The low ten bits of the identifier decide: 0x3801 and 0x0401 both reduce to 0x01 and give
  // 1256, while 0x0400 reduces to 0 and gives no answer.
  for (const Case& c : cases) {
    char buffer[16] = {};
    const int n = plat::GetLocaleInfoA(c.lcid, LOCALE_IDEFAULTANSICODEPAGE, buffer, sizeof buffer);
    if (c.text == nullptr) {
      EXPECT_EQ(n, 0) << std::hex << c.lcid;
    } else {
      EXPECT_EQ(std::string(buffer), c.text) << std::hex << c.lcid;
      // The count includes the terminating null, so "1252" returns 5. A null buffer of size 0 asks
      // for that same count.
      EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()) + 1);
      EXPECT_EQ(plat::GetLocaleInfoA(c.lcid, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), n);
    }
  }
  char tiny[2];
  // Two bytes cannot hold "1252" and its terminator, so the result is 0 and not a shortened text.
  EXPECT_EQ(plat::GetLocaleInfoA(0x0409, LOCALE_IDEFAULTANSICODEPAGE, tiny, 2), 0);
  EXPECT_EQ(plat::GetLocaleInfoA(0x0409, 0x2, tiny, 2), 0);
  EXPECT_EQ(plat::GetUserDefaultLCID(), 0x0409u);
}

TEST(CodePageMaskTable, HoldsTheExamplesAndWhatThePlatformsCodePagesGive) {
  // The index is not checked here, so pass only characters inside the masked ranges; others give
  // -1.
  const auto at = [](char16_t c) { return plat::CodePageMaskTable[plat::CodePageMaskIndex(c)]; };
  EXPECT_EQ(at(0x00E9), 0x1D3u);   // 1252, 1250, 1254, 1256, 1257, 1258
  EXPECT_EQ(at(0x0401), 0x20004u); // 1251, 932
  EXPECT_EQ(at(0x05D0), 0x20u);
  EXPECT_EQ(at(0x0627), 0x40u);
  EXPECT_EQ(at(0x0E01), 0x10000u);
  EXPECT_EQ(at(0x20AC), 0x101FFu);
  EXPECT_EQ(plat::CodePageMaskIndex(0x009F), -1);
  EXPECT_EQ(plat::CodePageMaskIndex(0x0700), -1);
  EXPECT_EQ(plat::CodePageMaskIndex(0x00A0), 0);
  EXPECT_EQ(plat::CodePageMaskIndex(0x20CF), 1967);
  EXPECT_EQ(plat::CodePageMaskIndex(0x20D0), -1);
  // The constant is what the generator computes from the code pages here.
  int index = 0;
  // The index runs on from one range to the next, because the table stores the ranges back to
  // back.
  for (const plat::MaskedRange& range : plat::kMaskedRanges) {
    for (std::uint32_t c = range.first; c <= range.last; ++c, ++index) {
      std::uint32_t mask = 0;
      for (std::size_t k = 0; k < plat::kMaskedCodePages.size(); ++k) {
        if (plat::CodePageHolds(plat::kMaskedCodePages[k], static_cast<char16_t>(c))) {
          // The first nine code pages take bits 0 to 8. The tenth (k = 9) takes bit 16, leaving
          // bits 9 to 15 clear as in the charset masks.
          mask |= k < 9 ? (1u << k) : (1u << (k + 7));
        }
      }
      ASSERT_EQ(plat::CodePageMaskTable[static_cast<std::size_t>(index)], mask)
          << "U+" << std::hex << c << ": regenerate platform/codepage_masks.inc";
    }
  }
  EXPECT_EQ(index, 1968);
}

TEST(CharsetNames, QuickRegisteredAndAliasForms) {
  struct Case {
    const char16_t* name;
    int charset;  // -1: no result
  } cases[] = {
      {u"WINDOWS-1250", 238},   {u"Windows_1250", -1},     {u"windows1250", -1},
      {u"ISO_8859-9", 162},     {u"KS_C_5601-1987", 129},  {u"ks-c-5601-1987", 129},
      {u"x-mac-greek", 85},     {u"iso-8859-1", -1},       {u"windows-1252", -1},
      {u"utf-8", -1},           {u"x-mac-japanese", 78},   {u"Shift_JIS", 128},
      {u"shiftjis", 128},       {u"big5", 136},            {u"GB2312", 134},
      {u"gbk", 134},            {u"ibm850", 255},          {u"johab", 130},
      {u"ks c-5601-1992", 130}, {u"windows-874", 222},     {u"macintosh", 77},
      {u"koi8-r", -1},          {u"us-ascii", -1},         {u"iso-2022-jp", -1},
      {u"", -1},                {u"windows-1254", 162},    {u"cp037", -1},
  };
  for (const Case& c : cases) {
    // No row expects 99, so it shows that a failed lookup leaves the output alone. Failure must
    // stay distinct from charset 0, which is a valid charset.
    BYTE charset = 99;
    const bool found = CharsetNameToCharset(c.name, charset);
    EXPECT_EQ(found, c.charset >= 0) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_EQ(charset, c.charset >= 0 ? c.charset : 99);
  }
}

TEST(CharsetLookups, RowsMasksCodePagesAndRightToLeftRanges) {
  // Code page 42 has no mask in this direction, although charset 2 still leads to 42 below.
  EXPECT_EQ(CodePageToCharsetMask(42), 0u);
  EXPECT_EQ(CodePageToCharsetMask(0), 0u);
  EXPECT_EQ(CodePageToCharsetMask(-5), 0u);
  EXPECT_EQ(CodePageToCharsetMask(1251), 0x4u);
  EXPECT_EQ(CodePageToCharsetMask(10000), 0x20000000u);
  EXPECT_EQ(FindCharsetRowByMask(0x80000000u), 16);
  // With the bits of both 1250 and 932 set, the lowest row wins.
  EXPECT_EQ(FindCharsetRowByMask(0x20002), 1);
  EXPECT_EQ(FindCharsetRowByMask(0), -1);
  EXPECT_EQ(FindCharsetRowByMask(0x40000000), -1);
  EXPECT_EQ(CharsetToCodePage(2), 42);
  EXPECT_EQ(CharsetToCodePage(1), 0);
  EXPECT_EQ(CharsetToCodePage(77), 10000);
  EXPECT_EQ(CharsetToCodePage(204), 1251);
  EXPECT_EQ(CharsetToCodePage(255), 0);
  // Every code page of rows 0-15 converts here.
  EXPECT_EQ(GetInstalledCharsetMask(), 0x203F01FFu);
  EXPECT_EQ(CharsetForUnicodeRange(0x05D0), 177);
  EXPECT_EQ(CharsetForUnicodeRange(0x0627), 178);
  EXPECT_EQ(CharsetForUnicodeRange(0xFEFE), 178);
  EXPECT_EQ(CharsetForUnicodeRange(0x0780), 0);
  // The range ends one short of U+FEFF; 0 is the answer for any character outside the
  // right-to-left ranges.
  EXPECT_EQ(CharsetForUnicodeRange(0xFEFF), 0);
  EXPECT_EQ(CharsetForUnicodeRange(0x0041), 0);
  EXPECT_EQ(CharsetForUnicodeRange(0xFB1D), 177);
  EXPECT_EQ(CharsetForUnicodeRange(0xFDE0), 0);
}

}  // namespace
