// Charsets, code pages and locales as the font code asks about them: the
// translation between a Windows charset and its ANSI code page, the font
// signature that carries the code pages a font covers, the default ANSI code
// page of a language, and the user's language.
//
// The answers come from fixed tables: this machine has no locale database of
// the kind the formats were made for, and a conversion must not depend on
// how the machine it runs on is set up.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"

// The Unicode subsets (usb) and code pages (csb) of a font.  Bit k of csb[0]
// stands for the k-th code page of the font-signature list (bit 0 1252,
// bit 1 1250, ..., bit 31 the symbol code page).
struct FONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
};
static_assert(sizeof(FONTSIGNATURE) == 24);

struct CHARSETINFO {
  UINT ciCharset;
  UINT ciACP;
  FONTSIGNATURE fs;
};
static_assert(sizeof(CHARSETINFO) == 32);

// TranslateCharsetInfo: what the source value is.
inline constexpr DWORD TCI_SRCCHARSET = 1;
inline constexpr DWORD TCI_SRCCODEPAGE = 2;
inline constexpr DWORD TCI_SRCFONTSIG = 3;

// Locale queries.
inline constexpr DWORD LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;

// Charsets with names of their own.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE MAC_CHARSET = 77;

// The Macintosh code page as a symbolic value, before it is resolved.
inline constexpr UINT CP_MACCP = 2;

namespace plat {

// The translation rows in their order: charset, ANSI code page and csb[0]
// bit of the charsets the platform knows (sixteen: the fifteen text
// charsets and the symbol charset).  The Macintosh charset is not among
// them: asked for it, the translation fails.
struct CharsetTranslation {
  BYTE charset;
  UINT codePage;
  DWORD csb0;
};
extern const std::array<CharsetTranslation, 16> kCharsetTranslations;

// Fills `info` from a charset (TCI_SRCCHARSET: `source` is the charset), a
// code page (TCI_SRCCODEPAGE: `source` is the code page) or a font
// signature's csb[0] (TCI_SRCFONTSIG: the first row whose bit it has).
// FALSE, with `info` untouched, when no row answers or `info` is null.
BOOL TranslateCharsetInfo(DWORD source, CHARSETINFO* info, DWORD flags);

// The user's language: US English.
LCID GetUserDefaultLCID();

// GetLocaleInfoA for LOCALE_IDEFAULTANSICODEPAGE: the decimal code page of
// the language's primary language written into `data` with its NUL.
// Returns the characters written (NUL included), the characters needed when
// `size` is 0, or 0 when the language is not known, the query is another,
// or the text does not fit.  The neutral languages (0, 0x400, 0x7F and
// 0xFFFF as primary language 0x3FF) are not known.
int GetLocaleInfoA(LCID locale, DWORD type, char* data, int size);

// The default ANSI code page of a primary language (LCID & 0x3FF); 0 when
// the language is not known.
UINT DefaultAnsiCodePage(LCID locale);

// The code pages whose characters the CodePageMaskTable records.  An entry
// holds the csb[0] bit (as in kCharsetTranslations) of each of them that
// holds the character: 0x1 for 1252 up to 0x100 for 1258, 0x10000 for 874,
// 0x20000 for 932.
inline constexpr std::array<UINT, 11> kMaskedCodePages = {1252, 1250, 1251, 1253, 1254, 1255,
                                                          1256, 1257, 1258, 874,  932};

// The characters the CodePageMaskTable covers: U+00A0-06FF, U+0E00-0E7F and
// U+2000-20CF, one entry each in that order (1,968 entries).
struct MaskedRange {
  char16_t first;
  char16_t last;
};
inline constexpr std::array<MaskedRange, 3> kMaskedRanges = {
    MaskedRange{0x00A0, 0x06FF}, MaskedRange{0x0E00, 0x0E7F}, MaskedRange{0x2000, 0x20CF}};
inline constexpr std::size_t kCodePageMaskCount = 1968;

// The code-page bits of each covered character (generated from this
// platform's code pages by tools/gen_codepage_masks).
extern const std::array<std::uint32_t, kCodePageMaskCount> CodePageMaskTable;

// Position of `c` in the table; -1 when the table does not cover it.
int CodePageMaskIndex(char16_t c);

// Whether the code page holds `c` as one character that converts back to
// `c` (no default character, no best fit).  The generator and its test use
// it; code pages the platform cannot convert hold nothing.
bool CodePageHolds(UINT codePage, char16_t c);

}  // namespace plat
