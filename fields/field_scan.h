// Field instructions taken apart: the switch and argument scanners, the
// general-format switch (\*) with its keywords in the five languages the
// host knows, numbering-format codes and their host formats, and two text
// helpers.  Instructions are UTF-16 texts such as " PAGE \* roman ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fld {

// A \* keyword and its numbering-format code (0 Arabic, 1 upper-case Roman,
// 2 lower-case Roman, 3 upper-case letters, 4 lower-case letters, 5 ordinal,
// 6 cardinal text, 7 ordinal text, 8 hexadecimal, 23 bullet, further codes
// for East Asian, Hebrew, Arabic, Hindi, Thai and Vietnamese numbers; 255 for
// keywords that are no number format).
struct FormatKeyword {
  const char16_t* keyword;
  std::int32_t code;
};
// A keyword that stands for an entry of the format-keyword table.
struct FormatKeywordAlias {
  const char16_t* keyword;
  std::int32_t index;
};

inline constexpr std::int32_t kFormatKeywordCount = 54;
inline constexpr std::int32_t kFormatAliasCount = 11;
inline constexpr std::int32_t kLocalizedKeywordCount = 31;
// Sorted by UTF-16 code unit (upper-case letters before lower-case ones).
extern const FormatKeyword FormatSwitchTable[kFormatKeywordCount];
extern const FormatKeywordAlias FormatSwitchAliasTable[kFormatAliasCount];
// Upper-case keywords of the German, French, Spanish and Portuguese forms,
// and upper-case spellings of English ones.
extern const FormatKeywordAlias LocalizedFormatSwitchTable[kLocalizedKeywordCount];
// The keywords written for page numbers and page counts by host numbering
// position: Arabic, upper and lower Roman, upper and lower letters.
extern const char16_t* const PageFormatSwitchNames[5];

// Numbering-format codes.
inline constexpr std::int32_t kCodeArabic = 0;
inline constexpr std::int32_t kCodeUpperRoman = 1;
inline constexpr std::int32_t kCodeLowerRoman = 2;
inline constexpr std::int32_t kCodeUpperLetter = 3;
inline constexpr std::int32_t kCodeLowerLetter = 4;
inline constexpr std::int32_t kCodeBullet = 23;
inline constexpr std::int32_t kCodeNoFormat = 255;

// Host numbering formats of page numbers and page counts.
inline constexpr std::int32_t kHostBullet = 2;
inline constexpr std::int32_t kHostArabic = 3;
inline constexpr std::int32_t kHostLowerLetter = 4;
inline constexpr std::int32_t kHostUpperLetter = 5;
inline constexpr std::int32_t kHostUpperRoman = 6;
inline constexpr std::int32_t kHostLowerRoman = 7;

}  // namespace fld

// The next switch at `position`: blanks and control characters (not NUL) are
// skipped; a backslash followed by a character above U+0020 gives the switch
// name in `out` ("#", "*" or "@" alone, else the characters up to a blank,
// control character or double quote) and its length, the position moved
// behind it.  0 otherwise, the position on the character that is no switch
// (after the backslash when a blank or the end follows it).  The end of the
// text counts as NUL.
std::size_t NextFieldSwitch(std::u16string_view text, std::size_t& position, std::u16string& out);
// The next argument at `position`: blanks skipped; a double quote or an
// apostrophe opens a quoted argument that runs to the same character or the
// end (the position moves behind the closing quote); otherwise the argument
// runs to the next blank or control character.  0, the position kept, at the
// end or at a backslash.
std::size_t NextFieldArgument(std::u16string_view text, std::size_t& position,
                              std::u16string& out);

// The position of a \* keyword in FormatSwitchTable, -1 when none; the
// keyword is rewritten to the table's form (it may grow: "ARABE" becomes
// "Arabic").
std::int32_t FindFormatKeyword(std::u16string& keyword);
// The numbering-format code the \* switches of an instruction's arguments
// ask for: the first keyword of a number format; `fallback` when there is
// none, or when an unknown keyword ends the scan first.
std::int32_t ParseFormatSwitch(std::u16string_view arguments, std::int32_t fallback);
// The host numbering format of a numbering-format code (Arabic for every
// code the host does not show).
std::int32_t MapNumberFormatToHost(std::int32_t code);
// The numbering-format code of a section's page-number format, given as its
// position among the 63 number-format names; 0 for a position outside them
// and for every format that the host shows in Arabic figures.
std::int32_t PageNumberFormatCode(std::int32_t formatIndex);

// Doubles every backslash of the text.
void DoubleBackslashes(std::u16string& text);
// Bytes of a code page as UTF-16.  `count` below 0: the bytes end with a NUL
// (a UTF-16 NUL for code page 1200) and are measured with checked reads.
// 1200 copies UTF-16, 1252 and 42 map through the Windows-1252 table, any
// other code page must be 0 or one the platform converts.  False, with `out`
// empty, on every failure.
bool DecodeText(std::u16string& out, const void* bytes, std::int64_t count, std::uint32_t codePage);
