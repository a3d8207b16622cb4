/*
 * Tests the parsers for integers, flags, digit strings and language ids, all driven by tables or
 * short sequences. The outputs are preset to values that can't be mistaken for the result, because
 * the parsers differ on failure: the integer and language id parsers write 0, while the flag and
 * digit parsers leave the output as it was. Code that relies on a default held in the variable
 * must know which kind it calls.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "xml/attr_values.h"
#include "narrow.h"

namespace {

// For a rejected text `value` is still checked, and is 0.
struct IntCase {
  const char16_t* text;
  bool ok;
  std::int64_t value;
};

TEST(ParseIntegers, Int64) {
  // The range is symmetric, so the lowest 64-bit value is refused although it would fit. Overflow
  // has to be noticed while digits are added: 25000000000000000000 wraps modulo 2^64 to
  // 6553255926290448384, which looks like a valid result, and 184467440737095516160 wraps to
  // exactly 0.
  const IntCase cases[] = {
      {u"0", true, 0},
      {u"+7", true, 7},
      {u"-0", true, 0},
      {u"-42", true, -42},
      {u"9223372036854775807", true, INT64_MAX},
      {u"-9223372036854775807", true, -INT64_MAX},
      {u"-9223372036854775808", false, 0},
      {u"9223372036854775808", false, 0},
      {u"25000000000000000000", false, 0},  // wraps during accumulation
      {u"184467440737095516160", false, 0},
      {u"", false, 0},
      {u"+", false, 0},
      {u"-", false, 0},
      {u"+-1", false, 0},
      {u"12 ", false, 0},
      {u" 12", false, 0},
      {u"1e3", false, 0},
      {u"0x10", false, 0},
      {u"1.0", false, 0},
  };
  for (const IntCase& c : cases) {
    std::int64_t out = 99;
    EXPECT_EQ(ParseInt64(c.text, out), c.ok) << Narrow(c.text);
    EXPECT_EQ(out, c.value) << Narrow(c.text);
  }
}

// Runs the same text through three widths to find where each one stops. Unlike the 64-bit parser,
// the 8-bit and 32-bit ones accept their lowest value, -128 and -2147483648. The unsigned parser
// takes a sign as long as the value is not negative, so "+7" and "-0" pass.
TEST(ParseIntegers, NarrowRanges) {
  const struct {
    const char16_t* text;
    bool ok32;
    bool ok8;
    bool okU32;
  } cases[] = {
      {u"+7", true, true, true},
      {u"-0", true, true, true},
      {u"127", true, true, true},
      {u"128", true, false, true},
      {u"-128", true, true, false},
      {u"-129", true, false, false},
      {u"2147483647", true, false, true},
      {u"2147483648", false, false, true},
      {u"-2147483648", true, false, false},
      {u"-2147483649", false, false, false},
      {u"4294967295", false, false, true},
      {u"4294967296", false, false, false},
      {u"", false, false, false},
      {u"12 ", false, false, false},
  };
  for (const auto& c : cases) {
    // Preset to 5 so that the zero written on failure can be seen.
    std::int32_t v32 = 5;
    std::int8_t v8 = 5;
    std::uint32_t u32 = 5;
    EXPECT_EQ(ParseInt32(c.text, v32), c.ok32) << Narrow(c.text);
    EXPECT_EQ(ParseInt8(c.text, v8), c.ok8) << Narrow(c.text);
    EXPECT_EQ(ParseUInt32(c.text, u32), c.okU32) << Narrow(c.text);
    if (!c.ok32) {
      EXPECT_EQ(v32, 0);
    }
    if (!c.ok8) {
      EXPECT_EQ(v8, 0);
    }
    if (!c.okU32) {
      EXPECT_EQ(u32, 0u);
    }
  }
  std::int32_t v = 0;
  // The table checks acceptance only; these calls check the values at the limits.
  ASSERT_TRUE(ParseInt32(u"-2147483648", v));
  EXPECT_EQ(v, INT_MIN);
  std::uint32_t u = 0;
  ASSERT_TRUE(ParseUInt32(u"4294967295", u));
  EXPECT_EQ(u, 0xFFFFFFFFu);
}

// The on/off form adds "on" and "off" to the four boolean spellings. Matching is exact, so other
// cases and surrounding spaces are rejected.
TEST(ParseFlags, BooleanAndOnOff) {
  const struct {
    const char16_t* text;
    int boolean;  // -1 rejected, else the value
    int onoff;
  } cases[] = {
      {u"0", 0, 0},      {u"1", 1, 1},      {u"false", 0, 0}, {u"true", 1, 1},
      {u"off", -1, 0},   {u"on", -1, 1},    {u"True", -1, -1}, {u"ON", -1, -1},
      {u"", -1, -1},     {u" 1", -1, -1},   {u"yes", -1, -1}, {u"10", -1, -1},
  };
  for (const auto& c : cases) {
    // Starts as true, and `o` below as false, so either value would give away a write on failure.
    bool b = true;
    EXPECT_EQ(ParseBoolean(c.text, b), c.boolean >= 0) << Narrow(c.text);
    if (c.boolean >= 0) {
      EXPECT_EQ(b, c.boolean == 1);
    } else {
      EXPECT_TRUE(b);  // untouched
    }
    EXPECT_EQ(IsBoolean(c.text), c.boolean >= 0) << Narrow(c.text);
    bool o = false;
    EXPECT_EQ(ParseOnOff(c.text, o), c.onoff >= 0) << Narrow(c.text);
    if (c.onoff >= 0) {
      EXPECT_EQ(o, c.onoff == 1);
    } else {
      EXPECT_FALSE(o);
    }
  }
}

// Rewrites "on" and "off" to the boolean words and leaves text that is already a valid boolean
// alone, so "1" is not turned into "true". Rejected text is not changed.
TEST(ParseFlags, NormalizeOnOff) {
  const struct {
    const char16_t* in;
    bool ok;
    const char16_t* out;
  } cases[] = {{u"on", true, u"true"},   {u"off", true, u"false"}, {u"1", true, u"1"},
               {u"false", true, u"false"}, {u"On", false, u"On"},  {u"", false, u""}};
  for (const auto& c : cases) {
    std::u16string s = c.in;
    EXPECT_EQ(NormalizeOnOff(s), c.ok) << Narrow(c.in);
    EXPECT_EQ(s, c.out);
  }
}

// The count says how many leading digits to read, and the text must have at least that many.
// Binary "0101" gives 4 + 1 = 5. Binary counts stop at 32, whereas hex accepts 10 digits and loses
// the leading ones.
TEST(ParseDigits, BinaryAndHex) {
  std::uint32_t out = 7;
  EXPECT_TRUE(ParseBinaryDigits(u"0101", 4, out));
  EXPECT_EQ(out, 5u);
  EXPECT_TRUE(ParseBinaryDigits(u"110xyz", 3, out));  // later characters ignored
  EXPECT_EQ(out, 6u);
  // Set once for the four rejected calls that follow and checked after the last.
  out = 7;
  EXPECT_FALSE(ParseBinaryDigits(u"012", 3, out));
  EXPECT_FALSE(ParseBinaryDigits(u"01", 3, out));  // too short
  EXPECT_FALSE(ParseBinaryDigits(u"0", 0, out));
  EXPECT_FALSE(ParseBinaryDigits(std::u16string(33, u'1'), 33, out));
  EXPECT_EQ(out, 7u);  // untouched
  EXPECT_TRUE(ParseBinaryDigits(std::u16string(32, u'1'), 32, out));
  EXPECT_EQ(out, 0xFFFFFFFFu);

  EXPECT_TRUE(ParseHexDigits(u"aBcD", 4, out));
  EXPECT_EQ(out, 0xABCDu);
  EXPECT_TRUE(ParseHexDigits(u"123456789A", 10, out));  // low 32 bits
  EXPECT_EQ(out, 0x3456789Au);
  out = 1;
  EXPECT_FALSE(ParseHexDigits(u"12G4", 4, out));
  EXPECT_FALSE(ParseHexDigits(u"12", 4, out));
  EXPECT_FALSE(ParseHexDigits(u"12", 0, out));
  EXPECT_EQ(out, 1u);
}

// Four leading hex digits are tried first, so "1033" means 0x1033 and not the decimal number, and
// "040Czz" stops after the fourth. "409" is too short for that and is read as decimal 409. Other
// text is looked up as a tag in any case. An id of 0 counts as failure, which is why "0" is
// rejected.
TEST(ParseDigits, LanguageId) {
  const struct {
    const char16_t* text;
    bool ok;
    LCID id;
  } cases[] = {
      {u"0409", true, 0x0409},  {u"040Czz", true, 0x040C}, {u"1033", true, 0x1033},
      {u"409", true, 409},      {u"en-US", true, 0x0409},  {u"EN-us", true, 0x0409},
      {u"de-DE", true, 0x0407}, {u"zh-TW", true, 0x0404},  {u"x-none", false, 0},
      {u"", false, 0},          {u"0", false, 0},          {u"xx-YY", false, 0},
  };
  for (const auto& c : cases) {
    LCID id = 0x1234;
    EXPECT_EQ(ParseLanguageId(c.text, id), c.ok) << Narrow(c.text);
    EXPECT_EQ(id, c.id) << Narrow(c.text);
  }
}

}  // namespace
