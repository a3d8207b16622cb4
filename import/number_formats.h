// The 63 number-format names of page numbering and list levels, sorted by
// UTF-16 code unit; a format is stored as its index here.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/names.h"

inline constexpr const char16_t* NumberFormatTable[63] = {
    u"aiueo", u"aiueoFullWidth", u"arabicAbjad", u"arabicAlpha", u"bahtText", u"bullet",
    u"cardinalText", u"chicago", u"chineseCounting", u"chineseCountingThousand",
    u"chineseLegalSimplified", u"chosung", u"custom", u"decimal", u"decimalEnclosedCircle",
    u"decimalEnclosedCircleChinese", u"decimalEnclosedFullstop", u"decimalEnclosedParen",
    u"decimalFullWidth", u"decimalFullWidth2", u"decimalHalfWidth", u"decimalZero",
    u"dollarText", u"ganada", u"hebrew1", u"hebrew2", u"hex", u"hindiConsonants",
    u"hindiCounting", u"hindiNumbers", u"hindiVowels", u"ideographDigital",
    u"ideographEnclosedCircle", u"ideographLegalTraditional", u"ideographTraditional",
    u"ideographZodiac", u"ideographZodiacTraditional", u"iroha", u"irohaFullWidth",
    u"japaneseCounting", u"japaneseDigitalTenThousand", u"japaneseLegal", u"koreanCounting",
    u"koreanDigital", u"koreanDigital2", u"koreanLegal", u"lowerLetter", u"lowerRoman", u"none",
    u"numberInDash", u"ordinal", u"ordinalText", u"russianLower", u"russianUpper",
    u"taiwaneseCounting", u"taiwaneseCountingThousand", u"taiwaneseDigital", u"thaiCounting",
    u"thaiLetters", u"thaiNumbers", u"upperLetter", u"upperRoman", u"vietnameseCounting"};

// Index of a number-format name, -1 for a name outside the table.
inline std::int32_t FindNumberFormat(std::u16string_view name) {
  return FindName(name, NumberFormatTable, 63);
}
