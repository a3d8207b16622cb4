/*
 * Checks conversion between UTF-16 and UTF-8 and between UTF-16 and the Windows code pages. Two
 * layers are covered: MultiByteToWide and WideToMultiByte work on strings and return success,
 * while MultiByteToWideChar and WideCharToMultiByte fill caller buffers and return a count, with 0
 * for failure. Broken input turns into U+FFFD or a default character unless the caller asks for an
 * error.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  // One character for each UTF-8 length from one to four bytes; the last but one takes two UTF-16
  // units.
  const std::u16string s = u"A\u00e9\u20ac\U0001F600z";
  const std::string utf8 = plat::Utf16ToUtf8(s);
  EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(plat::Utf8ToUtf16(utf8), s);
}

TEST(Utf8, InvalidSequencesBecomeReplacement) {
  // A sequence cut short gives one U+FFFD for the bytes that were valid so far, and the byte that
  // broke it is read again, so z survives. Bytes that can never begin or continue a valid sequence
  // give one U+FFFD each, as in the overlong and surrogate rows.
  struct Case {
    const char* name;
    std::string in;
    std::u16string out;
  } cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at end", "a\xE2\x82", u"a\uFFFD"},
      {"truncated before ASCII", "\xF0\x9F\x98z", u"\uFFFDz"},
      {"F5 lead", "\xF5", u"\uFFFD"},
      {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::Utf8ToUtf16(c.in), c.out) << c.name;
}

TEST(Utf8, LoneSurrogatesBecomeReplacement) {
  // Built from a number because a string literal may not name a lone surrogate.
  const std::u16string hi(1, char16_t(0xD800));
  const std::u16string lo(1, char16_t(0xDC00));
  // The literal is split so that b is not taken as another hex digit of the escape.
  EXPECT_EQ(plat::Utf16ToUtf8(u"a" + hi + u"b"), "a\xEF\xBF\xBD" "b");
  // In the wrong order the two halves form no pair and are replaced one by one.
  EXPECT_EQ(plat::Utf16ToUtf8(lo + hi), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(plat::Utf16ToUtf8(hi), "\xEF\xBF\xBD");
}

TEST(Cp1252, TableAndUnassignedBytes) {
  EXPECT_EQ(plat::Cp1252ToUnicode[0x80], u'\u20AC');
  EXPECT_EQ(plat::Cp1252ToUnicode[0x9F], u'\u0178');
  EXPECT_EQ(plat::Cp1252ToUnicode[0x41], u'A');
  EXPECT_EQ(plat::Cp1252ToUnicode[0xE9], u'\u00E9');
  // Unassigned bytes map to the code point of the same value, so 0x81 gives U+0081.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(plat::Cp1252ToUnicode[b], b);
}

TEST(CodePages, AcpAndValidity) {
  EXPECT_EQ(plat::GetACP(), 1252u);
  for (UINT cp : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u,
                  1256u, 1257u, 1258u, 1361u, 10000u, 65001u})
    EXPECT_TRUE(plat::IsValidCodePage(cp)) << cp;
  for (UINT cp : {0u, 1u, 42u, 437u, 1200u, 12345u}) EXPECT_FALSE(plat::IsValidCodePage(cp)) << cp;
}

TEST(CodePages, MultiByteToWideCharSizesAndBuffers) {
  // Six characters and the NUL make the 7 expected below. The space also ends the \xE9 escape.
  const char text[] = "caf\xE9 \x80";
  // Size query, then the conversion; -1 includes the terminating NUL.
  EXPECT_EQ(plat::MultiByteToWideChar(1252, 0, text, -1, nullptr, 0), 7);
  char16_t out[8] = {};
  ASSERT_EQ(plat::MultiByteToWideChar(CP_ACP, 0, text, -1, out, 8), 7);
  EXPECT_EQ(std::u16string(out), u"caf\u00e9 \u20ac");
  // Too small a buffer fails; zero length and bad arguments fail.
  EXPECT_EQ(plat::MultiByteToWideChar(1252, 0, text, -1, out, 3), 0);
  EXPECT_EQ(plat::MultiByteToWideChar(1252, 0, text, 0, out, 8), 0);
  EXPECT_EQ(plat::MultiByteToWideChar(1252, 0, nullptr, 3, out, 8), 0);
  EXPECT_EQ(plat::MultiByteToWideChar(12345, 0, text, 3, out, 8), 0);
}

TEST(CodePages, IconvCodePagesBothWays) {
  struct Case {
    UINT cp;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {1250, "\x8A\xE8", u"\u0160\u010D"},
      {1251, "\xCF\xF0\xE8", u"\u041F\u0440\u0438"},
      {1253, "\xC1", u"\u0391"},
      {874, "\xA1", u"\u0E01"},
      {932, "\x82\xA0", u"\u3042"},
      {936, "\xC4\xE3", u"\u4F60"},
      {949, "\xB0\xA1", u"\uAC00"},
      {950, "\xA4\x40", u"\u4E00"},
      {1361, "\x88\x61", u"\uAC00"},
      {10000, "\x8E", u"\u00E9"},
  };
  for (const Case& c : cases) {
    std::u16string wide;
    ASSERT_TRUE(plat::MultiByteToWide(c.cp, c.bytes, wide)) << c.cp;
    EXPECT_EQ(wide, c.text) << c.cp;
    std::string narrow;
    // Starts as true, so the check below shows that a lossless conversion clears it.
    bool used = true;
    ASSERT_TRUE(plat::WideToMultiByte(c.cp, c.text, narrow, &used)) << c.cp;
    EXPECT_EQ(narrow, c.bytes) << c.cp;
    EXPECT_FALSE(used) << c.cp;
  }
}

TEST(CodePages, InvalidBytesAndUnmappableCharacters) {
  // A lead byte without its trail byte in a double-byte code page.
  std::u16string wide;
  ASSERT_TRUE(plat::MultiByteToWide(932, "a\x82", wide));
  EXPECT_EQ(wide, u"a\uFFFD");
  // The same bytes that gave U+FFFD now make the call fail.
  EXPECT_FALSE(plat::MultiByteToWide(932, "a\x82", wide, MB_ERR_INVALID_CHARS));
  // Code pages that compose base letters with marks hold a letter back; an
  // invalid byte after it must not lose it.
  ASSERT_TRUE(plat::MultiByteToWide(1258, "a\x81" "b", wide));
  EXPECT_EQ(wide, u"a\uFFFDb");
  ASSERT_TRUE(plat::MultiByteToWide(1255, "\xE0\x81", wide));
  EXPECT_EQ(wide, u"\u05D0\uFFFD");
  // 0xC3 wants a continuation byte and ( is none: strict mode fails, otherwise the result is
  // U+FFFD and (, two units.
  const char bad[] = "\xC3(";
  char16_t out[4];
  EXPECT_EQ(plat::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 2, out, 4), 0);
  EXPECT_EQ(plat::MultiByteToWideChar(CP_UTF8, 0, bad, 2, out, 4), 2);

  // Characters the code page cannot hold use the default character.
  const std::u16string text = u"a\u4E00\U0001F600b";
  for (UINT cp : {1252u, 1251u}) {
    char buf[16] = {};
    BOOL used = FALSE;
    // The surrogate pair counts as one character, so five UTF-16 units give four bytes with one #
    // for each unmappable character.
    const int n = plat::WideCharToMultiByte(cp, WC_COMPOSITECHECK | WC_DEFAULTCHAR, text.data(),
                                            static_cast<int>(text.size()), buf, 16, "#", &used);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "a##b") << cp;
    EXPECT_TRUE(used) << cp;
  }
  // Lone surrogates are unmappable too.
  const std::u16string lone(1, char16_t(0xDC01));
  std::string narrow;
  bool used = false;
  ASSERT_TRUE(plat::WideToMultiByte(1250, lone, narrow, &used));
  EXPECT_EQ(narrow, "?");
  EXPECT_TRUE(used);
  // UTF-8 takes no default character.
  char buf[8];
  BOOL u = FALSE;
  // Asking UTF-8 whether a default character was used is an error in itself, so the call returns 0
  // although the text is valid.
  EXPECT_EQ(plat::WideCharToMultiByte(CP_UTF8, 0, u"a", 1, buf, 8, nullptr, &u), 0);
  EXPECT_EQ(plat::WideCharToMultiByte(CP_UTF8, 0, u"a\u00e9", 2, buf, 8, nullptr, nullptr), 3);
}

TEST(CodePages, SingleByteCodePagesMapOneByteToOneCharacter) {
  // A base letter and a combining mark stay two characters, as the host's
  // text positions count them.
  std::u16string wide;
  ASSERT_TRUE(plat::MultiByteToWide(1258, "a\xEC", wide));
  EXPECT_EQ(wide, u"a\u0301");
  std::string narrow;
  ASSERT_TRUE(plat::WideToMultiByte(1258, wide, narrow));
  EXPECT_EQ(narrow, "a\xEC");
  // Every defined byte of each single-byte code page comes back as itself.
  for (UINT cp : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 10000u}) {
    int defined = 0;
    for (int b = 1; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      // The strict flag makes undefined bytes fail, and these are skipped; without it they would
      // come back as U+FFFD and break the byte comparison.
      if (!plat::MultiByteToWide(cp, one, wide, MB_ERR_INVALID_CHARS)) continue;
      ++defined;
      ASSERT_EQ(wide.size(), 1u) << cp << " byte " << b;
      bool used = true;
      ASSERT_TRUE(plat::WideToMultiByte(cp, wide, narrow, &used));
      EXPECT_EQ(narrow, one) << cp << " byte " << b;
      EXPECT_FALSE(used);
    }
    // Guards the loop above: a converter that refused each byte would otherwise pass without one
    // comparison.
    EXPECT_GT(defined, 200) << cp;
  }
}

TEST(CodePages, Cp1252EncodesTheHighRange) {
  std::string narrow;
  bool used = true;
  ASSERT_TRUE(plat::WideToMultiByte(1252, u"\u20AC\u0081\u0178\u00FF", narrow, &used));
  EXPECT_EQ(narrow, "\x80\x81\x9F\xFF");
  EXPECT_FALSE(used);
  // Byte 0x80 already stands for U+20AC, so U+0080 has no byte of its own and becomes the default
  // character, unlike U+0081.
  ASSERT_TRUE(plat::WideToMultiByte(1252, u"\u0080", narrow, &used));
  EXPECT_EQ(narrow, "?");
  EXPECT_TRUE(used);
}

}  // namespace
