// Charsets and code pages: the constant tables and small functions that
// translate between a Windows charset byte, its code page, the code page's
// bit in a font signature, and a character-set name of the document.  The
// font table import decides charsets with them, the font selection the code
// page of each run, the font table export the charset it writes, and the
// SYMBOL field the code page of its charset.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/types.h"

// One row: code page, its bit in the csb[0] word of a font signature, and
// its Windows charset.
struct FR_CHARSET_INFO {
  std::int32_t codePage;
  std::uint32_t mask;
  BYTE charset;
};

// The 18 rows in priority order (where several rows qualify the lowest
// wins): 1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932,
// 936, 949, 950, 1361, 10000 (Macintosh, 77), 42 (symbol, 2), 0 (default, 1).
inline constexpr std::size_t kCharsetInfoRows = 18;
extern const std::array<FR_CHARSET_INFO, kCharsetInfoRows> CharsetInfoTable;

// The charset of a character-set name (w:characterSet): the registered
// names and Windows code-page names that stand for a Windows charset other
// than ANSI, matched as written (A-Z folded) and in their alias form (only
// letters and digits, no zero that does not follow a digit).  False for
// every other name, the ANSI ones ("iso-8859-1", "windows-1252") included.
bool CharsetNameToCharset(std::u16string_view name, BYTE& charset);

// The first row whose mask meets `mask`; -1 for 0 or when none does.
std::int32_t FindCharsetRowByMask(std::uint32_t mask);
// The mask of the first of rows 0-15 with that code page; 0 for none and for
// code pages of 0 or less.
std::uint32_t CodePageToCharsetMask(std::int32_t codePage);
// The code page of the first row with that charset; 0 when none (charset 2
// gives 42, charset 1 gives 0).
std::int32_t CharsetToCodePage(BYTE charset);
// The masks of rows 0-15 whose code page the platform can convert.
std::uint32_t GetInstalledCharsetMask();
// The right-to-left charset of a character: 177 for Hebrew, 178 for Arabic
// ranges; 0 for every other character.
BYTE CharsetForUnicodeRange(char16_t c);
