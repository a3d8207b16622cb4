/*
 * Tests the colour parsers and the _xHHHH_ escaping of strings, mostly through tables of input and
 * expected result. Colours come back as COLORREF, with red in the low byte, and a failed parse has
 * to leave its output alone, which a marker value reveals. The string tests check decoding and
 * encoding apart and then chain them, since encoding is right only if decoding restores the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/syscolor.h"
#include "runtime/names.h"
#include "xml/attr_values.h"
#include "narrow.h"

namespace {

// Its high byte is 0x12, which no expected colour here has, so a parser that writes on failure is
// noticed.
constexpr COLORREF kUntouched = 0x12345678;

// The digits are red, green, blue, so "123456" gives 0x563412. With fewer than six digits the
// first three are doubled: "abc" is AA BB CC, and "FF00" is read as "FF0", with the fourth digit
// ignored. Text after six good digits is ignored too, but a bad character within the six, as in
// "FF00G0", fails and does not fall back to the short form.
TEST(Colors, Hex) {
  const struct {
    const char16_t* text;
    bool ok;
    COLORREF value;
  } cases[] = {
      {u"FF0000", true, 0x0000FF},   {u"#ff0000", true, 0x0000FF}, {u"#F00", true, 0x0000FF},
      {u"FF00", true, 0x00FFFF},     {u"00FF00", true, 0x00FF00},  {u"123456", true, 0x563412},
      {u"ABCDEFxyz", true, 0xEFCDAB}, {u"abc", true, 0xCCBBAA},    {u"#1234", true, 0x332211},
      {u"12", false, 0},             {u"#12", false, 0},           {u"#", false, 0},
      {u"", false, 0},               {u"FF00G0", false, 0},        {u"auto", false, 0},
      {u"xyz", false, 0},            {u"##F00", false, 0},
  };
  for (const auto& c : cases) {
    COLORREF out = kUntouched;
    EXPECT_EQ(ParseHexColor(c.text, out), c.ok) << Narrow(c.text);
    EXPECT_EQ(out, c.ok ? c.value : kUntouched) << Narrow(c.text);
  }
}

// "auto" must match exactly, with no other case and no trailing space. Its value has 0xFF in the
// high byte, which keeps it apart from black.
TEST(Colors, HexOrAuto) {
  COLORREF out = kUntouched;
  EXPECT_TRUE(ParseHexColorOrAuto(u"auto", out));
  EXPECT_EQ(out, 0xFF000000u);
  out = kUntouched;
  EXPECT_FALSE(ParseHexColorOrAuto(u"Auto", out));
  EXPECT_FALSE(ParseHexColorOrAuto(u"", out));
  EXPECT_FALSE(ParseHexColorOrAuto(u"auto ", out));
  EXPECT_EQ(out, kUntouched);
  EXPECT_TRUE(ParseHexColorOrAuto(u"0000FF", out));
  EXPECT_EQ(out, 0xFF0000u);
}

TEST(Colors, SystemColors) {
  // Every name maps to its index, and the colour is that of the platform.
  for (std::int32_t pos = 0; pos < kSystemColorNameCount; ++pos) {
    COLORREF out = kUntouched;
    const std::int32_t index = SystemColorIndex(pos);
    ASSERT_GE(index, 0);
    ASSERT_LE(index, 30);
    EXPECT_NE(index, 25);
    EXPECT_TRUE(ParseSystemColor(SystemColorNameTable[pos], out))
        << Narrow(SystemColorNameTable[pos]);
    EXPECT_EQ(out, plat::GetSysColor(index));
  }
  // Strictly ascending by code unit, which also rules out duplicates; a new name has to go in at
  // its sorted place.
  for (std::int32_t pos = 1; pos < kSystemColorNameCount; ++pos)
    EXPECT_LT(std::u16string_view(SystemColorNameTable[pos - 1]),
              std::u16string_view(SystemColorNameTable[pos]));
  EXPECT_EQ(SystemColorIndex(0), 21);   // 3dDkShadow
  EXPECT_EQ(SystemColorIndex(29), 8);   // windowText
  // Valid positions are 0 to 29; either side of them the index is -1.
  EXPECT_EQ(SystemColorIndex(30), -1);
  EXPECT_EQ(SystemColorIndex(-1), -1);
  COLORREF out = kUntouched;
  EXPECT_TRUE(ParseSystemColor(u"windowText", out));  // black from a supported index
  EXPECT_EQ(out, 0u);
  out = kUntouched;
  EXPECT_FALSE(ParseSystemColor(u"WindowText", out));
  EXPECT_FALSE(ParseSystemColor(u"buttonFace", out));
  EXPECT_EQ(out, kUntouched);
  // A null brush is how an unsupported index shows. The colour alone can't tell, as 0 is also the
  // black of windowText.
  EXPECT_EQ(plat::GetSysColorBrush(25), nullptr);
  EXPECT_EQ(plat::GetSysColorBrush(31), nullptr);
  EXPECT_NE(plat::GetSysColorBrush(15), nullptr);
  EXPECT_EQ(plat::GetSysColor(15), 0xC8D0D4u);
  EXPECT_EQ(plat::GetSysColor(5), 0xFFFFFFu);
}

// Accepts a colour name, a system colour name or hex digits that must have their '#'. A suffix
// such as " [10]" is dropped, so " [3]" leaves an empty name and fails. Names are case-sensitive,
// and a leading space is not skipped.
TEST(Colors, Vml) {
  const struct {
    const char16_t* text;
    bool ok;
    COLORREF value;
  } cases[] = {
      {u"red [10]", true, 0x0000FF},  {u"red", true, 0x0000FF},    {u"silver", true, 0xC0C0C0},
      {u"navy", true, 0x800000},      {u"#0F0", true, 0x00FF00},   {u"#00ff00 [3]", true, 0x00FF00},
      {u"btnFace", true, 0xC8D0D4},   {u"windowText", true, 0},    {u"buttonFace", false, 0},
      {u"Red", false, 0},             {u"00FF00", false, 0},       {u" [3]", false, 0},
      {u"", false, 0},                {u" red", false, 0},         {u"#", false, 0},
  };
  for (const auto& c : cases) {
    COLORREF out = kUntouched;
    EXPECT_EQ(ParseVmlColor(c.text, out), c.ok) << Narrow(c.text);
    EXPECT_EQ(out, c.ok ? c.value : kUntouched) << Narrow(c.text);
  }
}

// An escape is "_x", four hex digits of either case and "_", with a lower-case x. Scanning goes on
// after the closing underscore, so "_x0041_x0042_" yields "A" and then plain "x0042_". For the
// same reason "_x005f_x0041_" yields the literal "_x0041_". A failed match costs one character
// only: "_x_x0041_" still finds the escape after "_x".
TEST(XString, Decode) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"a_x0041_b", u"aAb"},
      {u"_x00G1_", u"_x00G1_"},
      {u"_x005f_x0041_", u"_x0041_"},
      {u"_x004", u"_x004"},
      {u"_x0041_x0042_", u"Ax0042_"},
      {u"_x_x0041_", u"_xA"},
      {u"_X0041_", u"_X0041_"},
      {u"_x000D__x000a_", u"\r\n"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    std::u16string s = c.in;
    DecodeXString(s);
    EXPECT_EQ(s, c.out) << Narrow(c.in);
  }
}

// The flag adds tab and line feed to what is escaped; a carriage return is escaped either way.
// Lone surrogates are dropped, and an embedded NUL ends the text.
TEST(XString, Encode) {
  const char16_t cr[] = {u'a', u'\r', u'b', 0};
  const char16_t loneLow[] = {u'a', 0xDC00, u'b', 0};
  const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  // The pair encodes U+1FFFE, a noncharacter, so both halves are escaped one by one, unlike the
  // valid pair above.
  const char16_t nonCharPair[] = {0xD83F, 0xDFFE, 0};
  // An escape made for a control character must not close a "_xHHHH"
  // prefix of the text, nor may a dropped surrogate.
  const char16_t prefixThenCr[] = {u'_', u'x', u'0', u'0', u'4', u'1', u'\r', 0};
  // Dropping the surrogate would leave "_x0041_", which decodes to "A". The first underscore is
  // therefore escaped as well.
  const char16_t prefixThenLone[] = {u'_', u'x', u'0', u'0', u'4', u'1', 0xDC00, u'_', 0};
  // Holds the edges of the escaped ranges: 0x7F to 0x9F and 0xFDD0 to 0xFDEF are escaped, their
  // upper neighbours 0xA0 and 0xFDF0 are kept.
  const char16_t misc[] = {0x7F, 0x9F, 0xA0, 0xFDD0, 0xFDEF, 0xFDF0, 0xFFFE, 0xFFFF, 0};
  const struct {
    std::u16string in;
    bool flag;
    std::u16string out;
  } cases[] = {
      {cr, false, u"a_x000d_b"},
      {loneLow, false, u"ab"},
      {loneHigh, false, u"ab"},
      {pair, false, pair},
      {nonCharPair, false, u"_xd83f__xdffe_"},
      {misc, false, u"_x007f__x009f_\u00a0_xfdd0__xfdef_\ufdf0_xfffe__xffff_"},
      {u"a\tb\nc", false, u"a\tb\nc"},
      {u"a\tb\nc", true, u"a_x0009_b_x000a_c"},
      {u"_x0041_", false, u"_x005f_x0041_"},
      {u"_x0041_x0042_", false, u"_x005f_x0041_x005f_x0042_"},
      {std::u16string(u"ab\0cd", 5), false, u"ab"},
      {u"plain _x text", false, u"plain _x text"},
      {prefixThenCr, false, u"_x005f_x0041_x000d_"},
      {prefixThenLone, false, u"_x005f_x0041_"},
      {u"_x0041\t", true, u"_x005f_x0041_x0009_"},
      {u"_x0041\t", false, u"_x0041\t"},
  };
  for (const auto& c : cases) {
    std::u16string s = c.in;
    EncodeXString(s, c.flag);
    EXPECT_EQ(s, c.out) << Narrow(c.in);
  }
}

// The samples avoid lone surrogates and NUL, which encoding discards and decoding could not bring
// back. The flag is on so that tabs and line feeds make the trip as escapes.
TEST(XString, RoundTrip) {
  const char16_t withControls[] = {u'x', 1, u'_', u'x', u'0', u'0', u'4', u'1', u'_', 0x1F, 0};
  for (std::u16string original :
       {std::u16string(u"_x0041_"), std::u16string(u"_x0041_x0042_x0043_"),
        std::u16string(u"__x0041__"), std::u16string(u"tab\there"), std::u16string(withControls),
        std::u16string(u"_x005f_"), std::u16string(u"_xffff_ and \r\n"),
        std::u16string(u"_x0041\r"), std::u16string(u"_x0041\n_x0042\t_")}) {
    std::u16string s = original;
    EncodeXString(s, true);
    DecodeXString(s);
    EXPECT_EQ(s, original) << Narrow(original);
  }
}

}  // namespace
