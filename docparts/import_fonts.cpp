// Fonts of the import, in their least form: every run is set in the default
// font, and a character keeps the run's font.
#include <cstring>

#include "import/cfimport.h"

void CFImport::InitDefaultFont() {
  static constexpr char kFace[] = "Times New Roman";
  m_fontTemplate = HB_CHAR_FORMAT_FULL{};
  std::memcpy(m_fontTemplate.szFaceName, kFace, sizeof kFace);
  for (std::size_t i = 0; i + 1 < sizeof kFace; ++i) {
    m_fontTemplate.wszFaceName[i] = static_cast<char16_t>(kFace[i]);
  }
}

// Symbol characters are inserted in the run's font.
std::int32_t CFImport::FindOrAddSymbolFont(const std::u16string&) { return -1; }

void CFImport::InsertSymbolChar(char16_t character, std::int32_t, std::int32_t) {
  InsertChar(character);
}
