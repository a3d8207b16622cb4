// The imported font list's records: one font, its index by face, the font
// selection of inserted text and its charset cache, and the normalisation
// every entry goes through.
//
// Services other subsystems call on the importer (CFImport, import/cfimport.h):
// - FindOrAddCurrentFont: 0-based position of the entry equal in face and
//   charset to the current record (CurrentFont(), filled with
//   SetFontRecordName and its charset and pitch-and-family bytes); the
//   record is normalised and appended when there is none.  The theme's font
//   scheme goes through it.
// - DefaultFont() and ThemeFontSlots(): the default font's position and the
//   eight theme-font slots (majorAscii .. minorHAnsi), which hold the
//   default font until the theme gives them.
// - FindOrAddSymbolFont (name, length): 1-based position of the font for a
//   symbol character (the symbol charset preferred), appended when missing.
// - InsertSymbolChar (code, 1-based font or 0, size in half-points or 0):
//   one symbol character as a run of its own in that font.
// - CharsetToCodePage (docparts/charsets.h): the code page of a charset.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "hostdoc/records.h"
#include "platform/charset_info.h"
#include "platform/types.h"

namespace plat {
class FontQueries;
}

// One font of the imported font list.  Its first 130 bytes are the font's
// description in the layout of the host's character format, read as a
// LOGFONT (FontDescription copies them out); the face is UTF-16, at most 31
// units and a NUL, and the ANSI face is filled from it when the entry is
// appended.
struct FI_FONT {
  SHORT height = -200;  // 10 points in negative twips
  SHORT width = 0;
  SHORT escapement = 0;
  SHORT orientation = 0;
  SHORT weight = 400;
  BYTE italic = 0;
  BYTE underline = 0;
  BYTE strikeOut = 0;
  BYTE charset = 0;
  BYTE outPrecision = 0;
  BYTE clipPrecision = 0;
  BYTE quality = 2;
  // Low two bits the pitch (0 default, 1 fixed, 2 variable), high four the
  // family (0x10 roman, 0x20 swiss, 0x30 modern, 0x40 script, 0x50
  // decorative).
  BYTE pitchAndFamily = 0;
  char ansiFace[32] = {};
  BYTE further[16] = {};
  char16_t face[32] = {};
  // The font's Unicode subsets and code pages.
  FONTSIGNATURE signature{};
  // Some usb word and some csb word are non-zero.
  bool hasSignature = false;
  std::int32_t trailing = -1;
  char script[5] = {'Z', 'z', 'z', 'z', 0};
};

// The description's bytes as the host's character format.
void FontDescription(const FI_FONT& font, HB_CHAR_FORMAT_FULL& out);
// The face := the first 31 units of `text`, the rest of the 32 units zero.
void SetFontRecordName(FI_FONT& font, std::u16string_view text);
void CopyFontRecord(FI_FONT& destination, const FI_FONT& source);
// The charset whitelist (78 becomes 128, unknown charsets 0), the weight
// range (outside 0..900 becomes 0) and the rules of the known fonts (symbol
// fonts, Courier, the Cyrillic and Japanese fonts, the Wingdings family
// re-spelled).
void NormalizeFontRecord(FI_FONT& font);
// Fills the signature from the font engine when a font of exactly that face
// is installed; leaves it as it is otherwise.
void FillFontSignatureFromGdi(FI_FONT& font, plat::FontQueries& queries);

// The font list's index entry of one face: its first position, the last
// position with charset 0, and the first position of each charset.
struct FI_FONT_FACE {
  std::int32_t first = -1;
  std::int32_t lastAnsi = -1;
  std::vector<std::pair<BYTE, std::int32_t>> byCharset;

  std::int32_t FirstWithCharset(BYTE charset) const {
    for (const auto& [c, position] : byCharset) {
      if (c == charset) return position;
    }
    return -1;
  }
};

// The font selection for inserted text: which of the run's four fonts and
// three languages a character uses, and the charset and code page of its
// host run.
struct FI_FONT_SELECTION {
  std::int32_t fontSlot = 0;      // 0 ascii, 1 eastAsia, 2 hAnsi, 3 cs
  std::int32_t languageSlot = 0;  // 0 w:lang val, 1 eastAsia, 2 bidi
  std::int32_t font = 0;          // position in the font list
  std::int32_t codePage = 0;
  std::uint32_t mask = 0;          // the code page's csb[0] bit
  WORD language = 0;
  BYTE runCharset = 0;
  BYTE fontCharset = 0;
};

// How the current selection came about, while a text is inserted: its
// font, language and right-to-left charset, and whether a character of the
// same three keeps it (kStable), or keeps it when the current code page
// holds the character (kSigned: a font of the ANSI charset with a
// signature).
struct FI_TEXT_SELECTION {
  enum Kind : std::uint8_t { kNone, kStable, kSigned };
  Kind kind = kNone;
  // The groups of characters known to be classified with the font, language
  // and right-to-left charset below: the characters below U+0080, those of
  // U+0080-00FF by their eastAsia hint class, and the blocks of 256
  // characters classified alike throughout (by their block number).
  static constexpr std::size_t kAsciiGroup = 256;
  static constexpr std::size_t kGroups = 260;
  std::bitset<kGroups> groups;
  std::int32_t font = -1;
  WORD language = 0;
  BYTE rtlCharset = 0;
  std::uint32_t allowed = 0;  // code pages of the font's signature that convert
};

// The code page and mask found for a charset.
struct FI_CHARSET_CACHE_ENTRY {
  bool known = false;
  std::int32_t codePage = 0;
  std::uint32_t mask = 0;
};
