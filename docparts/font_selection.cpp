// The font selection for inserted text: for every character the importer
// inserts, which of the run's four fonts and three languages it uses, and
// which charset and code page its host run gets.  A character whose choice
// differs from the one before closes the current run, so that each host run
// has one font, one charset and one language.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "docparts/charsets.h"
#include "import/cfimport.h"
#include "platform/text.h"
#include "runtime/error.h"

namespace {

enum : std::int32_t { kSlotAscii = 0, kSlotEastAsia = 1, kSlotHAnsi = 2, kSlotCs = 3 };
enum : std::int32_t { kLangVal = 0, kLangEastAsia = 1, kLangBidi = 2 };

// How a range of characters chooses its slot.
enum SlotRule : std::uint8_t {
  kAscii,
  kHAnsi,
  kEastAsia,
  kLatin1,              // U+00A0-00FF: by the hint table
  kLatinExtended,       // eastAsia under the hint when Chinese or in a Chinese font
  kEastAsiaUnderHint,   // eastAsia under the hint, else hAnsi
  kEastAsiaIfChinese,   // eastAsia under the hint when Chinese, else hAnsi
};

struct FR_SLOT_RANGE {
  char16_t first;
  SlotRule rule;
};

// Each row holds from its first character to the next row's.
constexpr FR_SLOT_RANGE kSlotRanges[] = {
    {0x0000, kAscii},          {0x0080, kHAnsi},
    {0x00A0, kLatin1},         {0x0100, kLatinExtended},
    {0x02B0, kEastAsiaUnderHint}, {0x0500, kHAnsi},
    {0x0590, kAscii},          {0x07C0, kHAnsi},
    {0x1100, kEastAsia},       {0x1200, kHAnsi},
    {0x1E00, kEastAsiaIfChinese}, {0x1F00, kHAnsi},
    {0x2000, kEastAsiaUnderHint}, {0x27C0, kHAnsi},
    {0x2E80, kEastAsiaUnderHint}, {0x2F00, kEastAsia},
    {0x2FE0, kHAnsi},          {0x2FF0, kEastAsia},
    {0x31A0, kHAnsi},          {0x3200, kEastAsia},
    {0x4DC0, kHAnsi},          {0x4E00, kEastAsia},
    {0x9FB0, kHAnsi},          {0xA000, kEastAsia},
    {0xA4D0, kHAnsi},          {0xAC00, kEastAsia},
    {0xD7B0, kHAnsi},          {0xD800, kEastAsia},
    {0xE000, kEastAsiaUnderHint}, {0xF900, kEastAsia},
    {0xFB00, kEastAsiaUnderHint}, {0xFB1D, kAscii},
    {0xFE00, kHAnsi},          {0xFE30, kEastAsia},
    {0xFE70, kAscii},          {0xFEFF, kHAnsi},
    {0xFF00, kEastAsia},       {0xFFF0, kHAnsi},
};

constexpr SlotRule RuleByRange(char16_t c) {
  const FR_SLOT_RANGE* found = &kSlotRanges[0];
  for (const FR_SLOT_RANGE& r : kSlotRanges) {
    if (r.first <= c) found = &r;
  }
  return found->rule;
}

// The rule of each block of 256 characters that has one rule throughout;
// kMixed for a block that the ranges divide.
constexpr std::uint8_t kMixed = 0xFF;
constexpr std::array<std::uint8_t, 256> kRuleByPage = [] {
  std::array<std::uint8_t, 256> pages{};
  for (std::size_t page = 0; page < 256; ++page) {
    const auto first = static_cast<char16_t>(page << 8);
    const SlotRule rule = RuleByRange(first);
    bool uniform = true;
    for (const FR_SLOT_RANGE& r : kSlotRanges) {
      if (r.first > first && r.first <= first + 0xFF) uniform = false;
    }
    pages[page] = uniform ? static_cast<std::uint8_t>(rule) : kMixed;
  }
  return pages;
}();

SlotRule RuleOf(char16_t c) {
  const std::uint8_t page = kRuleByPage[c >> 8];
  if (page != kMixed) return static_cast<SlotRule>(page);
  const auto* it = std::upper_bound(std::begin(kSlotRanges), std::end(kSlotRanges), c,
                                    [](char16_t v, const FR_SLOT_RANGE& r) { return v < r.first; });
  return (it - 1)->rule;
}

// EastAsiaHintTable: the class of U+00A0-00FF under the eastAsia hint (1
// eastAsia, 2 eastAsia when Chinese, 0 hAnsi).
constexpr std::uint8_t HintClass(char16_t c) {
  switch (c) {
    case 0xA1: case 0xA4: case 0xA7: case 0xA8: case 0xAA: case 0xAD: case 0xAF:
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4:
    case 0xB6: case 0xB7: case 0xB8: case 0xB9: case 0xBA:
    case 0xBC: case 0xBD: case 0xBE: case 0xBF: case 0xD7: case 0xF7:
      return 1;
    case 0xE0: case 0xE1: case 0xE8: case 0xE9: case 0xEA: case 0xEC: case 0xED:
    case 0xF2: case 0xF3: case 0xF9: case 0xFA: case 0xFC:
      return 2;
    default:
      return 0;
  }
}

void SetArabic(FI_FONT_SELECTION& s) {
  s.codePage = 1256;
  s.mask = 0x40;
  s.runCharset = 178;
}

void SetHebrew(FI_FONT_SELECTION& s) {
  s.codePage = 1255;
  s.mask = 0x20;
  s.runCharset = 177;
}

}  // namespace

void CFImport::InitCharsetMasks() {
  m_documentCodePage = static_cast<std::int32_t>(plat::GetACP());
  // Rows 1252 through 10000.
  m_installedCharsetMask = GetInstalledCharsetMask();
  m_documentCharsetMask = CodePageToCharsetMask(m_documentCodePage) & m_installedCharsetMask;
}

void CFImport::ResetFontSelection() {
  m_fontSelection = FI_FONT_SELECTION{};
  m_fontSelection.runCharset = 0xFF;
}

char16_t CFImport::SelectFontForChar(char16_t c) {
  FI_FONT_SELECTION next;
  if (PrepareFontSelection(c, next)) ApplyRunFormat(false);
  m_fontSelection = next;
  return c;
}

void CFImport::ClassifyChar(char16_t c, std::int32_t& fontSlot, std::int32_t& languageSlot,
                            BYTE& rtlCharset) const {
  const FI_CHARFORMAT& f = m_charFormat;
  rtlCharset = 0;
  if (f.Has(FI_CHARFORMAT::kComplexScript) || f.Has(FI_CHARFORMAT::kRtl)) {
    fontSlot = kSlotCs;
    languageSlot = kLangBidi;
    if (c >= 0x0590) rtlCharset = CharsetForUnicodeRange(c);
    return;
  }
  languageSlot = kLangVal;
  fontSlot = kSlotHAnsi;
  if (c < 0x80) {
    fontSlot = kSlotAscii;
    return;
  }
  const bool hint = f.hint == 2;
  const bool chinese = f.langEastAsia == 0x404 || f.langEastAsia == 0x804;
  switch (RuleOf(c)) {
    case kAscii: fontSlot = kSlotAscii; break;
    case kHAnsi: break;
    case kEastAsia: fontSlot = kSlotEastAsia; break;
    case kLatin1: {
      const std::uint8_t cls = HintClass(c);
      if (hint && (cls == 1 || (cls == 2 && chinese))) fontSlot = kSlotEastAsia;
      break;
    }
    case kLatinExtended:
      if (hint) {
        const BYTE eastAsia = CheckedFont(SlotFont(f, kSlotEastAsia)).charset;
        if (chinese || eastAsia == 136 || eastAsia == 134) fontSlot = kSlotEastAsia;
      }
      break;
    case kEastAsiaUnderHint:
      if (hint) fontSlot = kSlotEastAsia;
      break;
    case kEastAsiaIfChinese:
      if (hint && chinese) fontSlot = kSlotEastAsia;
      break;
  }
  if (c >= 0x0590) rtlCharset = CharsetForUnicodeRange(c);
  if (fontSlot == kSlotEastAsia) languageSlot = kLangEastAsia;
}

namespace {

// Whether every character of a block of 256 has one slot rule (other than
// the per-character hint classes) and one right-to-left charset: two
// characters of such a block are classified alike under any run properties.
const std::array<bool, 256>& UniformPages() {
  static const std::array<bool, 256> pages = [] {
    std::array<bool, 256> uniform{};
    for (std::uint32_t page = 0; page < 256; ++page) {
      const char16_t first = static_cast<char16_t>(page << 8);
      bool same = kRuleByPage[page] != kMixed && kRuleByPage[page] != kLatin1;
      const BYTE rtl = CharsetForUnicodeRange(first);
      for (std::uint32_t c = first; same && c <= first + 0xFFu; ++c) {
        same = CharsetForUnicodeRange(static_cast<char16_t>(c)) == rtl;
      }
      uniform[page] = same;
    }
    return uniform;
  }();
  return pages;
}

// The group of characters c belongs to (FI_TEXT_SELECTION::groups), whose
// members ClassifyChar treats alike under the same run properties; -1 for a
// character of no group.  Below U+0100 only the eastAsia hint tells
// characters apart, by their hint class; the right-to-left charset is 0
// there.
std::int32_t CharacterGroup(char16_t c, bool hint) {
  if (c < 0x80) return static_cast<std::int32_t>(FI_TEXT_SELECTION::kAsciiGroup);
  if (c < 0x100) {
    return static_cast<std::int32_t>(FI_TEXT_SELECTION::kAsciiGroup) + 1 +
           (hint ? HintClass(c) : 0);
  }
  const std::int32_t page = c >> 8;
  return UniformPages()[static_cast<std::size_t>(page)] ? page : -1;
}

}  // namespace

bool CFImport::KeepsTextSelection(char16_t c, const FI_TEXT_SELECTION& memo) const {
  // The font, language and right-to-left charset of the current selection:
  // a charset of the font's own stays, and one the signature gave stays for
  // a character its code page holds.
  if (memo.kind == FI_TEXT_SELECTION::kStable || c < 0xA0) return true;
  std::uint32_t m = 0;
  const int index = plat::CodePageMaskIndex(c);
  if (index >= 0) m = plat::CodePageMaskTable[static_cast<std::size_t>(index)];
  else if (c == 0x2116) m = 0x20004;
  else if (c == 0x2122) m = 0x1FF;
  return (memo.allowed & m & m_fontSelection.mask) != 0;
}

CFImport::TextSelection CFImport::PrepareTextSelection(char16_t c, FI_TEXT_SELECTION& memo,
                                                       FI_FONT_SELECTION& next) {
  // A character of a group already classified with the current selection's
  // font, language and right-to-left charset.
  const FI_CHARFORMAT& f = m_charFormat;
  const std::int32_t group = CharacterGroup(c, f.hint == 2);
  if (memo.kind != FI_TEXT_SELECTION::kNone && group >= 0 &&
      memo.groups.test(static_cast<std::size_t>(group)) && KeepsTextSelection(c, memo)) {
    return kSelectionSame;
  }
  std::int32_t fontSlot = 0, languageSlot = 0;
  BYTE rtlCharset = 0;
  ClassifyChar(c, fontSlot, languageSlot, rtlCharset);
  const LCID languages[3] = {f.lang, f.langEastAsia, f.langBidi};
  const WORD language = static_cast<WORD>(languages[languageSlot]);
  const std::int32_t font = SlotFont(f, fontSlot);
  if (memo.kind != FI_TEXT_SELECTION::kNone && font == memo.font && language == memo.language &&
      rtlCharset == memo.rtlCharset) {
    if (group >= 0) memo.groups.set(static_cast<std::size_t>(group));
    if (KeepsTextSelection(c, memo)) return kSelectionSame;
  }
  const bool close = PrepareFontSelection(c, next);
  memo.kind = FI_TEXT_SELECTION::kNone;
  memo.groups.reset();
  if (group >= 0) memo.groups.set(static_cast<std::size_t>(group));
  memo.font = next.font;
  memo.language = next.language;
  memo.rtlCharset = rtlCharset;
  // In a right-to-left run a character outside the right-to-left ranges may
  // take its charset from the story as it stands: no memo there.
  if (!(f.Has(FI_CHARFORMAT::kRtl) && rtlCharset == 0)) {
    const FI_FONT& entry = m_fonts[static_cast<std::size_t>(next.font)];
    if (next.fontCharset != 0) {
      memo.kind = FI_TEXT_SELECTION::kStable;
    } else if (entry.hasSignature) {
      memo.kind = FI_TEXT_SELECTION::kSigned;
      memo.allowed = m_installedCharsetMask & entry.signature.fsCsb[0];
    } else if (c >= 0xA0) {
      memo.kind = FI_TEXT_SELECTION::kStable;
    }
  }
  return close ? kSelectionClose : kSelectionStore;
}

bool CFImport::PrepareFontSelection(char16_t c, FI_FONT_SELECTION& s) {
  const FI_CHARFORMAT& f = m_charFormat;
  const FI_FONT_SELECTION& current = m_fontSelection;
  const bool rtl = f.Has(FI_CHARFORMAT::kRtl);
  if (c < 0x80) {
    // Below U+0080 (the placeholder among them) with the font, language and
    // font charset of the current selection, the steps below keep it
    // unless a right-to-left charset is to be undone or found.
    const bool complex = rtl || f.Has(FI_CHARFORMAT::kComplexScript);
    const std::int32_t slot = complex ? kSlotCs : kSlotAscii;
    const std::int32_t font = SlotFont(f, slot);
    const WORD language = static_cast<WORD>(complex ? f.langBidi : f.lang);
    const BYTE g = current.runCharset;
    if (font == current.font && language == current.language &&
        CheckedFont(font).charset == current.fontCharset &&
        (rtl ? ((m_flags & kFlagReadingStyles) || g == 2 || g == 177 || g == 178)
             : (g != 177 && g != 178))) {
      s = current;
      s.fontSlot = slot;
      s.languageSlot = complex ? kLangBidi : kLangVal;
      return false;
    }
  }
  // 1. The slots.
  BYTE rtlCharset = 0;
  ClassifyChar(c, s.fontSlot, s.languageSlot, rtlCharset);
  // 2. The font and the language.
  s.font = SlotFont(f, s.fontSlot);
  const FI_FONT& font = CheckedFont(s.font);
  const BYTE fontCharset = font.charset;
  const LCID languages[3] = {f.lang, f.langEastAsia, f.langBidi};
  const WORD language = static_cast<WORD>(languages[s.languageSlot]);
  // 3. Code page, mask and run charset.
  if (s.font == current.font && language == current.language &&
      fontCharset == current.fontCharset && (fontCharset != 0 || c < 0xA0)) {
    s.codePage = current.codePage;
    s.mask = current.mask;
    s.runCharset = current.runCharset;
  } else if (fontCharset != 0) {
    s.runCharset = fontCharset;
    CodePageForCharset(s, fontCharset);
  } else {
    s.codePage = 1252;
    s.mask = 1;
    s.runCharset = 0;
    if (font.hasSignature) {
      CharsetFromSignature(s, c, m_installedCharsetMask & font.signature.fsCsb[0]);
    }
  }
  // 4. Right to left.
  const BYTE g = s.runCharset;
  if (rtlCharset != 0) {
    if (rtlCharset != g) {
      if (rtlCharset == 177) SetHebrew(s);
      else SetArabic(s);
    }
  } else if (!rtl) {
    if (g == 177 || g == 178) {
      s.codePage = 1252;
      s.mask = 1;
      s.runCharset = 0;
      if (fontCharset == 177 || fontCharset == 178) s.runCharset = 254;
    }
  } else if (!((m_flags & kFlagReadingStyles) || g == 2 || g == 177 || g == 178)) {
    // A right-to-left run of a character of no right-to-left range: the
    // language decides, else the run before it in the paragraph.
    int answer = 0;  // 1 Arabic, 2 Hebrew
    const LCID l = language;
    if (l != 0 && l != 0x400 && l != 0xFFFF) {
      const LCID primary = l & 0x3FF;
      if (primary == 0x01 || primary == 0x29) {
        answer = 1;
      } else if (primary == 0x0D) {
        answer = 2;
      } else {
        char text[16] = {};
        if (plat::GetLocaleInfoA(l, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text) > 0) {
          CHARSETINFO info{};
          const UINT codePage = static_cast<UINT>(std::strtoul(text, nullptr, 10));
          if (plat::TranslateCharsetInfo(codePage, &info, TCI_SRCCODEPAGE)) {
            if (info.ciCharset == 178) answer = 1;
            else if (info.ciCharset == 177) answer = 2;
          }
        }
      }
    }
    if (answer == 0) {
      answer = 1;
      const CSubDoc& story = *m_story;
      if (story.RunEnd() > story.LastParagraphEnd() && !story.Runs().empty()) {
        const WORD format = story.Runs().back().Format();
        const auto& formats = story.CharFormatList();
        if (format >= 1 && format <= formats.size()) {
          const BYTE charset = formats[format - 1u][offsetof(HB_CHAR_FORMAT, bCharSet)];
          answer = charset == 177 ? 2 : 1;
        }
      }
    }
    if (answer == 2) SetHebrew(s);
    else SetArabic(s);
  }
  // 5. A change closes the run before c; the marker of a right-to-left font
  // in left-to-right text becomes the ANSI charset.
  s.language = language;
  s.fontCharset = fontCharset;
  const bool changed = s.font != current.font || s.runCharset != current.runCharset ||
                       s.language != current.language;
  if (changed && s.runCharset == 254) s.runCharset = 0;
  return changed;
}

std::int32_t CFImport::SlotFont(const FI_CHARFORMAT& f, std::int32_t slot) const {
  // The font references in slot order: ascii, eastAsia, hAnsi, cs.
  const std::int32_t fonts[4] = {f.fontAscii, f.fontEastAsia, f.fontHAnsi, f.fontCs};
  const std::int32_t themes[4] = {f.asciiTheme, f.eastAsiaTheme, f.hAnsiTheme, f.csTheme};
  const std::int32_t theme = themes[slot];
  if (theme >= 0 && theme < 8) return m_themeFonts[theme];
  return fonts[slot];
}

void CFImport::CodePageForCharset(FI_FONT_SELECTION& s, BYTE charset) {
  FI_CHARSET_CACHE_ENTRY& cached = m_charsetCache[charset];
  if (cached.known && cached.codePage != 0) {
    s.codePage = cached.codePage;
    s.mask = cached.mask;
    return;
  }
  std::int32_t codePage = m_documentCodePage;
  std::uint32_t fallback = cached.known ? cached.mask : 0;
  CHARSETINFO info{};
  if (charset == 2) {
    codePage = 1252;
  } else if (plat::TranslateCharsetInfo(charset, &info, TCI_SRCCHARSET)) {
    if (plat::IsValidCodePage(info.ciACP)) codePage = static_cast<std::int32_t>(info.ciACP);
  } else if (charset == MAC_CHARSET) {
    if (!m_macCodePageResolved) {
      m_macCodePageResolved = true;
      if (plat::IsValidCodePage(10000)) m_macCodePage = 10000;
    }
    codePage = static_cast<std::int32_t>(m_macCodePage);
    fallback = 0xFFFFFFFFu;
  }
  std::uint32_t mask = CodePageToCharsetMask(codePage);
  if (mask == 0) mask = fallback;
  // One entry per charset.
  cached.known = true;
  cached.codePage = codePage;
  cached.mask = mask;
  s.codePage = codePage;
  s.mask = mask;
}

bool CFImport::CharsetFromSignature(FI_FONT_SELECTION& s, char16_t c, std::uint32_t allowed) {
  if (c < 0xA0) return false;
  std::uint32_t m = 0;
  const int index = plat::CodePageMaskIndex(c);
  if (index >= 0) m = plat::CodePageMaskTable[static_cast<std::size_t>(index)];
  else if (c == 0x2116) m = 0x20004;
  else if (c == 0x2122) m = 0x1FF;
  else return false;
  std::uint32_t a = allowed & m;
  if (a == 0) return false;
  const FI_FONT_SELECTION& current = m_fontSelection;
  if ((a & current.mask) && s.font == current.font) {
    s.codePage = current.codePage;
    s.mask = current.mask;
    s.runCharset = current.runCharset;
    return true;
  }
  if (a & s.mask) return true;
  if (a & m_documentCharsetMask) a = m_documentCharsetMask;
  const std::int32_t row = FindCharsetRowByMask(a);
  if (row < 0) return false;
  const FR_CHARSET_INFO& info = CharsetInfoTable[static_cast<std::size_t>(row)];
  s.codePage = info.codePage;
  s.mask = info.mask;
  s.runCharset = info.charset;
  return true;
}
