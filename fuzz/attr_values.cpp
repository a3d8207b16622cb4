// Runs every attribute-value reader, the date parser and the name lookups over
// the input read as UTF-16, and checks their promises: outputs of failed
// readers, the X-string round trip and the date's own formatting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/langtags.h"
#include "runtime/w3cdtf.h"
#include "xml/attr_values.h"
#include "xml/tokens.h"

namespace {

// Decodes the raw bytes into one UTF-16 string and passes the same view to the parsers in turn,
// trapping when a result breaks a rule. The output variables are reused from call to call, so the
// range checks look at them only after a parser reports success. The round-trip checks come last
// and work on copies, which leaves the original text as the reference to compare with.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The text Decode(Encode(s)) must give back: cut at the first NUL, without
// lone surrogates.
std::u16string Expected(const std::u16string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate is kept only when a low one follows, and ++i consumes that second half so
      // the next test does not drop it as lone. D83D DE00 is copied whole; from D83D 0041 only
      // 0041 survives.
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        out.push_back(u);
        out.push_back(s[++i]);
      }
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) continue;
    out.push_back(u);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Units are little-endian, and an odd last byte is dropped: 41 00 42 gives just "A".
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::u16string_view v(text);

  // Starting from 1 makes the check meaningful: a parser that fails without writing its output
  // leaves the 1 and traps.
  std::int64_t i64 = 1;
  if (!ParseInt64(v, i64)) Check(i64 == 0);
  std::int32_t i32 = 1;
  if (!ParseInt32(v, i32)) Check(i32 == 0);
  std::int8_t i8 = 1;
  if (!ParseInt8(v, i8)) Check(i8 == 0);
  std::uint32_t u32 = 1;
  if (!ParseUInt32(v, u32)) Check(u32 == 0);
  bool flag = true;
  ParseBoolean(v, flag);
  ParseOnOff(v, flag);
  IsBoolean(v);
  // The second argument runs from 0 to 39 here and 0 to 11 below, past the 32 binary or 8 hex
  // digits that fit in u32.
  ParseBinaryDigits(v, static_cast<std::uint32_t>(size % 40), u32);
  ParseHexDigits(v, static_cast<std::uint32_t>(size % 12), u32);
  LCID lcid = 0;
  ParseLanguageId(v, lcid);
  std::uint64_t u64 = 0;
  ParseUniversalMeasureEmu(v, u64);
  ParseUniversalMeasureTwips(v, u32);
  ParseMeasureToTwips(v, i32);
  ParseTwipsMeasure(v, u32);
  ParseSignedTwipsMeasure(v, i32);
  ParseHpsMeasure(v, u32);
  ParseSignedHpsMeasure(v, i32);
  ParseCoordinate(v, i64);
  ParsePositiveCoordinate(v, i64);
  ParseCoordinate32(v, i32);
  if (ParsePositiveCoordinate32(v, i32)) Check(i32 >= 0);
  if (ParseLineWidth(v, i32)) Check(i32 >= 0 && i32 <= 20116800);
  if (ParsePositiveFixedAngle(v, i32)) Check(i32 >= 0 && i32 <= 21600000);
  std::u16string guide;
  // Success may depend on emptiness alone, so text that is no number must be accepted too.
  Check(ParseAdjAngle(v, i32, guide) == !v.empty());
  Check(ParseAdjCoordinate(v, i64, guide) == !v.empty());
  for (std::int32_t unit = -3; unit <= 8; ++unit) ParseCssLength(v, 96, 1000, unit);
  // Since -1 is out of range, a success that never wrote the fraction traps.
  std::int32_t fraction = -1;
  if (ParseVmlFraction(v, fraction)) Check(fraction >= 0 && fraction <= 65536);
  ParsePercentage(v, i32, false);
  ParsePercentage(v, i32, true);
  if (ParsePositiveFixedPercentage(v, i32)) Check(i32 >= 0 && i32 <= 100000);
  if (ParseFixedPercentage(v, i32)) Check(i32 >= -100000 && i32 <= 100000);
  std::int32_t kind = 0;
  ParseMeasurementOrPercent(v, i32, kind);
  COLORREF color = 0;
  ParseHexColor(v, color);
  ParseHexColorOrAuto(v, color);
  ParseVmlColor(v, color);
  ParseSystemColor(v, color);
  LookupLanguageTag(v);
  FindElementIndex(v);
  FindAttributeIndex(v);
  FindNamespaceIndex(v);

  std::u16string copy = text;
  NormalizeOnOff(copy);
  copy = text;
  DecodeXString(copy);
  copy = text;
  // The low bit of the size picks the flag. As an odd last byte is dropped, inputs of 4 and 5
  // bytes can run the same text both ways, and the round trip must hold for each.
  EncodeXString(copy, (size & 1) != 0);
  DecodeXString(copy);
  Check(copy == Expected(text));

  CW3CDTFDate date;
  if (date.Parse(v)) {
    std::u16string out;
    Check(date.Format(out) && !out.empty());
    Check(date.FormatNoZone(out));
    // The UTC form read back as UTC is the same instant to the second.
    CW3CDTFDate again;
    Check(again.Parse(out + u"Z"));
    Check(again.time.wYear == date.time.wYear && again.time.wMonth == date.time.wMonth &&
          again.time.wDay == date.time.wDay && again.time.wHour == date.time.wHour &&
          again.time.wMinute == date.time.wMinute && again.time.wSecond == date.time.wSecond);
  }
  return 0;
}
