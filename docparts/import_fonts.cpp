// Fonts of the import, in their least form until the font table is read: the
// imported font list holds faces with their character set and pitch, the
// default font "Times New Roman" first, and a character keeps the run's font.
#include <cstring>

#include "import/cfimport.h"
#include "platform/text.h"
#include "runtime/error.h"
#include "runtime/names.h"

namespace {

constexpr std::size_t kFaceUnits = 31;

// The index key of a face: its ASCII letters folded to upper case.
std::u16string FaceKey(std::u16string_view face) {
  std::u16string key(face.substr(0, kFaceUnits));
  MakeUpperAscii(key);
  return key;
}

}  // namespace

void SetFontRecordName(FI_FONT& font, std::u16string_view text) {
  text = text.substr(0, kFaceUnits);
  std::memset(font.face, 0, sizeof font.face);
  std::memcpy(font.face, text.data(), text.size() * sizeof(char16_t));
}

void CFImport::InitDefaultFont() {
  static constexpr char kFace[] = "Times New Roman";
  m_fontTemplate = HB_CHAR_FORMAT_FULL{};
  std::memcpy(m_fontTemplate.szFaceName, kFace, sizeof kFace);
  for (std::size_t i = 0; i + 1 < sizeof kFace; ++i) {
    m_fontTemplate.wszFaceName[i] = static_cast<char16_t>(kFace[i]);
  }
  m_currentFont = FI_FONT{};
  SetFontRecordName(m_currentFont, u"Times New Roman");
  m_currentFont.pitchAndFamily = 0x12;
  m_defaultFont = FindOrAddCurrentFont();
  for (std::int32_t& slot : m_themeFonts) slot = m_defaultFont;
  for (FI_CHARFORMAT* format : {&m_defaultCharFormat, &m_charFormat, &m_paraCharFormat,
                                &m_markCharFormat}) {
    format->fontAscii = format->fontEastAsia = format->fontHAnsi = format->fontCs = m_defaultFont;
  }
}

std::int32_t CFImport::FindOrAddFont(std::u16string_view name) {
  // Faces hold at most 31 units: a longer name never matches and is kept
  // cut.  Faces compare with ASCII case ignored; the index keeps lookups
  // cheap however many fonts a document names.
  std::u16string key = FaceKey(name);
  if (name.size() <= kFaceUnits) {
    const auto found = m_fontIndex.find(key);
    if (found != m_fontIndex.end()) return found->second;
  }
  FI_FONT font;
  SetFontRecordName(font, name);
  const std::int32_t position = static_cast<std::int32_t>(m_fonts.size());
  m_fonts.push_back(font);
  m_fontIndex.emplace(std::move(key), position);
  return position;
}

std::int32_t CFImport::FindOrAddCurrentFont() {
  const std::u16string_view face(m_currentFont.face);
  for (std::size_t i = 0; i < m_fonts.size(); ++i) {
    FI_FONT& entry = m_fonts[i];
    const std::u16string_view other(entry.face);
    if (other.size() != face.size() || entry.charset != m_currentFont.charset) continue;
    if (!face.empty() && !EqualsNoCaseN(other.data(), face.data(), face.size())) continue;
    if (entry.pitchAndFamily == 0) entry.pitchAndFamily = m_currentFont.pitchAndFamily;
    return static_cast<std::int32_t>(i);
  }
  const std::int32_t position = static_cast<std::int32_t>(m_fonts.size());
  m_fonts.push_back(m_currentFont);
  m_fontIndex.emplace(FaceKey(face), position);
  return position;
}

std::int32_t CFImport::RunFontIndex(const FI_CHARFORMAT& format) const {
  // The first of the ascii, hAnsi, eastAsia and cs fonts that is not the
  // default font, a theme font standing for its slot's font; the default
  // font when all of them are.
  const std::int32_t slots[4][2] = {{format.fontAscii, format.asciiTheme},
                                    {format.fontHAnsi, format.hAnsiTheme},
                                    {format.fontEastAsia, format.eastAsiaTheme},
                                    {format.fontCs, format.csTheme}};
  for (const auto& slot : slots) {
    const std::int32_t theme = slot[1];
    const std::int32_t font = (theme >= 0 && theme < 8) ? m_themeFonts[theme] : slot[0];
    if (font < 0 || font == m_defaultFont) continue;
    if (static_cast<std::size_t>(font) >= m_fonts.size()) {
      ThrowFilterError(flt::error::kGeneralFailure);
    }
    if (m_fonts[static_cast<std::size_t>(font)].face[0] == 0) continue;
    return font;
  }
  return m_defaultFont;
}

std::int32_t CFImport::FindOrAddSymbolFont(const std::u16string& name) {
  // Faces only: the symbol character set is not known before the font table
  // is read, so the first font of that face serves.
  return FindOrAddFont(name) + 1;
}

void CFImport::InsertSymbolChar(char16_t character, std::int32_t font, std::int32_t size) {
  const FI_CHARFORMAT saved = m_charFormat;
  if (font > 0) {
    m_charFormat.fontAscii = m_charFormat.fontEastAsia = m_charFormat.fontHAnsi =
        m_charFormat.fontCs = font - 1;
    m_charFormat.asciiTheme = m_charFormat.eastAsiaTheme = m_charFormat.hAnsiTheme =
        m_charFormat.csTheme = -1;
  }
  // The private-use range of symbol fonts stands for their single-byte codes.
  if (character >= 0xF020 && character <= 0xF0FF) {
    character = plat::Cp1252ToUnicode[character & 0xFF];
  }
  if (size != 0) m_charFormat.sz = m_charFormat.szCs = size;
  ApplyRunFormat(false);
  InsertChar(character);
  ApplyRunFormat(false);
  m_charFormat = saved;
}
