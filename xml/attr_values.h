// Readers of attribute values: each turns one value into a number, flag,
// measure, colour or decoded string, writes it through the output argument
// and returns true on success.  Unless noted, a reader sets its output to 0
// first and leaves it 0 on failure; readers marked "untouched" write only on
// success.  Arithmetic is checked: a value whose result does not fit the
// output type fails.  No reader throws on bad text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

// Integers: optional sign, then decimal digits and nothing else.
bool ParseInt64(std::u16string_view value, std::int64_t& out);
bool ParseInt32(std::u16string_view value, std::int32_t& out);
bool ParseInt8(std::u16string_view value, std::int8_t& out);
bool ParseUInt32(std::u16string_view value, std::uint32_t& out);

// Flags (untouched on failure).  ParseBoolean: "0", "false", "1", "true".
// ParseOnOff also accepts "off" and "on".  Words are case-sensitive.
bool ParseBoolean(std::u16string_view value, bool& out);
bool IsBoolean(std::u16string_view value);
bool ParseOnOff(std::u16string_view value, bool& out);
// True for the six on/off words; rewrites "off" to "false" and "on" to "true".
bool NormalizeOnOff(std::u16string& value);

// The first n characters as binary (n 1..32) or hexadecimal (n >= 1; more than
// 8 digits keep the low 32 bits) digits; later characters are ignored.
// Untouched on failure.
bool ParseBinaryDigits(std::u16string_view value, std::uint32_t n, std::uint32_t& out);
bool ParseHexDigits(std::u16string_view value, std::uint32_t n, std::uint32_t& out);
// Four leading hexadecimal digits, else a non-zero decimal, else a language
// tag (low 16 bits of its LCID; 0 and false for an unknown tag).
bool ParseLanguageId(std::u16string_view value, LCID& out);

// Universal measures: a number and a two-letter unit (cm, in, mm, pc, pi, pt).
bool ParseUniversalMeasureEmu(std::u16string_view value, std::uint64_t& out);
bool ParseUniversalMeasureTwips(std::u16string_view value, std::uint32_t& out);
// Optional '-' and a universal measure, in twips: (|EMU| + 317) / 635 with
// the sign of the measure.
bool ParseMeasureToTwips(std::u16string_view value, std::int32_t& out);

bool ParseTwipsMeasure(std::u16string_view value, std::uint32_t& out);
bool ParseSignedTwipsMeasure(std::u16string_view value, std::int32_t& out);
bool ParseHpsMeasure(std::u16string_view value, std::uint32_t& out);
bool ParseSignedHpsMeasure(std::u16string_view value, std::int32_t& out);

// Coordinates in EMU.
inline constexpr std::int64_t kMinCoordinate = -27273042329600LL;
inline constexpr std::int64_t kMaxCoordinate = 27273042316900LL;
bool ParseCoordinate(std::u16string_view value, std::int64_t& out);
bool ParsePositiveCoordinate(std::u16string_view value, std::int64_t& out);
bool ParseCoordinate32(std::u16string_view value, std::int32_t& out);
bool ParsePositiveCoordinate32(std::u16string_view value, std::int32_t& out);
// An integer or a universal measure in EMU, within 0..20116800.
bool ParseLineWidth(std::u16string_view value, std::int32_t& out);
// 60000ths of a degree within 0..21600000.
bool ParsePositiveFixedAngle(std::u16string_view value, std::int32_t& out);

// A number, or any other non-empty text taken as a guide name: the output is
// then INT_MAX (angle) or INT64_MIN (coordinate).  Fails only when empty.
inline constexpr std::int32_t kAdjAngleGuide = 0x7FFFFFFF;
inline constexpr std::int64_t kAdjCoordinateGuide = INT64_MIN;
bool ParseAdjAngle(std::u16string_view value, std::int32_t& out, std::u16string& guide);
bool ParseAdjCoordinate(std::u16string_view value, std::int64_t& out, std::u16string& guide);

// CSS and VML lengths.  `pixelDivisor` is the resolution for "px" (0 gives
// 0), `percentBase` the base of "%", "em" and "ex"; `defaultUnit` is a unit
// position (0 "%", 1 "cm", 2 "em", 3 "ex", 4 "in", 5 "mm", 6 "pc", 7 "pt",
// 8 "px") or -1 (a unit is required), -2 (plain number, unit text ignored),
// -3 (EMU).  Returns the length (twips for the fixed units); 0 on failure.
inline constexpr std::int32_t kCssUnitRequired = -1;
inline constexpr std::int32_t kCssUnitPlain = -2;
inline constexpr std::int32_t kCssUnitEmu = -3;
std::int32_t ParseCssLength(std::u16string_view value, std::int32_t pixelDivisor,
                            std::int32_t percentBase, std::int32_t defaultUnit);
// VML fraction in 16.16 fixed point, 0..65536 (untouched on failure).
bool ParseVmlFraction(std::u16string_view value, std::int32_t& out);

// Percentages in thousandths of a percent.  Unless `percentFormOnly`, a plain
// integer is taken as it stands; else "[-]digits[.digits]%".
bool ParsePercentage(std::u16string_view value, std::int32_t& out, bool percentFormOnly = false);
bool ParsePositiveFixedPercentage(std::u16string_view value, std::int32_t& out,
                                  bool percentFormOnly = false);
bool ParsePositivePercentage(std::u16string_view value, std::int32_t& out,
                             bool percentFormOnly = false);
bool ParseFixedPercentage(std::u16string_view value, std::int32_t& out,
                          bool percentFormOnly = false);
// Table widths: an integer (kind 0), a percentage (kind 2) or a measure in
// twips (kind 1).  Value and kind are 0 on failure.
bool ParseMeasurementOrPercent(std::u16string_view value, std::int32_t& out, std::int32_t& kind);

// Colours (COLORREF 0x00BBGGRR; untouched on failure).
inline constexpr COLORREF kAutoColor = 0xFF000000u;
bool ParseHexColor(std::u16string_view value, COLORREF& out);
bool ParseHexColorOrAuto(std::u16string_view value, COLORREF& out);
bool ParseVmlColor(std::u16string_view value, COLORREF& out);
bool ParseSystemColor(std::u16string_view value, COLORREF& out);
// COLOR_ index of position 0..29 of the system colour name table; -1 outside.
std::int32_t SystemColorIndex(std::int32_t position);
// The system colour names, sorted for FindName.
inline constexpr std::int32_t kSystemColorNameCount = 30;
extern const char16_t* const SystemColorNameTable[kSystemColorNameCount];

// ST_Xstring escapes "_xHHHH_".  Decoding is one pass.  Encoding escapes
// control characters (tabs and line feeds only on request), 0x7F-0x9F,
// non-characters and their surrogate halves, drops lone surrogates, cuts at
// NUL, and writes "_x005f_" for each '_' that would otherwise begin an escape,
// so that DecodeXString gives the text back.
void DecodeXString(std::u16string& text);
void EncodeXString(std::u16string& text, bool escapeTabsAndLineFeeds);
