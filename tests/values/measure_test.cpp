/*
 * Runs tables of text through the parsers for lengths, coordinates, angles, fractions and
 * percentages, and compares the acceptance flag and the converted number. Most tables go through
 * RunTable, which also expects a refused text to leave zero in the result. Parsers with another
 * contract have their own loops or direct checks: ParseCssLength has no flag, ParseVmlFraction
 * leaves its output alone on failure, and the adjust parsers return either a number or a guide
 * name. Many rows come in pairs around a limit, the last value that fits and the first that does
 * not.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "xml/attr_values.h"
#include "narrow.h"

namespace {

// One row of a table. For a refused text the value is not looked at, as RunTable expects zero
// then.
struct Case {
  const char16_t* text;
  bool ok;
  std::int64_t value;
};

template <typename T, typename F>
void RunTable(const char* name, F reader, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // 77 is not an expected result in the tables, so a reader that forgets to write its output is
    // noticed on success and on failure.
    T out = static_cast<T>(77);
    EXPECT_EQ(reader(c.text, out), c.ok) << name << " " << Narrow(c.text);
    // Widening to 64 bits lets one Case type serve signed and unsigned readers. Results above the
    // signed 64-bit range don't fit into a row, so the EMU overflow test checks them directly.
    EXPECT_EQ(static_cast<std::int64_t>(out), c.ok ? c.value : 0) << name << " " << Narrow(c.text);
  }
}

// An inch is 1440 twips and a point 20, with rounding to the nearest: 1cm is 566.93 and gives 567.
// Units are lower case and required, yet text after a complete unit is ignored, so "1ptx" is 20
// while "1px" fails. The largest whole inch count is 2982616, giving 4294967040; one more inch
// passes 4294967295. Centimetres stop earlier, because the product before the division has to fit:
// 29826 * 144000 is 4294944000, just below 2^32.
TEST(Measures, UniversalTwips) {
  RunTable<std::uint32_t>("twips", ParseUniversalMeasureTwips,
                          {{u"1in", true, 1440},
                           {u"2.54cm", true, 1440},
                           {u"1cm", true, 567},
                           {u"10mm", true, 567},
                           {u"12pt", true, 240},
                           {u"1pc", true, 240},
                           {u"1pi", true, 240},
                           {u"+1in", true, 1440},
                           {u"1ptx", true, 20},
                           {u".5in", true, 720},
                           {u"5.in", true, 7200},
                           {u"0.75pt", true, 15},
                           {u"2982616in", true, 4294967040},
                           {u"2982617in", false, 0},      // beyond 32 bits
                           {u"29826cm", true, 16909228},
                           {u"29827cm", false, 0},        // v * 144000 wraps in 32 bits
                           {u"99999999999pt", false, 0},  // integer part beyond 32 bits
                           {u"-1in", false, 0},
                           {u"1", false, 0},
                           {u"1.", false, 0},
                           {u"1p", false, 0},
                           {u"1px", false, 0},
                           {u"1IN", false, 0},
                           {u"in", false, 0},
                           {u"", false, 0}});
}

// The factors are 914400 per inch, 360000 per centimetre and 12700 per point. A pica is 12 points,
// so 12 * 12700 = 152400, and 0.04pt is exactly 508.
TEST(Measures, UniversalEmu) {
  RunTable<std::uint64_t>("emu", ParseUniversalMeasureEmu,
                          {{u"1in", true, 914400},
                           {u"1cm", true, 360000},
                           {u"1mm", true, 36000},
                           {u"1pt", true, 12700},
                           {u"1pc", true, 152400},
                           {u"0.04pt", true, 508},
                           {u"2.5mm", true, 90000},
                           {u"-1in", false, 0},
                           {u"1", false, 0}});
}

TEST(Measures, UniversalEmuOverflow) {
  std::uint64_t out = 1;
  EXPECT_TRUE(ParseUniversalMeasureEmu(u"20000000000000in", out));
  // 20000000000000 * 914400 is about 1.83e19, above the signed 64-bit limit but still below 2^64,
  // so the whole unsigned range must be usable.
  EXPECT_EQ(out, 18288000000000000000ull);
  EXPECT_FALSE(ParseUniversalMeasureEmu(u"30000000000000in", out));  // past 2^64
  // The successful call before left a large number here, so the zero proves that the failing call
  // wrote it.
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(ParseUniversalMeasureEmu(u"99999999999999999999in", out));
  EXPECT_FALSE(ParseUniversalMeasureEmu(u"30000000000000.5in", out));
}

TEST(Measures, TwipsMeasures) {
  // A bare whole number is taken as twips already, while a number with a unit is converted. A
  // fraction needs a unit: "5.0" is refused although "2.54cm" is fine. Negative values fail in
  // both forms, and a bare number may use the full 32 bits.
  RunTable<std::uint32_t>("ParseTwipsMeasure", ParseTwipsMeasure,
                          {{u"1in", true, 1440},
                           {u"2.54cm", true, 1440},
                           {u"12pt", true, 240},
                           {u"1pc", true, 240},
                           {u"1pi", true, 240},
                           {u"1ptx", true, 20},
                           {u"5", true, 5},
                           {u"+5", true, 5},
                           {u"4294967295", true, 4294967295},
                           {u"4294967296", false, 0},
                           {u"5.0", false, 0},
                           {u"-1in", false, 0},
                           {u"-5", false, 0},
                           {u"", false, 0},
                           {u"5 ", false, 0}});
  // Here the sign is allowed but the unit is required. Rounding is symmetric around zero: 0.04pt
  // is 0.8 twips and gives 1, -0.04pt gives -1, and 0.02pt is 0.4 and gives 0 with either sign.
  // 1491308in is 2147483520, the last whole inch below INT_MAX.
  RunTable<std::int32_t>("ParseMeasureToTwips", ParseMeasureToTwips,
                         {{u"1pt", true, 20},
                          {u"-1pt", true, -20},
                          {u"-1in", true, -1440},
                          {u"1in", true, 1440},
                          {u"0.04pt", true, 1},
                          {u"-0.04pt", true, -1},
                          {u"0.02pt", true, 0},
                          {u"-0.02pt", true, 0},
                          {u"1491308in", true, 2147483520},
                          {u"1491309in", false, 0},
                          {u"--1in", false, 0},
                          {u"1", false, 0}});
  // Combines the two forms above with a sign: bare twips or a measure with a unit, limited to the
  // signed 32-bit range.
  RunTable<std::int32_t>("ParseSignedTwipsMeasure", ParseSignedTwipsMeasure,
                         {{u"-720", true, -720},
                          {u"+720", true, 720},
                          {u"-1in", true, -1440},
                          {u"2147483647", true, INT_MAX},
                          {u"2147483648", false, 0},
                          {u"-2147483649", false, 0},
                          {u"1.5", false, 0},
                          {u"", false, 0}});
  // Bare numbers count half points, so "24" and "12pt" mean the same, and 11.5pt is 23. A bare
  // fraction such as "24.5" is refused.
  RunTable<std::uint32_t>("ParseHpsMeasure", ParseHpsMeasure,
                          {{u"24", true, 24},
                           {u"12pt", true, 24},
                           {u"11.5pt", true, 23},
                           {u"+24", true, 24},
                           {u"-24", false, 0},
                           {u"4294967296", false, 0},
                           {u"24.5", false, 0}});
  // 3000000000 would fit into 32 unsigned bits but not into the signed result, so it is refused.
  RunTable<std::int32_t>("ParseSignedHpsMeasure", ParseSignedHpsMeasure,
                         {{u"-24", true, -24},
                          {u"-12pt", true, -24},
                          {u"12pt", true, 24},
                          {u"3000000000", false, 0},
                          {u"x", false, 0}});
}

TEST(Measures, Coordinates) {
  // The limits of 27273042316900 and -27273042329600 hold for bare numbers only. With a unit, just
  // the signed 64-bit range counts: 10000000000000in is 9.144e18 and passes, 11000000000000in is
  // about 1.006e19 and fails.
  RunTable<std::int64_t>("ParseCoordinate", ParseCoordinate,
                         {{u"27273042316900", true, 27273042316900LL},
                          {u"27273042316901", false, 0},
                          {u"-27273042329600", true, -27273042329600LL},
                          {u"-27273042329601", false, 0},
                          {u"1in", true, 914400},
                          {u"-1cm", true, -360000},
                          {u"2.5mm", true, 90000},
                          {u"10000000000000in", true, 9144000000000000000LL},
                          {u"11000000000000in", false, 0},  // beyond the signed range
                          {u"1e5", false, 0},
                          {u"", false, 0}});
  // Takes bare numbers only, from zero up to the same upper limit; "1in" is refused here although
  // ParsePositiveCoordinate32 accepts it.
  RunTable<std::int64_t>("ParsePositiveCoordinate", ParsePositiveCoordinate,
                         {{u"5", true, 5},
                          {u"0", true, 0},
                          {u"27273042316900", true, 27273042316900LL},
                          {u"27273042316901", false, 0},
                          {u"-1", false, 0},
                          {u"1in", false, 0}});
  // The range is checked after conversion: 2348 * 914400 is 2147011200 and fits, while 2349in
  // would be 2147925600.
  RunTable<std::int32_t>("ParseCoordinate32", ParseCoordinate32,
                         {{u"2147483647", true, INT_MAX},
                          {u"-2147483648", true, INT_MIN},
                          {u"2147483648", false, 0},
                          {u"1in", true, 914400},
                          {u"-2348in", true, -2147011200},
                          {u"2349in", false, 0},
                          {u"x", false, 0}});
  RunTable<std::int32_t>("ParsePositiveCoordinate32", ParsePositiveCoordinate32,
                         {{u"1in", true, 914400}, {u"0", true, 0}, {u"-1", false, 0},
                          {u"-1in", false, 0}});
  // The upper limit is the same for both forms, since 22in is 22 * 914400 = 20116800, the largest
  // bare number accepted.
  RunTable<std::int32_t>("ParseLineWidth", ParseLineWidth,
                         {{u"12700", true, 12700},
                          {u"20116800", true, 20116800},
                          {u"20116801", false, 0},
                          {u"22in", true, 20116800},
                          {u"1pt", true, 12700},
                          {u"-1", false, 0},
                          {u"", false, 0}});
  // Both ends of the range from 0 to 21600000 are included, and no unit is understood.
  RunTable<std::int32_t>("ParsePositiveFixedAngle", ParsePositiveFixedAngle,
                         {{u"0", true, 0},
                          {u"21600000", true, 21600000},
                          {u"21600001", false, 0},
                          {u"-1", false, 0},
                          {u"90deg", false, 0}});
}

TEST(Measures, AdjustValues) {
  std::int32_t angle = 0;
  std::u16string guide = u"old";
  EXPECT_TRUE(ParseAdjAngle(u"5400000", angle, guide));
  EXPECT_EQ(angle, 5400000);
  EXPECT_TRUE(guide.empty());
  // Text that is no number is taken as the name of a guide. The angle is then INT_MAX, so callers
  // have to look at the guide before they use the number.
  EXPECT_TRUE(ParseAdjAngle(u"adj1", angle, guide));
  EXPECT_EQ(angle, INT_MAX);
  EXPECT_EQ(guide, u"adj1");
  EXPECT_FALSE(ParseAdjAngle(u"", angle, guide));
  EXPECT_EQ(angle, INT_MAX);
  // Empty text is neither a number nor a name. The old guide must be cleared, or the caller would
  // take "adj1" for the result.
  EXPECT_TRUE(guide.empty());

  std::int64_t coord = 0;
  EXPECT_TRUE(ParseAdjCoordinate(u"1in", coord, guide));
  EXPECT_EQ(coord, 914400);
  EXPECT_TRUE(ParseAdjCoordinate(u"*/ w 1 2", coord, guide));
  // Coordinates mark a guide with INT64_MIN instead. The text is kept whole, here a formula with
  // spaces rather than a simple name.
  EXPECT_EQ(coord, INT64_MIN);
  EXPECT_EQ(guide, u"*/ w 1 2");
  EXPECT_FALSE(ParseAdjCoordinate(u"", coord, guide));
  EXPECT_EQ(coord, INT64_MIN);
  EXPECT_TRUE(guide.empty());
}

// Results are twips, rounded to the nearest: 0.5cm is 283.46 and gives 283. The divisor is pixels
// per inch, so 1.5px at 96 is 22.5 and becomes 23, and a divisor of zero yields 0. The unit
// argument decides what a bare number means: 12 stays 12 with kCssUnitPlain, is refused with
// kCssUnitRequired, and is divided by 635 with kCssUnitEmu. Bad text and overflow also return 0,
// so a caller can't tell them from a real zero. 107374182pt is the last whole point count that
// fits.
TEST(Measures, CssLength) {
  const struct {
    const char16_t* text;
    std::int32_t divisor;
    std::int32_t base;
    std::int32_t unit;
    std::int32_t expected;
  } cases[] = {
      {u"10pt", 96, 0, kCssUnitRequired, 200},
      {u"1.5pt", 96, 0, kCssUnitRequired, 30},
      {u"-10pt", 96, 0, kCssUnitRequired, -200},
      {u"+10pt", 96, 0, kCssUnitRequired, 200},
      {u"1in", 96, 0, kCssUnitRequired, 1440},
      {u"1.5in", 96, 0, kCssUnitRequired, 2160},
      {u"1cm", 96, 0, kCssUnitRequired, 567},
      {u"0.5cm", 96, 0, kCssUnitRequired, 283},
      {u"10mm", 96, 0, kCssUnitRequired, 567},
      {u"1pc", 96, 0, kCssUnitRequired, 240},
      {u"96px", 96, 0, kCssUnitRequired, 1440},
      {u"1px", 96, 0, kCssUnitRequired, 15},
      {u"1.5px", 96, 0, kCssUnitRequired, 23},
      {u"10px", 0, 0, kCssUnitRequired, 0},
      {u"2em", 96, 0, kCssUnitRequired, 0},
      {u"2em", 96, 240, kCssUnitRequired, 5},
      {u"50%", 96, 1000, kCssUnitRequired, 500},
      {u"12", 96, 0, kCssUnitPlain, 12},
      {u"12.5", 96, 0, kCssUnitPlain, 13},
      {u"12xx", 96, 0, kCssUnitPlain, 12},
      {u"12", 96, 0, kCssUnitRequired, 0},
      {u"12xx", 96, 0, kCssUnitRequired, 0},
      {u"12pt ", 96, 0, kCssUnitRequired, 0},
      {u"635", 96, 0, kCssUnitEmu, 1},
      {u"12700", 96, 0, kCssUnitEmu, 20},
      {u"1.5", 96, 0, 7, 30},
      {u"1e2pt", 96, 0, kCssUnitRequired, 2000},
      {u"1E1in", 96, 0, kCssUnitRequired, 14400},
      {u"1e-1in", 96, 0, kCssUnitRequired, 144},
      {u".5in", 96, 0, kCssUnitRequired, 720},
      {u"0", 96, 0, kCssUnitPlain, 0},
      {u"0pt", 96, 0, kCssUnitRequired, 0},
      {u"", 96, 0, kCssUnitPlain, 0},
      {u"1e400pt", 96, 0, kCssUnitRequired, 0},       // infinite
      {u"1e99999999999pt", 96, 0, kCssUnitRequired, 0},
      {u"99999999999pt", 96, 0, kCssUnitRequired, 0},  // beyond 32 bits
      {u"107374182pt", 96, 0, kCssUnitRequired, 2147483640},
      {u"107374183pt", 96, 0, kCssUnitRequired, 0},
      {u"99999999999999999999999pt", 96, 0, kCssUnitRequired, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCssLength(c.text, c.divisor, c.base, c.unit), c.expected)
        << Narrow(c.text) << " unit " << c.unit;
  }
}

// 65536 stands for 1.0, so .25 gives 16384. A trailing f marks a number already in that scale:
// 32768f equals 0.5. Larger values are clamped to 65536, even when they have too many digits for
// 32 bits, but negative ones are refused. Leading spaces are skipped, and a point needs digits
// after it.
TEST(Measures, VmlFraction) {
  const struct {
    const char16_t* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {u"0.5", true, 32768},   {u"32768f", true, 32768}, {u"70000f", true, 65536},
      {u"2", true, 65536},     {u"1.5", true, 65536},    {u".25", true, 16384},
      {u"  .5", true, 32768},  {u"0", true, 0},          {u"0.000", true, 0},
      {u".333333333333333333333", true, 21845},          {u"99999999999999999999f", true, 65536},
      {u"x", false, 0},        {u"", false, 0},          {u"   ", false, 0},
      {u"0.", false, 0},       {u".", false, 0},         {u"-1", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t out = -7;
    EXPECT_EQ(ParseVmlFraction(c.text, out), c.ok) << Narrow(c.text);
    EXPECT_EQ(out, c.ok ? c.value : -7) << Narrow(c.text);  // untouched on failure
  }
}

// One percent is 1000 units, so 12.5% is 12500, while a number without the sign is already in
// units. Rounding is to the nearest: 0.0005% is half a unit and gives 1. The grammar is stricter
// than for lengths, with no plus sign and digits required on both sides of a point, but text after
// the percent sign is ignored.
TEST(Percentages, Forms) {
  RunTable<std::int32_t>("ParsePercentage",
                         [](std::u16string_view v, std::int32_t& o) { return ParsePercentage(v, o); },
                         {{u"50%", true, 50000},
                          {u"12.5%", true, 12500},
                          {u"-3%", true, -3000},
                          {u"50000", true, 50000},
                          {u"-50000", true, -50000},
                          {u"5%abc", true, 5000},
                          {u"0.0005%", true, 1},
                          {u"0.0004%", true, 0},
                          {u"33.3333333333%", true, 33333},
                          {u"1.00000000000000000000001%", true, 1000},
                          {u"2147483%", true, 2147483000},
                          {u"-2147483.648%", true, INT_MIN},
                          {u"2147484%", false, 0},
                          {u"99999999999%", false, 0},
                          {u"+5%", false, 0},
                          {u"5.%", false, 0},
                          {u".5%", false, 0},
                          {u"5", true, 5},
                          {u"50 %", false, 0},
                          {u"", false, 0}});
  RunTable<std::int32_t>("percent form only",
                         [](std::u16string_view v, std::int32_t& o) {
                           return ParsePercentage(v, o, true);
                         },
                         {{u"50", false, 0}, {u"50%", true, 50000}});
  // Allows 0 to 100000; the positive form below has no limit at 100%, and the fixed form accepts
  // both signs up to 100%.
  RunTable<std::int32_t>("ParsePositiveFixedPercentage",
                         [](std::u16string_view v, std::int32_t& o) {
                           return ParsePositiveFixedPercentage(v, o);
                         },
                         {{u"100%", true, 100000}, {u"101%", false, 0}, {u"-1%", false, 0},
                          {u"0", true, 0}});
  RunTable<std::int32_t>("ParsePositivePercentage",
                         [](std::u16string_view v, std::int32_t& o) {
                           return ParsePositivePercentage(v, o);
                         },
                         {{u"150%", true, 150000}, {u"-1", false, 0}});
  RunTable<std::int32_t>("ParseFixedPercentage",
                         [](std::u16string_view v, std::int32_t& o) {
                           return ParseFixedPercentage(v, o);
                         },
                         {{u"-100%", true, -100000}, {u"-100.001%", false, 0},
                          {u"100000", true, 100000}});
}

// The kind says how to read the value: 0 for a bare number, 1 for a measure converted to twips, 2
// for a percentage in thousandths. A failure sets both outputs to 0, so kind 0 means a bare number
// only if the call returned true.
TEST(Percentages, MeasurementOrPercent) {
  const struct {
    const char16_t* text;
    bool ok;
    std::int32_t value;
    std::int32_t kind;
  } cases[] = {{u"5000", true, 5000, 0},   {u"-5", true, -5, 0},   {u"50%", true, 50000, 2},
               {u"1in", true, 1440, 1},    {u"-1in", true, -1440, 1}, {u"auto", false, 0, 0},
               {u"5000000000", false, 0, 0}, {u"", false, 0, 0}};
  for (const auto& c : cases) {
    std::int32_t v = 9;
    std::int32_t k = 9;
    EXPECT_EQ(ParseMeasurementOrPercent(c.text, v, k), c.ok) << Narrow(c.text);
    EXPECT_EQ(v, c.value) << Narrow(c.text);
    EXPECT_EQ(k, c.kind) << Narrow(c.text);
  }
}

}  // namespace
