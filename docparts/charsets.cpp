/*
 * Translates between charset bytes, code pages, signature bits and character-set names, working
 * from constant tables. Numeric queries walk CharsetInfoTable or kRtlRanges from the front and
 * stop at the first match, so the order of the rows decides between several candidates. A name is
 * folded to lower case, reduced to an alias form, and tried in both forms against two name tables.
 * The one value computed at run time is the mask of installed code pages, built on first request
 * and kept.
 */
#include "docparts/charsets.h"

#include <string>

#include "platform/text.h"
#include "runtime/names.h"

// Positions matter as well as contents: rows 0-15 each pair a real code page with one mask bit,
// and loops bounded by 16 rely on the symbol and default rows being last. The default row has mask
// 0, so a search by mask can't return it.
constinit const std::array<FR_CHARSET_INFO, kCharsetInfoRows> CharsetInfoTable = {{
    {1252, 0x1, 0},
    {1250, 0x2, 238},
    {1251, 0x4, 204},
    {1253, 0x8, 161},
    {1254, 0x10, 162},
    {1255, 0x20, 177},
    {1256, 0x40, 178},
    {1257, 0x80, 186},
    {1258, 0x100, 163},
    {874, 0x10000, 222},
    {932, 0x20000, 128},
    {936, 0x40000, 134},
    {949, 0x80000, 129},
    {950, 0x100000, 136},
    {1361, 0x200000, 130},
    {10000, 0x20000000, 77},
    {42, 0x80000000u, 2},
    {0, 0, 1},
}};

namespace {

// A name and its charset; -1 marks a name that has no charset and ends the
// search without one.
struct FR_CHARSET_NAME {
  const char16_t* name;
  std::int32_t charset;
};

// Both sorted by UTF-16 code unit.
constexpr FR_CHARSET_NAME CharsetQuickNames[] = {
    {u"big5", 136},           {u"gbk", 134},           {u"iso-8859-1", -1},
    {u"iso-8859-9", 162},     {u"iso88591", -1},       {u"iso88599", 162},
    {u"ks c-5601-1992", 130}, {u"ks_c-5601-1987", 129}, {u"ksc56011987", 129},
    {u"ksc56011992", 130},    {u"macintosh", 77},      {u"shift_jis", 128},
    {u"shiftjis", 128},       {u"windows-1250", 238},  {u"windows-1251", 204},
    {u"windows-1252", -1},    {u"windows-1253", 161},  {u"windows-1255", 177},
    {u"windows-1256", 178},   {u"windows-1257", 186},  {u"windows-1258", 163},
    {u"windows-874", 222},
};

// Consulted after both forms have missed in CharsetQuickNames, so a name in both tables is
// answered by the quick one. "gb2312" is found only here. A space sorts before "_", which puts "ks
// c-5601-1992" ahead of "ks_c_5601-1987".
constexpr FR_CHARSET_NAME CharsetRegisteredNames[] = {
    {u"big5", 136},           {u"gb2312", 134},          {u"ibm437", 254},
    {u"ibm850", 255},         {u"johab", 130},           {u"ks c-5601-1992", 130},
    {u"ks_c_5601-1987", 129}, {u"macintosh", 77},        {u"shift_jis", 128},
    {u"windows-1250", 238},   {u"windows-1251", 204},    {u"windows-1253", 161},
    {u"windows-1254", 162},   {u"windows-1255", 177},    {u"windows-1256", 178},
    {u"windows-1257", 186},   {u"windows-1258", 163},    {u"windows-874", 222},
    {u"x-mac-arabic", 84},    {u"x-mac-ce", 88},         {u"x-mac-chinesesimp", 80},
    {u"x-mac-chinesetrad", 81}, {u"x-mac-cyrillic", 89}, {u"x-mac-greek", 85},
    {u"x-mac-hebrew", 83},    {u"x-mac-japanese", 78},   {u"x-mac-korean", 79},
    {u"x-mac-thai", 87},      {u"x-mac-turkish", 86},
};

// The row count comes from the array type, so adding a name needs no second edit. The callers take
// a result of 0 or more as a row index and a negative one as a miss.
template <std::size_t N>
std::int32_t Lookup(const FR_CHARSET_NAME (&table)[N], const std::u16string& key) {
  return FindNameInRecords(key, table, sizeof(FR_CHARSET_NAME), static_cast<std::int32_t>(N));
}

// Both ends are inclusive. The ranges must stay ascending and apart, because the search gives up
// at the first range that starts beyond the character.
struct FR_RTL_RANGE {
  char16_t first;
  char16_t last;
  BYTE charset;
};
constexpr FR_RTL_RANGE kRtlRanges[] = {
    {0x0590, 0x05FF, 177}, {0x0600, 0x077F, 178}, {0x08A0, 0x08FF, 178}, {0xFB1D, 0xFB4F, 177},
    {0xFB50, 0xFDCF, 178}, {0xFDF0, 0xFDFF, 178}, {0xFE70, 0xFEFE, 178},
};

}  // namespace

// On false, `charset` keeps the value the caller gave it.
bool CharsetNameToCharset(std::u16string_view name, BYTE& charset) {
  std::u16string lower(name);
  MakeLowerAscii(lower);
  // The alias form: letters and digits only, then no "0" that does not
  // follow a digit.
  std::u16string alias;
  // Separators and non-ASCII characters drop out here: "ISO_8859-9" becomes "iso88599", which the
  // quick table maps to 162.
  for (char16_t c : lower) {
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) alias.push_back(c);
  }
  std::u16string key;
  for (std::size_t i = 0; i < alias.size(); ++i) {
    const char16_t c = alias[i];
    // The test looks at `alias`, not at the key built so far. In "cp00" the first zero follows a
    // letter and is dropped, while the second follows a digit and stays, giving "cp0".
    if (c == u'0' && !(i > 0 && alias[i - 1] >= u'0' && alias[i - 1] <= u'9')) continue;
    key.push_back(c);
  }
  const FR_CHARSET_NAME* found = nullptr;
  // The name as written goes before the alias, and a hit on a -1 row also ends the search, so
  // "windows-1252" never reaches the registered names.
  std::int32_t at = Lookup(CharsetQuickNames, lower);
  if (at >= 0) found = &CharsetQuickNames[at];
  if (found == nullptr && (at = Lookup(CharsetQuickNames, key)) >= 0) found = &CharsetQuickNames[at];
  if (found == nullptr && (at = Lookup(CharsetRegisteredNames, lower)) >= 0) {
    found = &CharsetRegisteredNames[at];
  }
  if (found == nullptr && (at = Lookup(CharsetRegisteredNames, key)) >= 0) {
    found = &CharsetRegisteredNames[at];
  }
  // The sign has to be tested before the cast: -1 as a BYTE would be 255, the charset listed for
  // "ibm850".
  if (found == nullptr || found->charset < 0) return false;
  charset = static_cast<BYTE>(found->charset);
  return true;
}

std::int32_t FindCharsetRowByMask(std::uint32_t mask) {
  if (mask == 0) return -1;
  for (std::size_t i = 0; i < CharsetInfoTable.size(); ++i) {
    // One shared bit is enough. Mask 0x6 meets rows 1 and 2 and gives row 1, code page 1250.
    if (CharsetInfoTable[i].mask & mask) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::uint32_t CodePageToCharsetMask(std::int32_t codePage) {
  if (codePage <= 0) return 0;
  // Stopping at 16 leaves out the symbol row, so code page 42 gives 0 and not the top bit.
  for (std::size_t i = 0; i < 16; ++i) {
    if (CharsetInfoTable[i].codePage == codePage) return CharsetInfoTable[i].mask;
  }
  return 0;
}

std::int32_t CharsetToCodePage(BYTE charset) {
  // Here all rows take part. A result of 0 can mean either the default charset 1 or a charset that
  // is not in the table.
  for (const FR_CHARSET_INFO& row : CharsetInfoTable) {
    if (row.charset == charset) return row.codePage;
  }
  return 0;
}

std::uint32_t GetInstalledCharsetMask() {
  // The platform's code pages do not change while the process runs.
  static const std::uint32_t installed = [] {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < 16; ++i) {
      if (plat::IsValidCodePage(static_cast<UINT>(CharsetInfoTable[i].codePage))) {
        mask |= CharsetInfoTable[i].mask;
      }
    }
    return mask;
  }();
  return installed;
}

BYTE CharsetForUnicodeRange(char16_t c) {
  // Settles characters below the first range, and those in the wide gap between 0x08FF and 0xFB1D,
  // without a loop.
  if (c < 0x0590 || (c > 0x08FF && c < 0xFB1D)) return 0;
  for (const FR_RTL_RANGE& range : kRtlRanges) {
    // 0x0780 passes the first two ranges and meets one starting at 0x08A0, so it ends here with 0.
    if (range.first > c) return 0;
    if (c <= range.last) return range.charset;
  }
  return 0;
}
