/*
 * Takes field instructions apart and converts the text and number codes they use. NextFieldSwitch
 * and NextFieldArgument move a position owned by the caller through the text, so calls to them can
 * alternate over one instruction. ParseFormatSwitch does its own scan and hands \* keywords to
 * FindFormatKeyword, which brings a spelling to its entry in the main keyword table; that entry's
 * code can then go through MapNumberFormatToHost. The alias tables and the index constants point
 * into the main table by position, so its order cannot change alone.
 */
#include "fields/field_scan.h"

#include <new>

#include "platform/text.h"
#include "runtime/memory.h"
#include "runtime/names.h"

namespace fld {

// Kept in code-unit order for the lookup. An entry put in or taken out shifts the indexes that the
// two alias tables and the constants kAlphabeticUpper to kRomanLower hold.
const FormatKeyword FormatSwitchTable[kFormatKeywordCount] = {
    {u"AIUEO", 20},         {u"ALPHABETIC", 3},    {u"ARABICABJAD", 48},
    {u"ARABICALPHA", 46},   {u"Arabic", 0},        {u"ArabicDash", 57},
    {u"BAHTTEXT", 255},     {u"CHARFORMAT", 255},  {u"CHINESENUM1", 37},
    {u"CHINESENUM2", 38},   {u"CHINESENUM3", 39},  {u"CHOSUNG", 25},
    {u"CIRCLENUM", 18},     {u"Caps", 255},        {u"CardText", 6},
    {u"DBCHAR", 14},        {u"DBNUM1", 10},       {u"DBNUM2", 11},
    {u"DBNUM3", 16},        {u"DBNUM4", 17},       {u"DollarText", 255},
    {u"FirstCap", 255},     {u"GANADA", 24},       {u"GB1", 26},
    {u"GB2", 27},           {u"GB3", 28},          {u"GB4", 29},
    {u"HEBREW1", 45},       {u"HEBREW2", 47},      {u"HINDIARABIC", 51},
    {u"HINDICARDTEXT", 52}, {u"HINDILETTER1", 49}, {u"HINDILETTER2", 50},
    {u"Hex", 8},            {u"IROHA", 21},        {u"KANJINUM1", 41},
    {u"KANJINUM2", 42},     {u"KANJINUM3", 43},    {u"Lower", 255},
    {u"MERGEFORMAT", 255},  {u"OrdText", 7},       {u"Ordinal", 5},
    {u"Roman", 1},          {u"SBCHAR", 15},       {u"THAIARABIC", 54},
    {u"THAICARDTEXT", 55},  {u"THAILETTER", 53},   {u"Upper", 255},
    {u"VIETCARDTEXT", 56},  {u"ZODIAC1", 30},      {u"ZODIAC2", 31},
    {u"ZODIAC3", 32},       {u"alphabetic", 4},    {u"roman", 2}};

// Spellings whose letter case matters, looked up before any case change: "ROMAN" leads to entry 42
// (Roman), but "alphabetisch" to entry 52 (alphabetic).
const FormatKeywordAlias FormatSwitchAliasTable[kFormatAliasCount] = {
    {u"ALPHABETISCH", 1}, {u"ARABIC", 4},   {u"ARABISCH", 4},      {u"Alphabetic", 1},
    {u"ROMAN", 42},       {u"Roman", 42},   {u"R\u00D6MISCH", 42}, {u"aLPHABETISCH", 52},
    {u"alphabetisch", 52}, {u"r\u00D6MISCH", 53}, {u"r\u00F6misch", 53}};

// Searched with an upper-cased key, so a keyword with a small ASCII letter here could not be
// found.
const FormatKeywordAlias LocalizedFormatSwitchTable[kLocalizedKeywordCount] = {
    {u"ALLEINITIAL", 13},     {u"ALPHABETISCH", 1},      {u"ARABE", 4},
    {u"ARABIC", 4},           {u"ARABICDASH", 5},        {u"ARABISCH", 4},
    {u"CAPS", 13},            {u"CARDTEXT", 14},         {u"COMFORMATO", 39},
    {u"DOLLARTEXT", 20},      {u"FIRSTCAP", 21},         {u"FORMATVERBINDEN", 39},
    {u"FUSIONFORMAT", 39},    {u"GROSSBUCHSTABEN", 47},  {u"GRO\u00DFSCHRIFT", 47},
    {u"GRUNDTEXT", 14},       {u"HEX", 33},              {u"INITIAL", 13},
    {u"KLEINBUCHSTABEN", 38}, {u"KLEINSCHRIFT", 38},     {u"LOWER", 38},
    {u"MIN\u00DAS", 38},      {u"ORDINAL", 41},          {u"ORDNUNGSZAHL", 41},
    {u"ORDTEXT", 40},         {u"ROMAN", 42},            {u"R\u00D6MISCH", 42},
    {u"SATZANFANGGROSS", 21}, {u"UPPER", 47},            {u"W\u00C4HRUNGSTEXT", 20},
    {u"ZEICHENFORMAT", 7}};

const char16_t* const PageFormatSwitchNames[5] = {u"Arabic", u"ROMAN", u"roman", u"ALPHABETIC",
                                                   u"alphabetic"};

}  // namespace fld

namespace {

// Positions in FormatSwitchTable, not numbering-format codes: entry 42 is "Roman" with code 1,
// entry 53 "roman" with code 2.
constexpr std::int32_t kAlphabeticUpper = 1;
constexpr std::int32_t kAlphabeticLower = 52;
constexpr std::int32_t kRomanUpper = 42;
constexpr std::int32_t kRomanLower = 53;

// NUL is no blank here, so the skipping loops of the two scanners stop at the end of the text,
// where their reader gives NUL.
bool IsBlank(char16_t c) { return c != 0 && c <= u' '; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Both record types begin with the keyword pointer, so one search serves them, given the record
// size as its stride.
template <class Record>
std::int32_t Search(const Record* table, std::int32_t count, std::u16string_view key) {
  return FindNameNInRecords(key.data(), key.size(), table, sizeof(Record), count);
}

}  // namespace

std::size_t NextFieldSwitch(std::u16string_view text, std::size_t& position, std::u16string& out) {
  out.clear();
  const auto at = [&](std::size_t i) -> char16_t { return i < text.size() ? text[i] : 0; };
  while (IsBlank(at(position))) ++position;
  if (at(position) != u'\\') return 0;
  const char16_t c = at(position + 1);
  if (c <= u' ') {
    ++position;
    return 0;
  }
  // These three names are complete in one character, so "\*roman" gives "*" and leaves the
  // position on "roman" for NextFieldArgument.
  if (c == u'#' || c == u'*' || c == u'@') {
    out.push_back(c);
    position += 2;
    return 1;
  }
  // A double quote ends the name too: \o"1-3" gives "o" and leaves the position on the quote,
  // where the argument scanner can start. A quote right behind the backslash gives length 0, with
  // the position on that quote.
  std::size_t end = position + 1;
  while (at(end) > u' ' && at(end) != u'"') ++end;
  out.assign(text.substr(position + 1, end - position - 1));
  position = end;
  return out.size();
}

std::size_t NextFieldArgument(std::u16string_view text, std::size_t& position,
                              std::u16string& out) {
  out.clear();
  const auto at = [&](std::size_t i) -> char16_t { return i < text.size() ? text[i] : 0; };
  while (IsBlank(at(position))) ++position;
  const char16_t c = at(position);
  if (c == 0 || c == u'\\') return 0;
  if (c == u'"' || c == u'\'') {
    std::size_t end = position + 1;
    while (end < text.size() && text[end] != 0 && text[end] != c) ++end;
    out.assign(text.substr(position + 1, end - position - 1));
    // An empty quoted argument also returns 0, but the position has moved behind it; only the
    // position tells it from the end of the text or a switch.
    position = at(end) == c ? end + 1 : end;
    return out.size();
  }
  // Quotes and backslashes inside an unquoted word are kept, so C:\a.doc comes out whole.
  std::size_t end = position;
  while (at(end) > u' ') ++end;
  out.assign(text.substr(position, end - position));
  position = end;
  return out.size();
}

// Tries the spelling as given first, then the aliases, then the upper-cased spelling in the main
// table and last in the localized one. The exact steps come first because case carries meaning:
// "Roman" and "roman" are different formats.
std::int32_t FindFormatKeyword(std::u16string& keyword) {
  std::int32_t index = Search(fld::FormatSwitchTable, fld::kFormatKeywordCount, keyword);
  if (index >= 0) return index;
  index = Search(fld::FormatSwitchAliasTable, fld::kFormatAliasCount, keyword);
  if (index >= 0) {
    index = fld::FormatSwitchAliasTable[index].index;
    keyword = fld::FormatSwitchTable[index].keyword;
    return index;
  }
  std::u16string upper = keyword;
  // Taken from the spelling as read, since upper-casing loses the difference between capital and
  // small figures.
  const bool lowerStart = !keyword.empty() && keyword[0] >= u'a' && keyword[0] <= u'z';
  if (MakeUpperAscii(upper)) {
    index = Search(fld::FormatSwitchTable, fld::kFormatKeywordCount, upper);
    if (index >= 0) {
      // "aLPHABETIC" is found as entry 1 but its small first letter asks for entry 52. The test
      // has to come before the keyword is overwritten.
      if (index == kAlphabeticUpper && keyword[0] == u'a') index = kAlphabeticLower;
      keyword = fld::FormatSwitchTable[index].keyword;
      return index;
    }
  }
  index = Search(fld::LocalizedFormatSwitchTable, fld::kLocalizedKeywordCount, upper);
  if (index < 0) return -1;
  index = fld::LocalizedFormatSwitchTable[index].index;
  // The same choice for localized spellings: "rOMAN" is found as "ROMAN", entry 42, and becomes
  // entry 53, "roman".
  if (lowerStart && index == kAlphabeticUpper) index = kAlphabeticLower;
  if (lowerStart && index == kRomanUpper) index = kRomanLower;
  keyword = fld::FormatSwitchTable[index].keyword;
  return index;
}

std::int32_t ParseFormatSwitch(std::u16string_view text, std::int32_t fallback) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < n && text[i] <= u' ') ++i;
  };
  skipBlanks();
  if (i == n) return fallback;
  // Passes over a leading quoted text or word, so that a backslash within it is not taken for a
  // switch. A leading quote that is never closed gives the fallback.
  if (text[i] == u'"') {
    const std::size_t close = text.find(u'"', i + 1);
    if (close == std::u16string_view::npos) return fallback;
    i = close + 1;
  } else if (text[i] != u'\\') {
    while (i < n && text[i] > u' ') ++i;
  }
  std::u16string argument;
  // Every round starts behind the backslash it found, so the scan always moves on and ends when no
  // backslash is left.
  for (;;) {
    skipBlanks();
    const std::size_t slash = text.find(u'\\', i);
    if (slash == std::u16string_view::npos) return fallback;
    i = slash + 1;
    const char16_t name = i < n ? text[i] : 0;
    if (i < n) ++i;
    // A switch name may have two letters; the second is skipped so that it does not become part of
    // the argument.
    if (IsLetter(name) && i < n && IsLetter(text[i])) ++i;
    skipBlanks();
    argument.clear();
    if (i < n && text[i] == u'"') {
      std::size_t close = text.find(u'"', i + 1);
      // Unlike the leading text, an argument without its closing quote is accepted and runs to the
      // end.
      if (close == std::u16string_view::npos) close = n;
      argument.assign(text.substr(i + 1, close - i - 1));
      i = close < n ? close + 1 : n;
    } else {
      const std::size_t start = i;
      while (i < n && text[i] > u' ') ++i;
      argument.assign(text.substr(start, i - start));
    }
    if (name != u'*' || argument.empty()) continue;
    const std::int32_t index = FindFormatKeyword(argument);
    if (index < 0) return fallback;
    const std::int32_t code = fld::FormatSwitchTable[index].code;
    // Keywords such as MERGEFORMAT have code 255 and let the scan go on: "\* MERGEFORMAT \* roman"
    // passes entry 39 and returns 2 from entry 53.
    if (code != fld::kCodeNoFormat) return code;
  }
}

// The two number scales overlap without agreeing: code 2 is lower-case Roman and becomes host
// format 7, while host format 2 is the bullet. A code must therefore not be passed on unmapped.
std::int32_t MapNumberFormatToHost(std::int32_t code) {
  switch (code) {
    case fld::kCodeUpperRoman: return fld::kHostUpperRoman;
    case fld::kCodeLowerRoman: return fld::kHostLowerRoman;
    case fld::kCodeUpperLetter: return fld::kHostUpperLetter;
    case fld::kCodeLowerLetter: return fld::kHostLowerLetter;
    case fld::kCodeBullet: return fld::kHostBullet;
    default: return fld::kHostArabic;
  }
}

std::int32_t PageNumberFormatCode(std::int32_t formatIndex) {
  // Positions in the sorted list of the 63 number-format names.
  switch (formatIndex) {
    case 5: return fld::kCodeBullet;         // bullet
    case 46: return fld::kCodeLowerLetter;   // lowerLetter
    case 47: return fld::kCodeLowerRoman;    // lowerRoman
    // Gives 255, which MapNumberFormatToHost would turn into Arabic like any other code it does
    // not list.
    case 48: return fld::kCodeNoFormat;      // none
    case 60: return fld::kCodeUpperLetter;   // upperLetter
    case 61: return fld::kCodeUpperRoman;    // upperRoman
    default: return fld::kCodeArabic;
  }
}

// Works on raw text only: C:\a becomes C:\\a, and a second call would double both backslashes
// again.
void DoubleBackslashes(std::u16string& text) {
  // One pass into a new string: inserting in place would move the rest of
  // the text at every backslash.
  if (text.find(u'\\') == std::u16string::npos) return;
  std::u16string doubled;
  doubled.reserve(text.size() + text.size() / 4);
  for (const char16_t c : text) {
    doubled.push_back(c);
    if (c == u'\\') doubled.push_back(c);
  }
  text = std::move(doubled);
}

bool DecodeText(std::u16string& out, const void* bytes, std::int64_t count, std::uint32_t codePage) {
  out.clear();
  try {
    // A measured UTF-16 text is copied at once; for other code pages the measured length goes on
    // through the counted path below.
    if (count < 0) {
      if (codePage == 1200) {
        const std::int64_t length = SafeWcsLen(static_cast<const char16_t*>(bytes));
        if (length < 0) return false;
        out.assign(static_cast<const char16_t*>(bytes), static_cast<std::size_t>(length));
        return true;
      }
      count = SafeStrLen(static_cast<const char*>(bytes));
      if (count < 0) return false;
    }
    // Stands before the null test, so a null pointer with count 0 succeeds with empty text.
    if (count == 0) return true;
    if (bytes == nullptr) return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    const auto n = static_cast<std::size_t>(count);
    if (codePage == 1200) {
      // The count is in bytes, and an odd last byte is dropped: 5 bytes give 2 units. Joining the
      // bytes low one first needs no alignment of the source.
      out.resize(n / 2);
      for (std::size_t i = 0; i < n / 2; ++i) {
        out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
      }
      return true;
    }
    if (codePage == 1252 || codePage == 42) {
      out.resize(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = plat::Cp1252ToUnicode[p[i]];
      return true;
    }
    if (codePage != 0 && !plat::IsValidCodePage(codePage)) return false;
    // The conversion takes its length as an int, so a larger count would be cut by the cast.
    if (n > static_cast<std::size_t>(INT32_MAX)) return false;
    const char* src = reinterpret_cast<const char*>(p);
    // The first call, without an output buffer, asks for the size; the second fills the text,
    // which is then cut to the units really written.
    const int needed = plat::MultiByteToWideChar(codePage, 0, src, static_cast<int>(n), nullptr, 0);
    if (needed < 1) return false;
    out.resize(static_cast<std::size_t>(needed));
    const int written =
        plat::MultiByteToWideChar(codePage, 0, src, static_cast<int>(n), out.data(), needed);
    if (written < 1) {
      out.clear();
      return false;
    }
    out.resize(static_cast<std::size_t>(written));
    return true;
  } catch (...) {
    out.clear();
    return false;
  }
}
