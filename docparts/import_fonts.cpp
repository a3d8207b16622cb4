// The imported font list: "fontTable.xml" read into it, the normalisation of
// every entry (charset whitelist, weight range, known fonts), the signature
// asked of the font engine for entries that have none, the lookups by face
// and by face and charset, and symbol characters with their fonts.
#include <algorithm>
#include <cstring>
#include <exception>

#include "docparts/charsets.h"
#include "import/cfimport.h"
#include "platform/font_engine.h"
#include "platform/text.h"
#include "runtime/error.h"
#include "runtime/names.h"
#include "xml/attr_values.h"

namespace {

constexpr std::size_t kFaceUnits = 31;

// The index key of a face: its first 31 units with ASCII letters folded to
// upper case.  Faces are stored cut to 31 units, so a longer name finds the
// entry it was stored as.
std::u16string FaceKey(std::u16string_view face) {
  std::u16string key(face.substr(0, std::min(face.size(), kFaceUnits)));
  MakeUpperAscii(key);
  return key;
}

// Fonts the normalisation knows.  A whole row matches the face with ASCII
// case ignored; a prefix row (flag 1) matches a face that begins with it
// when the next unit is the end, a digit 1-9, or a blank and a digit 1-9,
// and, unless the row has flag 4, whatever the next unit is.  Flag 2
// re-spells the prefix as the row writes it.
enum FontRule : std::uint8_t {
  kSymbol,
  kSymbolFixed,  // a symbol font of fixed pitch
  kCourier,
  kCourierNew,
  kCyrillic,
  kJapanese,
  kTimes,
  kWingdings,
  kWingdingsRegular,
  kZapfDingbats
};
struct FR_KNOWN_FONT {
  const char16_t* name;
  std::uint8_t flags;
  FontRule rule;
};
constexpr FR_KNOWN_FONT KnownFontTable[] = {
    {u"Bookshelf Symbol ", 1, kSymbol},
    {u"Courier", 0, kCourier},
    {u"Courier New", 0, kCourierNew},
    {u"ER Kurier 1251", 0, kCyrillic},
    {u"Marlett", 0, kSymbol},
    {u"Monotype Sorts", 0, kSymbol},
    {u"MS LineDraw", 0, kSymbolFixed},
    {u"MS Mincho", 0, kJapanese},
    {u"MT Extra", 0, kSymbol},
    {u"Russian Baltica", 0, kCyrillic},
    {u"StarBats", 0, kSymbol},
    {u"StarMath", 0, kSymbol},
    {u"Symbol", 0, kSymbol},
    {u"Times New Roman", 0, kTimes},
    {u"QzFntB", 1, kSymbol},
    {u"QzFntN", 1, kSymbol},
    {u"Webdings", 0, kSymbol},
    {u"Wingdings", 1 | 2 | 4, kWingdings},
    {u"Wingdings-Regular", 0, kWingdingsRegular},
    {u"Zapf Dingbats", 0, kZapfDingbats},
    {u"ZapfDingbats", 0, kSymbol},
    {u"\uFF2D\uFF33 \u660E\u671D", 0, kJapanese},
};

bool IsDigit19(char16_t c) { return c >= u'1' && c <= u'9'; }

const FR_KNOWN_FONT* FindKnownFont(std::u16string_view face) {
  for (const FR_KNOWN_FONT& row : KnownFontTable) {
    const std::u16string_view name(row.name);
    if ((row.flags & 1) == 0) {
      if (face.size() == name.size() && EqualsNoCaseN(face.data(), name.data(), name.size())) {
        return &row;
      }
      continue;
    }
    if (face.size() < name.size() || !EqualsNoCaseN(face.data(), name.data(), name.size())) continue;
    const std::u16string_view rest = face.substr(name.size());
    const bool numbered = rest.empty() || IsDigit19(rest[0]) ||
                          (rest.size() >= 2 && rest[0] == u' ' && IsDigit19(rest[1]));
    if (numbered || (row.flags & 4) == 0) return &row;
  }
  return nullptr;
}

bool IsWhitelistedCharset(BYTE charset) {
  switch (charset) {
    case 0: case 1: case 2: case 77: case 128: case 129: case 130: case 134: case 136:
    case 161: case 162: case 163: case 177: case 178: case 186: case 204: case 222: case 238:
      return true;
    default:
      return false;
  }
}

void ComputeHasSignature(FI_FONT& font) {
  const FONTSIGNATURE& s = font.signature;
  font.hasSignature = (s.fsUsb[0] | s.fsUsb[1] | s.fsUsb[2] | s.fsUsb[3]) != 0 &&
                      (s.fsCsb[0] | s.fsCsb[1]) != 0;
}

// The ANSI face: the UTF-16 face in the system's code page, a character it
// cannot hold written as '?', cut to 31 bytes.
void FillAnsiFace(FI_FONT& font) {
  std::string narrow;
  plat::WideToMultiByte(plat::GetACP(), std::u16string_view(font.face), narrow);
  narrow.resize(std::min(narrow.size(), sizeof font.ansiFace - 1));
  std::memset(font.ansiFace, 0, sizeof font.ansiFace);
  std::memcpy(font.ansiFace, narrow.data(), narrow.size());
}

}  // namespace

void FontDescription(const FI_FONT& font, HB_CHAR_FORMAT_FULL& out) {
  static_assert(offsetof(FI_FONT, charset) == offsetof(HB_CHAR_FORMAT_FULL, bCharSet));
  static_assert(offsetof(FI_FONT, ansiFace) == offsetof(HB_CHAR_FORMAT_FULL, szFaceName));
  static_assert(offsetof(FI_FONT, face) == offsetof(HB_CHAR_FORMAT_FULL, wszFaceName));
  static_assert(offsetof(FI_FONT, face) + sizeof font.face == sizeof(HB_CHAR_FORMAT_FULL));
  std::memcpy(static_cast<void*>(&out), &font, sizeof out);
}

void SetFontRecordName(FI_FONT& font, std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kFaceUnits));
  std::memset(font.face, 0, sizeof font.face);
  std::memcpy(font.face, text.data(), text.size() * sizeof(char16_t));
}

void CopyFontRecord(FI_FONT& destination, const FI_FONT& source) { destination = source; }

void NormalizeFontRecord(FI_FONT& font) {
  if (font.charset == 78) font.charset = 128;
  else if (!IsWhitelistedCharset(font.charset)) font.charset = 0;
  if (font.weight < 0 || font.weight > 900) font.weight = 0;
  const std::u16string_view face(font.face);
  if (face.empty()) return;
  const FR_KNOWN_FONT* row = FindKnownFont(face);
  if (row == nullptr) return;
  const auto symbol = [&](BYTE pitch) {
    if ((font.pitchAndFamily & 3) == 0) font.pitchAndFamily = static_cast<BYTE>(font.pitchAndFamily | pitch);
    if (font.charset == 0 || font.charset == 1) font.charset = 2;
  };
  switch (row->rule) {
    case kSymbol: symbol(2); break;
    case kSymbolFixed: symbol(1); break;
    case kCourier: font.pitchAndFamily = 0x30; break;
    case kCourierNew:
      if (font.charset == 128) font.charset = 0;
      break;
    case kCyrillic:
      if (font.charset == 0) font.charset = 204;
      break;
    case kJapanese: font.charset = 128; break;
    case kTimes: font.pitchAndFamily = 0x12; break;
    case kWingdings:
      std::memcpy(font.face, row->name, std::char_traits<char16_t>::length(row->name) * sizeof(char16_t));
      symbol(2);
      break;
    case kWingdingsRegular:
      SetFontRecordName(font, u"Wingdings");
      symbol(2);
      break;
    case kZapfDingbats:
      SetFontRecordName(font, u"ZapfDingbats");
      symbol(2);
      break;
  }
}

void FillFontSignatureFromGdi(FI_FONT& font, plat::FontQueries& queries) {
  const std::u16string_view face(font.face);
  if (face.empty()) return;
  try {
    const plat::FontInfo* info = queries.Select(face, font.charset);
    if (info == nullptr || !plat::EqualsFaceNoCase(info->face, face)) return;
    font.signature = info->signature;
    ComputeHasSignature(font);
  } catch (const std::exception&) {
    // The engine could not answer: the signature stays as it was.
  }
}

// ---- the font list ----------------------------------------------------------------

void CFImport::InitDefaultFont() {
  // The font list of an importer that has read no font table: the default
  // font alone, in every format and theme slot.
  m_fonts.clear();
  m_fontIndex.clear();
  m_fontAliases.clear();
  m_currentFont = FI_FONT{};
  SetFontRecordName(m_currentFont, u"Times New Roman");
  m_currentFont.pitchAndFamily = 0x12;
  // A stand-in until the font table is read: the engine is not asked.
  AppendFontRecord(false);
  SetDefaultFont(0);
}

void CFImport::SetDefaultFont(std::int32_t position) {
  m_defaultFont = position;
  for (std::int32_t& slot : m_themeFonts) slot = position;
  for (FI_CHARFORMAT* format : {&m_defaultCharFormat, &m_charFormat, &m_paraCharFormat,
                                &m_markCharFormat}) {
    format->fontAscii = format->fontEastAsia = format->fontHAnsi = format->fontCs = position;
  }
  m_fontSelection = FI_FONT_SELECTION{};
  m_fontSelection.font = position;
  m_runFontMemoNext = 0;
  for (FI_RUN_FONT_MEMO& memo : m_runFontMemo) memo = FI_RUN_FONT_MEMO{};
}

void CFImport::ThrowBadFontPosition() { ThrowFilterError(flt::error::kGeneralFailure); }

void CFImport::AppendFontRecord(bool askEngine) {
  FI_FONT& font = m_currentFont;
  const std::u16string asked(font.face);
  NormalizeFontRecord(font);
  ComputeHasSignature(font);
  if (!font.hasSignature && askEngine) FillFontSignatureFromGdi(font, *m_fontQueries);
  FillAnsiFace(font);
  const std::int32_t position = static_cast<std::int32_t>(m_fonts.size());
  m_fonts.push_back(font);
  FI_FONT_FACE& entry = m_fontIndex[FaceKey(font.face)];
  if (entry.first < 0) entry.first = position;
  if (font.charset == 0) entry.lastAnsi = position;
  if (entry.FirstWithCharset(font.charset) < 0) entry.byCharset.emplace_back(font.charset, position);
  // A name the normalisation re-spelled finds its entry again.
  if (asked != std::u16string_view(font.face)) m_fontAliases.emplace(FaceKey(asked), position);
}

std::int32_t CFImport::FindOrAddFont(std::u16string_view name) {
  // A font reference without a name stands for the default font.
  if (name.empty()) return m_defaultFont;
  const std::u16string key = FaceKey(name);
  if (const auto found = m_fontIndex.find(key); found != m_fontIndex.end()) {
    return found->second.first;
  }
  if (const auto alias = m_fontAliases.find(key); alias != m_fontAliases.end()) {
    return alias->second;
  }
  const FI_FONT saved = m_currentFont;
  m_currentFont = FI_FONT{};
  SetFontRecordName(m_currentFont, name);
  AppendFontRecord();
  m_currentFont = saved;
  return static_cast<std::int32_t>(m_fonts.size()) - 1;
}

std::int32_t CFImport::FindOrAddCurrentFont() {
  const auto found = m_fontIndex.find(FaceKey(m_currentFont.face));
  if (found != m_fontIndex.end()) {
    const std::int32_t position = found->second.FirstWithCharset(m_currentFont.charset);
    if (position >= 0) {
      FI_FONT& entry = m_fonts[static_cast<std::size_t>(position)];
      if (entry.pitchAndFamily == 0) entry.pitchAndFamily = m_currentFont.pitchAndFamily;
      return position;
    }
  }
  AppendFontRecord();
  return static_cast<std::int32_t>(m_fonts.size()) - 1;
}

std::int32_t CFImport::FindOrAddSymbolFont(const char16_t* name, std::size_t length) {
  const FI_FONT saved = m_currentFont;
  FI_FONT probe;
  SetFontRecordName(probe, std::u16string_view(name, length));
  NormalizeFontRecord(probe);
  std::int32_t result = 0;
  const auto found = m_fontIndex.find(FaceKey(probe.face));
  if (found != m_fontIndex.end()) {
    // The first entry of the face in the symbol charset or the probe's; else
    // the last one in the ANSI charset, else the first.
    const FI_FONT_FACE& face = found->second;
    std::int32_t immediate = face.FirstWithCharset(2);
    const std::int32_t own = face.FirstWithCharset(probe.charset);
    if (own >= 0 && (immediate < 0 || own < immediate)) immediate = own;
    if (immediate >= 0) result = immediate + 1;
    else result = (face.lastAnsi >= 0 ? face.lastAnsi : face.first) + 1;
  } else {
    m_currentFont = probe;
    AppendFontRecord();
    result = static_cast<std::int32_t>(m_fonts.size());
  }
  m_currentFont = saved;
  return result;
}

void CFImport::InsertSymbolChar(char16_t code, std::int32_t font, std::int32_t size) {
  const FI_CHARFORMAT saved = m_charFormat;
  const FI_FONT* entry = nullptr;
  if (font != 0) {
    entry = &CheckedFont(font - 1);
    m_charFormat.fontAscii = m_charFormat.fontEastAsia = m_charFormat.fontHAnsi =
        m_charFormat.fontCs = font - 1;
    m_charFormat.asciiTheme = m_charFormat.eastAsiaTheme = m_charFormat.hAnsiTheme =
        m_charFormat.csTheme = -1;
  }
  // The private-use codes of symbol fonts stand for their single-byte codes,
  // as does a code below 256 in a font of the symbol charset.
  char16_t c = code;
  if (code >= 0xF020 && code <= 0xF0FF) c = plat::Cp1252ToUnicode[code & 0xFF];
  else if (code < 256 && entry != nullptr && entry->charset == 2) c = plat::Cp1252ToUnicode[code];
  if (size != 0) m_charFormat.sz = m_charFormat.szCs = size;
  ApplyRunFormat(false);
  InsertText(&c, 1);
  ApplyRunFormat(false);
  m_charFormat = saved;
}

// ---- fontTable.xml ------------------------------------------------------------------

void CFImport::ReadFontTable() {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  // The list starts again: the part's fonts come first, in their order.
  m_fonts.clear();
  m_fontIndex.clear();
  m_fontAliases.clear();
  const std::u16string& name = m_wellKnown[kPartFontTable].name;
  Part part;
  if (!name.empty() && OpenPart(name, part)) {
    m_partState = kStateFontTable;
    InstallRootHandler(&CFImport::StartFonts);
    ParsePart(part);
  }
  m_currentFont = FI_FONT{};
  SetFontRecordName(m_currentFont, u"Times New Roman");
  m_currentFont.pitchAndFamily = 0x12;
  SetDefaultFont(FindOrAddCurrentFont());
}

void CFImport::StartFonts() {
  if (m_parseFlags & kParseRootSeen) return;
  m_parseFlags |= kParseRootSeen;
  if (IsWordElement(elem_idx::fonts)) PushHandler(&CFImport::StartFont);
}

void CFImport::StartFont() {
  if (!IsWordElement(elem_idx::font)) return;
  m_currentFont = FI_FONT{};
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::name)) SetFontRecordName(m_currentFont, m_cursor.value);
  }
  // A font without a name is ignored with what it holds.
  if (m_currentFont.face[0] == 0) return;
  PushHandlerPair(&CFImport::StartFontChild, &CFImport::EndFont);
}

void CFImport::StartFontChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  FI_FONT& font = m_currentFont;
  switch (ElementIndex()) {
    case elem_idx::charset: {
      const bool transitional = NamespaceIndex() == ns_idx::kWordMain;
      while (NextAttribute()) {
        const std::u16string& v = m_cursor.value;
        if (IsWordAttribute(attr_idx::characterSet)) {
          BYTE charset = 0;
          if (CharsetNameToCharset(v, charset)) font.charset = charset;
        } else if (transitional && IsWordAttribute(attr_idx::val)) {
          std::uint32_t hex = 0;
          if (ParseHexDigits(v, 2, hex)) {
            font.charset = static_cast<BYTE>(hex);
            break;  // the charset is given: the rest is not read
          }
          font.charset = static_cast<BYTE>(ParseDecimal(v, false) & 0xFF);
        }
      }
      break;
    }
    case elem_idx::family:
      if (FindAttribute(attr_idx::val) && IsWordNamespace(m_cursor.namespaceIndex)) {
        static constexpr std::pair<const char16_t*, BYTE> kFamilies[] = {
            {u"decorative", 0x50}, {u"modern", 0x30}, {u"roman", 0x10},
            {u"script", 0x40},     {u"swiss", 0x20}};
        for (const auto& [word, bits] : kFamilies) {
          if (m_cursor.value == word) {
            font.pitchAndFamily = static_cast<BYTE>((font.pitchAndFamily & 0x0F) | bits);
          }
        }
      }
      break;
    case elem_idx::pitch:
      if (FindAttribute(attr_idx::val) && IsWordNamespace(m_cursor.namespaceIndex)) {
        const std::u16string& v = m_cursor.value;
        const BYTE rest = static_cast<BYTE>(font.pitchAndFamily & ~3);
        if (v == u"default") font.pitchAndFamily = rest;
        else if (v == u"fixed") font.pitchAndFamily = static_cast<BYTE>(rest | 1);
        else if (v == u"variable") font.pitchAndFamily = static_cast<BYTE>(rest | 2);
      }
      break;
    case elem_idx::sig:
      while (NextAttribute()) {
        DWORD* word = nullptr;
        switch (m_cursor.attributeIndex) {
          case attr_idx::usb0: word = &font.signature.fsUsb[0]; break;
          case attr_idx::usb1: word = &font.signature.fsUsb[1]; break;
          case attr_idx::usb2: word = &font.signature.fsUsb[2]; break;
          case attr_idx::usb3: word = &font.signature.fsUsb[3]; break;
          case attr_idx::csb0: word = &font.signature.fsCsb[0]; break;
          case attr_idx::csb1: word = &font.signature.fsCsb[1]; break;
          default: break;
        }
        if (word == nullptr || !IsWordNamespace(m_cursor.namespaceIndex)) continue;
        std::uint32_t value = 0;
        if (ParseHexDigits(m_cursor.value, 8, value)) *word = value;
      }
      break;
    default:
      break;
  }
}

void CFImport::EndFont() { AppendFontRecord(); }
