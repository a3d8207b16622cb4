/*
 * Turns the text of XML attribute values into integers, flags, measures, colours and strings, and
 * escapes or unescapes text in place. A few readers do the scanning: integers go through
 * ReadAllDigits and ParseInt64, unit measures through ReadUniversalMeasure into a Measure that is
 * then converted to EMU or twips, and percentages through ParsePercentage; narrower parsers call
 * these and add their own range test. ParseCssLength and ParseVmlFraction scan for themselves. The
 * parsers report failure by returning false, except ParseCssLength, which returns 0. Nothing is
 * remembered between calls; what the functions share is constant tables.
 */
#include "xml/attr_values.h"

#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/syscolor.h"
#include "runtime/langtags.h"
#include "runtime/metafile.h"
#include "runtime/names.h"

namespace {

using View = std::u16string_view;

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Gives -1 for a character that is no hex digit. Callers must rule that out before shifting the
// value into a result, since -1 would set all its bits.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// False on overflow. The operands are passed by value, so a caller may name the same variable as
// operand and result, as the digit loops do.
bool MulU64(std::uint64_t a, std::uint64_t b, std::uint64_t& r) {
  return !__builtin_mul_overflow(a, b, &r);
}
bool AddU64(std::uint64_t a, std::uint64_t b, std::uint64_t& r) {
  return !__builtin_add_overflow(a, b, &r);
}

// Digits only (at least one), as an unsigned 64-bit magnitude.
bool ReadAllDigits(View v, std::uint64_t& magnitude) {
  if (v.empty()) return false;
  std::uint64_t m = 0;
  for (char16_t c : v) {
    if (!IsDigit(c)) return false;
    if (!MulU64(m, 10, m) || !AddU64(m, std::uint64_t(c - u'0'), m)) return false;
  }
  magnitude = m;
  return true;
}

// A double within the range of T, truncated toward zero.
template <typename T>
bool DoubleTo(double d, T& out) {
  // NaN and the infinities go first: NaN would pass both range comparisons below, and converting
  // it to an integer is undefined.
  if (!std::isfinite(d)) return false;
  const double t = std::trunc(d);
  constexpr int kBits = static_cast<int>(sizeof(T) * 8);
  // The upper bound is the power of two just past the type's maximum, compared with >=. A double
  // holds 2^63 exactly, while INT64_MAX would round up to it and let an unrepresentable value
  // through.
  const double kHigh = std::is_signed_v<T> ? std::ldexp(1.0, kBits - 1) : std::ldexp(1.0, kBits);
  const double kLow = std::is_signed_v<T> ? -std::ldexp(1.0, kBits - 1) : 0.0;
  if (t < kLow || t >= kHigh) return false;
  out = static_cast<T>(t);
  return true;
}

// ---- universal measures ----

enum class Unit { cm, in, mm, pc, pt };

// The integer part is kept beside the double so that a measure without a fraction converts in
// exact integer arithmetic. "2.0cm" counts as such a measure, because its fraction is zero.
struct Measure {
  std::uint64_t whole = 0;    // integer part
  bool hasFraction = false;   // a non-zero fraction was given
  double value = 0.0;         // whole + fraction as a double
  Unit unit = Unit::pt;
};

// Reads "[+]digits[.digits]unit"; the integer part must fit `limit`.
bool ReadUniversalMeasure(View t, std::uint64_t limit, Measure& m) {
  std::size_t i = 0;
  // A minus sign is refused here; SignedEmu removes it before calling and applies it to the
  // result.
  if (t.empty() || t[0] == u'-') return false;
  if (t[0] == u'+') ++i;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) {
    // Testing the limit at each digit stops a long number early; the overflow checks are still
    // needed when the limit is UINT64_MAX.
    if (!MulU64(v, 10, v) || !AddU64(v, std::uint64_t(t[i] - u'0'), v) || v > limit) return false;
    ++i;
    ++digits;
  }
  if (i == t.size()) return false;  // a number without a unit
  std::uint64_t f = 0;
  std::uint64_t scale = 1;
  // Digits before the point are optional, so ".5in" is read as 0 plus 5/10. Without a point at
  // least one digit is required.
  if (t[i] == u'.') {
    ++i;
    if (i == t.size()) return false;
    while (i < t.size() && IsDigit(t[i])) {
      // Digits past the 18th cannot change the double; they are read and
      // dropped so the scale cannot overflow.
      if (scale < 1000000000000000000ull) {
        f = f * 10 + std::uint64_t(t[i] - u'0');
        scale *= 10;
      }
      ++i;
    }
  } else if (digits == 0) {
    return false;
  }
  if (t.size() - i < 2) return false;
  const char16_t a = t[i];
  const char16_t b = t[i + 1];
  if (a == u'c' && b == u'm') {
    m.unit = Unit::cm;
  } else if (a == u'i' && b == u'n') {
    m.unit = Unit::in;
  } else if (a == u'm' && b == u'm') {
    m.unit = Unit::mm;
  } else if (a == u'p' && (b == u'c' || b == u'i')) {
    m.unit = Unit::pc;
  } else if (a == u'p' && b == u't') {
    m.unit = Unit::pt;
  } else {
    return false;
  }
  m.whole = v;
  m.hasFraction = f != 0;
  // For "2.54cm" v is 2, f is 54 and scale is 100, which gives 2.54.
  m.value = static_cast<double>(v) + static_cast<double>(f) / static_cast<double>(scale);
  return true;
}

// The factors are EMU per unit, from 914400 to the inch. Whole measures use a checked
// multiplication; with a fraction, adding 0.5 before DoubleTo truncates rounds to the nearest EMU,
// so "1.5pt" gives 19050.
bool MeasureToEmu(const Measure& m, std::uint64_t& out) {
  std::uint64_t factor = 0;
  switch (m.unit) {
    case Unit::cm: factor = 360000; break;
    case Unit::in: factor = 914400; break;
    case Unit::mm: factor = 36000; break;
    case Unit::pc: factor = 152400; break;
    case Unit::pt: factor = 12700; break;
  }
  if (!m.hasFraction) return MulU64(m.whole, factor, out);
  return DoubleTo<std::uint64_t>(m.value * static_cast<double>(factor) + 0.5, out);
}

// There are 1440 twips to the inch and 2.54 cm to the inch, hence 144000/254 for centimetres.
// Adding 127, half the divisor, rounds to nearest: 1 cm is 144127 / 254 = 567. Inches, picas and
// points are whole multiples of a twip and need no rounding.
bool MeasureToTwips(const Measure& m, std::uint32_t& out) {
  if (!m.hasFraction) {
    // The integer part is below 2^32, so these 64-bit numerators are exact;
    // one beyond 32 bits is a value the twips type cannot hold.
    const std::uint64_t v = m.whole;
    std::uint64_t numerator = 0;
    std::uint64_t divisor = 1;
    switch (m.unit) {
      case Unit::cm: numerator = v * 144000 + 127; divisor = 254; break;
      case Unit::in: numerator = v * 1440; break;
      case Unit::mm: numerator = v * 14400 + 127; divisor = 254; break;
      case Unit::pc: numerator = v * 240; break;
      case Unit::pt: numerator = v * 20; break;
    }
    if (numerator > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(numerator / divisor);
    return true;
  }
  double d = 0;
  switch (m.unit) {
    case Unit::cm: d = m.value * 144000 / 254 + 0.5; break;
    case Unit::in: d = m.value * 1440 + 0.5; break;
    case Unit::mm: d = m.value * 14400 / 254 + 0.5; break;
    case Unit::pc: d = m.value * 240 + 0.5; break;
    case Unit::pt: d = m.value * 20 + 0.5; break;
  }
  return DoubleTo<std::uint32_t>(d, out);
}

// Optional '-' and a universal measure in EMU, as a signed 64-bit value.
bool SignedEmu(View v, std::int64_t& out) {
  bool negative = false;
  if (!v.empty() && v[0] == u'-') {
    negative = true;
    v.remove_prefix(1);
  }
  Measure m;
  std::uint64_t emu = 0;
  if (!ReadUniversalMeasure(v, UINT64_MAX, m) || !MeasureToEmu(m, emu)) return false;
  // The negative side reaches one further, because -2^63 fits a signed 64-bit value and +2^63 does
  // not.
  if (emu > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) return false;
  // The negation is done in unsigned arithmetic, where it wraps; negating a signed value would
  // overflow for the magnitude 2^63.
  out = negative ? static_cast<std::int64_t>(0u - emu) : static_cast<std::int64_t>(emu);
  return true;
}

bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// "+"? digits only, as an unsigned 32-bit value.
bool UnsignedDigits32(View v, std::uint32_t& out) {
  if (!v.empty() && v[0] == u'+') v.remove_prefix(1);
  std::uint64_t m = 0;
  if (!ReadAllDigits(v, m) || m > 0xFFFFFFFFull) return false;
  out = static_cast<std::uint32_t>(m);
  return true;
}
// Looks at the shape alone, without a range test. The measure parsers use it to choose between the
// bare-number form and the form with a unit.
bool IsUnsignedDigits(View v) {
  if (!v.empty() && v[0] == u'+') v.remove_prefix(1);
  if (v.empty()) return false;
  for (char16_t c : v) {
    if (!IsDigit(c)) return false;
  }
  return true;
}
bool IsSignedDigits(View v) {
  if (!v.empty() && (v[0] == u'+' || v[0] == u'-')) v.remove_prefix(1);
  return IsUnsignedDigits(v);
}

// ---- on/off words ----

const char16_t* const kOnOffWords[] = {u"0", u"1", u"false", u"off", u"on", u"true"};
// Parallel to kOnOffWords: the position FindName returns for a word selects its value here, so
// "off" at position 3 gives false. Change both arrays together.
constexpr bool kOnOffValues[] = {false, true, false, false, true, true};

// ---- system colours ----

constexpr std::int32_t kSystemColorIndexes[kSystemColorNameCount] = {
    21, 22, 10, 2, 12, 1, 15, 20, 16, 18, 9, 27, 28, 17, 13,
    14, 26, 11, 3, 19, 24, 23, 4, 30, 29, 7, 0, 5, 6, 8};

// ---- CSS units ----

const char16_t* const kCssUnits[] = {u"%", u"cm", u"em", u"ex", u"in", u"mm", u"pc", u"pt", u"px"};

}  // namespace

// Parallel to kSystemColorIndexes: position 6, "btnFace", goes with colour index 15. Moving or
// adding a name means doing the same in that array.
const char16_t* const SystemColorNameTable[kSystemColorNameCount] = {
    u"3dDkShadow", u"3dLight", u"activeBorder", u"activeCaption", u"appWorkspace", u"background",
    u"btnFace", u"btnHighlight", u"btnShadow", u"btnText", u"captionText", u"gradientActiveCaption",
    u"gradientInactiveCaption", u"grayText", u"highlight", u"highlightText", u"hotLight",
    u"inactiveBorder", u"inactiveCaption", u"inactiveCaptionText", u"infoBk", u"infoText", u"menu",
    u"menuBar", u"menuHighlight", u"menuText", u"scrollBar", u"window", u"windowFrame",
    u"windowText"};

// ---- integers and flags ----

bool ParseInt64(View v, std::int64_t& out) {
  // Cleared first, so a caller that ignores the return value sees 0 after a failure. The narrower
  // integer parsers do the same.
  out = 0;
  bool negative = false;
  if (!v.empty() && (v[0] == u'+' || v[0] == u'-')) {
    negative = v[0] == u'-';
    v.remove_prefix(1);
  }
  std::uint64_t m = 0;
  // Both signs share the limit INT64_MAX, so the negation below cannot overflow; the text of -2^63
  // is refused.
  if (!ReadAllDigits(v, m) || m > 0x7FFFFFFFFFFFFFFFull) return false;
  out = negative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  return true;
}

bool ParseInt32(View v, std::int32_t& out) {
  out = 0;
  std::int64_t r = 0;
  if (!ParseInt64(v, r) || !FitsInt32(r)) return false;
  out = static_cast<std::int32_t>(r);
  return true;
}

bool ParseInt8(View v, std::int8_t& out) {
  out = 0;
  std::int64_t r = 0;
  if (!ParseInt64(v, r) || r < -128 || r > 127) return false;
  out = static_cast<std::int8_t>(r);
  return true;
}

bool ParseUInt32(View v, std::uint32_t& out) {
  out = 0;
  std::int64_t r = 0;
  // The text is parsed as signed, so a leading '+' is accepted and "-0" gives 0, while other
  // negative numbers fail.
  if (!ParseInt64(v, r) || r < 0 || r > 0xFFFFFFFFll) return false;
  out = static_cast<std::uint32_t>(r);
  return true;
}

// Leaves the output untouched on failure, unlike the integer parsers, so a caller's default
// survives an unknown word. The match is case-sensitive.
bool ParseBoolean(View v, bool& out) {
  if (v == u"0" || v == u"false") {
    out = false;
    return true;
  }
  if (v == u"1" || v == u"true") {
    out = true;
    return true;
  }
  return false;
}

bool IsBoolean(View v) { return v == u"0" || v == u"1" || v == u"false" || v == u"true"; }

bool ParseOnOff(View v, bool& out) {
  const std::int32_t i = FindName(v, kOnOffWords, 6);
  if (i < 0) return false;
  out = kOnOffValues[i];
  return true;
}

// Rewrites "off" and "on" to the words ParseBoolean knows; "0", "1", "false" and "true" stay as
// they are. For an unknown word it returns false and leaves the value alone.
bool NormalizeOnOff(std::u16string& value) {
  const std::int32_t i = FindName(View(value), kOnOffWords, 6);
  if (i < 0) return false;
  if (value == u"off") value = u"false";
  else if (value == u"on") value = u"true";
  return true;
}

// Reads the first n characters, most significant bit first, and ignores what follows: "0110" with
// n = 4 gives 6. A shorter text fails, and so does an n outside 1 to 32.
bool ParseBinaryDigits(View v, std::uint32_t n, std::uint32_t& out) {
  if (n < 1 || n > 32 || v.size() < n) return false;
  std::uint32_t r = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (v[i] != u'0' && v[i] != u'1') return false;
    r = (r << 1) | std::uint32_t(v[i] - u'0');
  }
  out = r;
  return true;
}

// Reads the first n characters and ignores the rest. Callers in this file ask for 3, 4 or 6
// digits, which fit the 32-bit result.
bool ParseHexDigits(View v, std::uint32_t n, std::uint32_t& out) {
  if (n < 1 || v.size() < n) return false;
  std::uint32_t r = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const int h = HexValue(v[i]);
    if (h < 0) return false;
    r = (r << 4) | std::uint32_t(h);
  }
  out = r;
  return true;
}

bool ParseLanguageId(View v, LCID& out) {
  std::uint32_t hex = 0;
  // The hex form is tried first, so "1033" means 0x1033, not decimal 1033. The decimal step is
  // reached when the text has fewer than four characters or a non-hex one among the first four;
  // "en-US" fails both steps and is looked up as a tag.
  if (ParseHexDigits(v, 4, hex)) {
    out = hex;
    return true;
  }
  std::uint32_t number = 0;
  if (ParseUInt32(v, number) && number != 0) {
    out = number;
    return true;
  }
  // A zero identifier after masking to 16 bits counts as not found.
  out = LookupLanguageTag(v) & 0xFFFFu;
  return out != 0;
}

// ---- measures ----

bool ParseUniversalMeasureEmu(View v, std::uint64_t& out) {
  out = 0;
  Measure m;
  std::uint64_t r = 0;
  if (!ReadUniversalMeasure(v, UINT64_MAX, m) || !MeasureToEmu(m, r)) return false;
  out = r;
  return true;
}

bool ParseUniversalMeasureTwips(View v, std::uint32_t& out) {
  out = 0;
  Measure m;
  std::uint32_t r = 0;
  // The 32-bit limit on the integer part is what keeps the 64-bit products in MeasureToTwips
  // exact.
  if (!ReadUniversalMeasure(v, 0xFFFFFFFFull, m) || !MeasureToTwips(m, r)) return false;
  out = r;
  return true;
}

bool ParseMeasureToTwips(View v, std::int32_t& out) {
  out = 0;
  std::int64_t emu = 0;
  if (!SignedEmu(v, emu)) return false;
  // Rounded to the nearest twip, halves away from zero, so that a negative
  // measure gives the negated twips of its magnitude.
  const std::uint64_t magnitude =
      emu < 0 ? 0u - static_cast<std::uint64_t>(emu) : static_cast<std::uint64_t>(emu);
  // One twip is 635 EMU (914400 / 1440), and 317 is half of that rounded down. "-1pt" has
  // magnitude 12700, so 13017 / 635 = 20 and the result is -20.
  const std::int64_t rounded = static_cast<std::int64_t>((magnitude + 317) / 635);
  const std::int64_t twips = emu < 0 ? -rounded : rounded;
  if (!FitsInt32(twips)) return false;
  out = static_cast<std::int32_t>(twips);
  return true;
}

bool ParseTwipsMeasure(View v, std::uint32_t& out) {
  out = 0;
  // The shape decides the form: a bare number is already in twips, and one too large fails here
  // instead of being tried as a measure. "240" and "12pt" both give 240.
  if (IsUnsignedDigits(v)) return UnsignedDigits32(v, out);
  return ParseUniversalMeasureTwips(v, out);
}

bool ParseSignedTwipsMeasure(View v, std::int32_t& out) {
  out = 0;
  if (IsSignedDigits(v)) return ParseInt32(v, out);
  return ParseMeasureToTwips(v, out);
}

bool ParseHpsMeasure(View v, std::uint32_t& out) {
  out = 0;
  if (IsUnsignedDigits(v)) return UnsignedDigits32(v, out);
  std::uint32_t twips = 0;
  if (!ParseUniversalMeasureTwips(v, twips)) return false;
  // A half-point is 10 twips, so "12pt" becomes 240 twips and then 24. The division drops the
  // remainder: "0.3pt" is 6 twips and gives 0. Bare digits, handled above, are already
  // half-points.
  out = twips / 10;
  return true;
}

bool ParseSignedHpsMeasure(View v, std::int32_t& out) {
  out = 0;
  if (IsSignedDigits(v)) return ParseInt32(v, out);
  std::int32_t twips = 0;
  if (!ParseMeasureToTwips(v, twips)) return false;
  // Signed division truncates toward zero, so "-1.3pt", which is -26 twips, gives -2.
  out = twips / 10;
  return true;
}

bool ParseCoordinate(View v, std::int64_t& out) {
  out = 0;
  std::int64_t r = 0;
  if (IsSignedDigits(v)) {
    // A bare number is taken as EMU without conversion and must lie within the coordinate limits,
    // both ends included.
    if (!ParseInt64(v, r) || r < kMinCoordinate || r > kMaxCoordinate) return false;
    out = r;
    return true;
  }
  if (!SignedEmu(v, r)) return false;
  out = r;
  return true;
}

// Accepts bare digits with an optional sign but no unit, so "5pt" fails here although
// ParseCoordinate takes it.
bool ParsePositiveCoordinate(View v, std::int64_t& out) {
  out = 0;
  std::int64_t r = 0;
  if (!ParseInt64(v, r) || r < 0 || r > kMaxCoordinate) return false;
  out = r;
  return true;
}

bool ParseCoordinate32(View v, std::int32_t& out) {
  out = 0;
  if (IsSignedDigits(v)) return ParseInt32(v, out);
  std::int64_t r = 0;
  if (!SignedEmu(v, r) || !FitsInt32(r)) return false;
  out = static_cast<std::int32_t>(r);
  return true;
}

bool ParsePositiveCoordinate32(View v, std::int32_t& out) {
  // Parsed into a local so that a negative value, which ParseCoordinate32 accepts, does not reach
  // the caller.
  std::int32_t r = 0;
  if (!ParseCoordinate32(v, r) || r < 0) {
    out = 0;
    return false;
  }
  out = r;
  return true;
}

bool ParseLineWidth(View v, std::int32_t& out) {
  std::int32_t r = 0;
  // The limit is in EMU and equals 1584 points of 12700 EMU each, so "1584pt" is still accepted.
  if (!ParseCoordinate32(v, r) || r < 0 || r > 20116800) {
    out = 0;
    return false;
  }
  out = r;
  return true;
}

bool ParsePositiveFixedAngle(View v, std::int32_t& out) {
  std::int32_t r = 0;
  if (!ParseInt32(v, r) || r < 0 || r > 21600000) {
    out = 0;
    return false;
  }
  out = r;
  return true;
}

// Fails for an empty text alone. A number goes to out and leaves guide empty; any other text
// becomes the guide name while out holds kAdjAngleGuide. A number beyond 32 bits is therefore kept
// as a guide name too.
bool ParseAdjAngle(View v, std::int32_t& out, std::u16string& guide) {
  out = kAdjAngleGuide;
  guide.clear();
  if (v.empty()) return false;
  std::int32_t r = 0;
  if (ParseInt32(v, r)) {
    out = r;
    return true;
  }
  guide.assign(v);
  return true;
}

bool ParseAdjCoordinate(View v, std::int64_t& out, std::u16string& guide) {
  out = kAdjCoordinateGuide;
  guide.clear();
  if (v.empty()) return false;
  std::int64_t r = 0;
  // ParseCoordinate also takes units, so "1in" becomes 914400 and is not mistaken for a guide
  // name.
  if (ParseCoordinate(v, r)) {
    out = r;
    return true;
  }
  guide.assign(v);
  return true;
}

// ---- CSS lengths ----

std::int32_t ParseCssLength(View v, std::int32_t divisor, std::int32_t base,
                            std::int32_t defaultUnit) {
  // The result is in twips for units of length, and base * value / 100 for a percentage.
  // Unreadable or out-of-range text gives 0, which a caller cannot tell from a real zero length.
  if (v.empty()) return 0;
  std::size_t i = 0;
  bool negative = false;
  if (v[0] == u'-' || v[0] == u'+') {
    negative = v[0] == u'-';
    ++i;
  }
  std::uint64_t whole = 0;
  while (i < v.size() && IsDigit(v[i])) {
    if (!MulU64(whole, 10, whole) || !AddU64(whole, std::uint64_t(v[i] - u'0'), whole)) return 0;
    ++i;
  }
  std::uint64_t f = 0;
  std::uint64_t scale = 1;
  if (i < v.size() && v[i] == u'.') {
    ++i;
    while (i < v.size() && IsDigit(v[i])) {
      if (scale < 1000000000000000000ull) {
        f = f * 10 + std::uint64_t(v[i] - u'0');
        scale *= 10;
      }
      ++i;
    }
  } else if (whole == 0) {
    return 0;
  }
  bool hasExponent = false;
  bool negativeExponent = false;
  std::uint32_t exponent = 0;
  if (i < v.size() && (v[i] == u'e' || v[i] == u'E')) {
    std::size_t j = i + 1;
    bool expNegative = false;
    if (j < v.size() && (v[j] == u'-' || v[j] == u'+')) {
      expNegative = v[j] == u'-';
      ++j;
    }
    // An 'e' starts an exponent when a digit follows it, after an optional sign. In "2em" none
    // does, so i stays on the 'e' and the unit lookup sees "em".
    if (j < v.size() && IsDigit(v[j])) {
      hasExponent = true;
      negativeExponent = expNegative;
      while (j < v.size() && IsDigit(v[j])) {
        // Further digits are skipped once the exponent reaches 100000, so it cannot overflow. A
        // power that large is infinite as a double, and DoubleTo then rejects the product.
        if (exponent < 100000) exponent = exponent * 10 + std::uint32_t(v[j] - u'0');
        ++j;
      }
      i = j;
    }
  }
  std::int32_t unit = defaultUnit;
  if (i < v.size()) {
    if (defaultUnit != kCssUnitPlain) {
      // The unit is the position in kCssUnits, so the case labels below depend on that array's
      // order: 1 is cm, 7 is pt, 8 is px. With kCssUnitPlain the rest of the text is not looked
      // at.
      unit = FindName(v.substr(i), kCssUnits, 9);
      if (unit < 0) return 0;
    }
  }
  const bool exact = f == 0 && !hasExponent;
  std::int64_t result = 0;
  if (exact) {
    // Checked 64-bit arithmetic on the integer part.
    if (whole > 10000000000000ull) return 0;  // far beyond any 32-bit result
    const std::int64_t w = static_cast<std::int64_t>(whole);
    switch (unit) {
      case 1: result = (w * 144000 + 127) / 254; break;
      case 5: result = (w * 14400 + 127) / 254; break;
      case 4: result = w * 1440; break;
      case 6: result = w * 240; break;
      case 7: result = w * 20; break;
      case 8:
        if (divisor == 0) return 0;
        // The divisor acts as pixels per inch. With 96, "10px" gives (14400 + 48) / 96 = 150.
        result = (w * 1440 + divisor / 2) / divisor;
        break;
      case 0:
      case 2:
      case 3: {
        if (base == 0) return 0;
        std::int64_t p = 0;
        // The base may use all 32 bits, so the bound on w does not suffice here. The second test
        // leaves room for the 50 that rounds the division.
        if (__builtin_mul_overflow(std::int64_t(base), w, &p) || p > INT64_MAX - 50) return 0;
        result = (p + 50) / 100;
        break;
      }
      case kCssUnitEmu: result = (w + 317) / 635; break;
      case kCssUnitPlain: result = w; break;
      default: return 0;
    }
  } else {
    double h = static_cast<double>(whole) + static_cast<double>(f) / static_cast<double>(scale);
    if (hasExponent) {
      const double p = std::pow(10.0, static_cast<double>(exponent));
      h = negativeExponent ? h / p : h * p;
    }
    double d = 0;
    switch (unit) {
      case 1: d = h * 144000 / 254 + 0.5; break;
      case 5: d = h * 14400 / 254 + 0.5; break;
      case 4: d = h * 1440; break;
      case 6: d = h * 240; break;
      case 7: d = h * 20; break;
      case 8:
        if (divisor == 0) return 0;
        d = h * 1440 / divisor + 0.5;
        break;
      case 0:
      case 2:
      case 3:
        if (base == 0) return 0;
        d = base * h / 100 + 0.5;
        break;
      case kCssUnitEmu: d = h / 635 + 0.5; break;
      case kCssUnitPlain: d = h + 0.5; break;
      default: return 0;
    }
    if (!DoubleTo<std::int64_t>(d, result)) return 0;
  }
  // The sign is applied after the magnitude is rounded, so "-10px" gives exactly the negative of
  // "10px".
  if (negative) result = -result;
  if (!FitsInt32(result)) return 0;
  return static_cast<std::int32_t>(result);
}

// The result counts 65536ths, from 0 to 65536 for a whole. "32768f" states them directly, ".5"
// gives 32768, and a non-zero integer without the 'f' gives 65536.
bool ParseVmlFraction(View v, std::int32_t& out) {
  std::size_t i = 0;
  while (i < v.size() && v[i] == u' ') ++i;
  if (i == v.size()) return false;
  if (v[i] != u'.') {
    std::uint64_t number = 0;
    std::size_t digits = 0;
    while (i < v.size() && IsDigit(v[i])) {
      // Stops growing once past 65536, so any number of digits is safe from overflow and the clamp
      // below still sees that it was too large.
      if (number <= 65536) number = number * 10 + std::uint64_t(v[i] - u'0');
      ++i;
      ++digits;
    }
    if (digits == 0) return false;
    if (i < v.size() && v[i] == u'f') {
      out = static_cast<std::int32_t>(number > 65536 ? 65536 : number);
      return true;
    }
    // A non-zero integer part is already at least one whole, so "1.5" is clamped without reading
    // its fraction.
    if (number != 0) {
      out = 65536;
      return true;
    }
    if (i == v.size() || v[i] != u'.') {
      out = 0;
      return true;
    }
  }
  ++i;  // the '.'
  if (i == v.size() || !IsDigit(v[i])) return false;
  // 65536 * digits / 10^k rounded half up; 14 digits keep the product
  // within 64 bits, and later digits cannot move the result.
  std::uint64_t digits = 0;
  std::uint64_t scale = 1;
  while (i < v.size() && IsDigit(v[i])) {
    if (scale < 100000000000000ull) {
      digits = digits * 10 + std::uint64_t(v[i] - u'0');
      scale *= 10;
    }
    ++i;
  }
  if (digits == 0) {
    out = 0;
    return true;
  }
  // ".25" has digits 25 and scale 100: (1638400 + 50) / 100 = 16384.
  out = static_cast<std::int32_t>((digits * 65536u + scale / 2) / scale);
  return true;
}

// ---- percentages ----

bool ParsePercentage(View v, std::int32_t& out, bool percentFormOnly) {
  // The result is in thousandths of a percent, so "50%" gives 50000. A bare integer is taken as
  // already being in that unit, unless percentFormOnly is set.
  out = 0;
  if (!percentFormOnly && ParseInt32(v, out)) return true;
  out = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && v[i] == u'-') {
    negative = true;
    ++i;
  }
  std::int64_t whole = 0;
  std::size_t digits = 0;
  while (i < v.size() && IsDigit(v[i])) {
    whole = whole * 10 + (v[i] - u'0');
    // The bound keeps the accumulator small; 2147484 itself gets through, and the final 32-bit
    // test refuses its total.
    if (whole > 2147484) return false;  // whole * 1000 cannot fit 32 bits
    ++i;
    ++digits;
  }
  if (digits == 0) return false;
  std::int64_t fraction = 0;
  std::uint32_t k = 0;
  if (i < v.size() && v[i] == u'.') {
    ++i;
    std::size_t fdigits = 0;
    while (i < v.size() && IsDigit(v[i])) {
      // k counts the digits kept, leading zeros included, so that 10^k matches the fraction even
      // after later digits are dropped.
      if (fraction < 214748364) {
        fraction = fraction * 10 + (v[i] - u'0');
        ++k;
      }
      ++i;
      ++fdigits;
    }
    if (fdigits == 0) return false;
  }
  if (i == v.size() || v[i] != u'%') return false;
  std::int64_t part = 0;
  if (fraction != 0) {
    // Rounded fraction * 1000 / 10^k.  Beyond 18 digits the fraction
    // (below 2^31) contributes less than half a unit.
    if (k <= 18) {
      std::int64_t p10 = 1;
      for (std::uint32_t j = 0; j < k; ++j) p10 *= 10;
      // For "12.3456%" the fraction is 3456 and k is 4: (3456000 + 5000) / 10000 = 346, for a
      // total of 12346.
      part = (fraction * 1000 + p10 / 2) / p10;
    }
  }
  std::int64_t total = whole * 1000 + part;
  if (negative) total = -total;
  if (!FitsInt32(total)) return false;
  out = static_cast<std::int32_t>(total);
  return true;
}

bool ParsePositiveFixedPercentage(View v, std::int32_t& out, bool percentFormOnly) {
  // 100000 is 100%. The reset below is needed because ParsePercentage may have succeeded and left
  // a value outside this range.
  if (!ParsePercentage(v, out, percentFormOnly) || out < 0 || out > 100000) {
    out = 0;
    return false;
  }
  return true;
}

bool ParsePositivePercentage(View v, std::int32_t& out, bool percentFormOnly) {
  if (!ParsePercentage(v, out, percentFormOnly) || out < 0) {
    out = 0;
    return false;
  }
  return true;
}

bool ParseFixedPercentage(View v, std::int32_t& out, bool percentFormOnly) {
  if (!ParsePercentage(v, out, percentFormOnly) || out < -100000 || out > 100000) {
    out = 0;
    return false;
  }
  return true;
}

// kind says how to read out: 0 for a bare integer, 1 for twips, 2 for thousandths of a percent. A
// failure also leaves kind 0, so the return value has to be tested first.
bool ParseMeasurementOrPercent(View v, std::int32_t& out, std::int32_t& kind) {
  out = 0;
  kind = 0;
  if (IsSignedDigits(v)) return ParseInt32(v, out);
  if (ParsePercentage(v, out, true)) {
    kind = 2;
    return true;
  }
  if (ParseMeasureToTwips(v, out)) {
    kind = 1;
    return true;
  }
  out = 0;
  return false;
}

// ---- colours ----

bool ParseHexColor(View v, COLORREF& out) {
  if (v.size() < 2) return false;
  if (v[0] == u'#') v.remove_prefix(1);
  if (v.size() < 3) return false;
  std::uint32_t rgb = 0;
  if (v.size() >= 6) {
    if (!ParseHexDigits(v, 6, rgb)) return false;
  } else {
    std::uint32_t short_form = 0;
    if (!ParseHexDigits(v, 3, short_form)) return false;
    // Multiplying a digit by 17 doubles it, as 0xF * 17 = 0xFF, so "f80" becomes ff8800. Texts of
    // three to five digits use their first three.
    rgb = ((short_form >> 8) & 0xF) * 17 << 16 | ((short_form >> 4) & 0xF) * 17 << 8 |
          (short_form & 0xF) * 17;
  }
  // COLORREF keeps red in the low byte, so red and blue change places and green stays: FF8000
  // becomes 0x0080FF.
  out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  return true;
}

bool ParseHexColorOrAuto(View v, COLORREF& out) {
  if (v.empty()) return false;
  if (v == u"auto") {
    out = kAutoColor;
    return true;
  }
  return ParseHexColor(v, out);
}

bool ParseSystemColor(View v, COLORREF& out) {
  const std::int32_t pos = FindName(v, SystemColorNameTable, kSystemColorNameCount);
  if (pos < 0) return false;
  const int index = kSystemColorIndexes[pos];
  const COLORREF c = plat::GetSysColor(index);
  // 0 is also the valid colour black, so it is refused only when the index has no brush either.
  if (c == 0 && plat::GetSysColorBrush(index) == nullptr) return false;
  out = c;
  return true;
}

std::int32_t SystemColorIndex(std::int32_t position) {
  return (position >= 0 && position < kSystemColorNameCount) ? kSystemColorIndexes[position] : -1;
}

bool ParseVmlColor(View v, COLORREF& out) {
  if (v.empty()) return false;
  std::u16string text(v);
  const std::size_t bracket = text.find(u'[');
  if (bracket != std::u16string::npos) {
    text.erase(bracket);
    // Cutting "red [10]" at the bracket leaves "red " with a blank that would defeat the name
    // lookup. A text with nothing before the bracket fails, which also keeps text[0] below valid.
    if (TrimSpaces(text) == 0) return false;
  }
  if (text[0] == u'#') return ParseHexColor(text, out);
  // Basic colour names take precedence over system colour names. Hex digits without a '#' are
  // looked up as a name, not read as a colour.
  const std::int32_t basic = FindName(View(text), BasicColourNameTable, kBasicColourCount);
  if (basic >= 0) {
    out = BasicColourValueTable[basic];
    return true;
  }
  return ParseSystemColor(text, out);
}

// ---- X-strings ----

namespace {

// "_xHHHH_" at position i.
bool IsEscapeAt(const std::u16string& t, std::size_t i) {
  // The length test comes first because the other tests index up to six units past i.
  if (i + 7 > t.size() || t[i] != u'_' || t[i + 1] != u'x' || t[i + 6] != u'_') return false;
  for (std::size_t j = 2; j < 6; ++j) {
    if (HexValue(t[j + i]) < 0) return false;
  }
  return true;
}

// Writes four lower-case hex digits, so a tab becomes "_x0009_"; IsEscapeAt accepts either case
// when reading.
void AppendEscape(std::u16string& out, char16_t u) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  out += u"_x";
  out.push_back(kHex[(u >> 12) & 0xF]);
  out.push_back(kHex[(u >> 8) & 0xF]);
  out.push_back(kHex[(u >> 4) & 0xF]);
  out.push_back(kHex[u & 0xF]);
  out.push_back(u'_');
}

}  // namespace

void DecodeXString(std::u16string& text) {
  std::size_t i = 0;
  while ((i = text.find(u"_x", i)) != std::u16string::npos) {
    if (IsEscapeAt(text, i)) {
      char16_t u = 0;
      for (std::size_t j = 2; j < 6; ++j) u = char16_t((u << 4) | HexValue(text[i + j]));
      text.replace(i, 7, 1, u);
      // Continues behind the decoded unit so that it cannot start another escape: "_x005f_x0041_"
      // becomes "_x0041_" and not "A".
      i += 1;
    } else {
      i += 2;
    }
  }
}

void EncodeXString(std::u16string& text, bool escapeTabsAndLineFeeds) {
  // First the escapes of the code units, remembering which '_' come from the
  // text itself.
  std::u16string escaped;
  // Holds one flag per unit of escaped and must stay the same length, since the last loop indexes
  // both with p.
  std::vector<bool> literalUnderscore;
  escaped.reserve(text.size());
  literalUnderscore.reserve(text.size());
  auto keep = [&](char16_t u) {
    escaped.push_back(u);
    literalUnderscore.push_back(u == u'_');
  };
  auto escape = [&](char16_t u) {
    AppendEscape(escaped, u);
    // Units written by an escape are marked false, so their own underscores are not escaped a
    // second time.
    literalUnderscore.resize(escaped.size(), false);
  };
  for (std::size_t j = 0; j < text.size(); ++j) {
    const char16_t u = text[j];
    // A zero unit ends the text; what follows it is dropped from the result.
    if (u == 0) break;
    if (u == u'\t' || u == u'\n') {
      if (escapeTabsAndLineFeeds) {
        escape(u);
      } else {
        keep(u);
      }
      continue;
    }
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xFDD0 && u <= 0xFDEF) || u == 0xFFFE ||
        u == 0xFFFF) {
      escape(u);
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (j + 1 < text.size() && text[j + 1] >= 0xDC00 && text[j + 1] <= 0xDFFF) {
        const char16_t low = text[j + 1];
        const std::uint32_t cp = 0x10000u + ((std::uint32_t(u) - 0xD800u) << 10) +
                                 (std::uint32_t(low) - 0xDC00u);
        // Matches the last two code points of each supplementary plane. Both halves are escaped
        // separately: U+1FFFE becomes "_xd83f__xdffe_", which DecodeXString joins into the pair
        // again.
        if ((cp & 0xFFFEu) == 0xFFFEu) {
          escape(u);
          escape(low);
        } else {
          keep(u);
          keep(low);
        }
        // Steps over the low half, which the loop would otherwise meet as a lone surrogate.
        ++j;
      }
      continue;  // a high surrogate without its low half is dropped
    }
    if (u >= 0xDC00 && u <= 0xDFFF) continue;  // a lone low surrogate is dropped
    keep(u);
  }
  // Then every '_' of the text that would begin a decodable "_xHHHH_" in the
  // result becomes "_x005f_", so that decoding gives the text back.  Testing
  // the result rather than the text also covers a sequence whose closing '_'
  // is the start of an escape made above.
  std::u16string out;
  out.reserve(escaped.size() + 16);
  for (std::size_t p = 0; p < escaped.size(); ++p) {
    // The text "_x0041_" thus becomes "_x005f_x0041_", while an underscore that begins no complete
    // escape, as in "a_b", is copied unchanged.
    if (literalUnderscore[p] && IsEscapeAt(escaped, p)) {
      out += u"_x005f_";
    } else {
      out.push_back(escaped[p]);
    }
  }
  text.swap(out);
}
