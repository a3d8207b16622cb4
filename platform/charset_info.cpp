/*
 * Answers charset, code page and locale questions from constant tables, keeping no mutable state,
 * so calls may come in any order. TranslateCharsetInfo scans its rows from the top, while
 * GetLocaleInfoA turns the number found by DefaultAnsiCodePage into text. CodePageMaskIndex gives
 * the position of a character in CodePageMaskTable, and CodePageHolds tests a character by real
 * conversion instead of by table.
 */
#include "platform/charset_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace plat {

constinit const std::array<CharsetTranslation, 16> kCharsetTranslations = {{
    {0, 1252, 0x1},
    {238, 1250, 0x2},
    {204, 1251, 0x4},
    {161, 1253, 0x8},
    {162, 1254, 0x10},
    {177, 1255, 0x20},
    {178, 1256, 0x40},
    {186, 1257, 0x80},
    {163, 1258, 0x100},
    {222, 874, 0x10000},
    {128, 932, 0x20000},
    {134, 936, 0x40000},
    {129, 949, 0x80000},
    {136, 950, 0x100000},
    {130, 1361, 0x200000},
    {2, 42, 0x80000000u},
}};

BOOL TranslateCharsetInfo(DWORD source, CHARSETINFO* info, DWORD flags) {
  if (info == nullptr) return FALSE;
  for (const CharsetTranslation& row : kCharsetTranslations) {
    bool hit = false;
    switch (flags) {
      case TCI_SRCCHARSET: hit = source == row.charset; break;
      case TCI_SRCCODEPAGE: hit = source == row.codePage; break;
      // A signature may carry several bits, and the first matching row wins: 0x6 has the bits of
      // 1250 and 1251 and gives 1250. A source of 0 matches no row.
      case TCI_SRCFONTSIG: hit = (source & row.csb0) != 0; break;
      default: return FALSE;
    }
    if (!hit) continue;
    *info = CHARSETINFO{};
    info->ciCharset = row.charset;
    info->ciACP = row.codePage;
    info->fs.fsCsb[0] = row.csb0;
    return TRUE;
  }
  return FALSE;
}

// The entries must stand in the order of kMaskedRanges, because CodePageMaskIndex computes
// positions from those ranges alone.
constinit const std::array<std::uint32_t, kCodePageMaskCount> CodePageMaskTable = {
#include "platform/codepage_masks.inc"
};

LCID GetUserDefaultLCID() { return 0x0409; }

namespace {

// Default ANSI code page by primary language.  Languages written only in
// Unicode have none and are left out, like the neutral ones.
struct LanguageCodePage {
  WORD primary;
  WORD codePage;
};
// Rows must stay in ascending order of primary language, since the lookup is a binary search.
constexpr LanguageCodePage kLanguageCodePages[] = {
    {0x01, 1256}, {0x02, 1251}, {0x03, 1252}, {0x04, 936},  {0x05, 1250}, {0x06, 1252},
    {0x07, 1252}, {0x08, 1253}, {0x09, 1252}, {0x0A, 1252}, {0x0B, 1252}, {0x0C, 1252},
    {0x0D, 1255}, {0x0E, 1250}, {0x0F, 1252}, {0x10, 1252}, {0x11, 932},  {0x12, 949},
    {0x13, 1252}, {0x14, 1252}, {0x15, 1250}, {0x16, 1252}, {0x18, 1250}, {0x19, 1251},
    {0x1A, 1250}, {0x1B, 1250}, {0x1C, 1250}, {0x1D, 1252}, {0x1E, 874},  {0x1F, 1254},
    {0x20, 1256}, {0x21, 1252}, {0x22, 1251}, {0x23, 1251}, {0x24, 1250}, {0x25, 1257},
    {0x26, 1257}, {0x27, 1257}, {0x29, 1256}, {0x2A, 1258}, {0x2C, 1254}, {0x2D, 1252},
    {0x2E, 1252}, {0x2F, 1251}, {0x36, 1252}, {0x38, 1252}, {0x3C, 1252}, {0x3D, 1255},
    {0x3E, 1252}, {0x3F, 1251}, {0x40, 1251}, {0x41, 1252}, {0x43, 1254}, {0x44, 1251},
    {0x50, 1251}, {0x52, 1252}, {0x56, 1252}, {0x59, 1256}, {0x62, 1252}, {0x6E, 1252},
    {0x6F, 1252}, {0x80, 1256}, {0x8C, 1256}, {0x92, 1256},
};

}  // namespace

UINT DefaultAnsiCodePage(LCID locale) {
  const WORD primary = static_cast<WORD>(locale & 0x3FF);
  const auto it = std::lower_bound(
      std::begin(kLanguageCodePages), std::end(kLanguageCodePages), primary,
      [](const LanguageCodePage& row, WORD value) { return row.primary < value; });
  // The search stops at the first row not below the key, so a missing language lands on a
  // neighbour: 0x17 finds the row of 0x18 and must be refused.
  if (it == std::end(kLanguageCodePages) || it->primary != primary) return 0;
  return it->codePage;
}

int GetLocaleInfoA(LCID locale, DWORD type, char* data, int size) {
  if (type != LOCALE_IDEFAULTANSICODEPAGE || size < 0) return 0;
  const UINT codePage = DefaultAnsiCodePage(locale);
  if (codePage == 0) return 0;
  char text[16];
  // The added 1 counts the NUL, so 1252 gives 5.
  const int length = std::snprintf(text, sizeof text, "%u", codePage) + 1;
  if (size == 0) return length;
  if (data == nullptr || size < length) return 0;
  std::memcpy(data, text, static_cast<std::size_t>(length));
  return length;
}

int CodePageMaskIndex(char16_t c) {
  int base = 0;
  for (const MaskedRange& range : kMaskedRanges) {
    // The first range has 1,632 entries, so U+0E01 is at 1632 + 1 = 1633.
    if (c >= range.first && c <= range.last) return base + (c - range.first);
    base += range.last - range.first + 1;
  }
  return -1;
}

bool CodePageHolds(UINT codePage, char16_t c) {
  // Half of a surrogate pair is no character by itself.
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(codePage, 0, &c, 1, bytes, sizeof bytes, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  char16_t back[4];
  const int m = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, n, back, 4);
  // The round trip catches best-fit conversions, which yield a byte without setting usedDefault.
  return m == 1 && back[0] == c;
}

}  // namespace plat
