// The export font table's records: one entry, the family names of a font's
// "name" table, and the formatting of signatures and panose numbers.
//
// Services of the exporter (CFExport, export/cfexport.h) for other writers:
// - AddFont (description, no-merge): 1-based index of the font of a host
//   font description (0 when it has no face), created on first use from
//   what the font engine tells of the font;
// - AddFontByName (name, pitch and family, charset, no-merge): the same for
//   a bare name (the default fonts, list bullets);
// - AddHostFont (character format, extension): the font of a host
//   character-format entry (style records);
// - FindFontByName: the index a name maps to, 0 for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset_info.h"
#include "platform/types.h"

// One export font-table entry.
struct FE_FONT {
  std::u16string name;                 // written as w:name
  std::vector<std::u16string> altNames;  // at most one, written as w:altName
  BYTE charset = 0;
  BYTE pitchAndFamily = 0;
  FONTSIGNATURE signature{};  // written as w:sig when not all zero
  BYTE panose[10] = {};       // written as w:panose1 when not all zero
};

// One family name of the font being registered.
struct FE_FONT_ALT_NAME {
  std::u16string name;
  std::int32_t language = 0;  // after reading: 1 for the East-Asian languages, else 0
  std::int32_t priority = 0;
};

// The family names (name id 1) of a TrueType "name" table, merged into
// `list` (which keeps its first element) by priority: the user's language
// first, then US English, then the four East-Asian languages.  False when
// the table is damaged (its header, or a record past its storage), with the
// list cut to its first element.  At most kMaxFamilyNames names are kept.
inline constexpr std::size_t kMaxFamilyNames = 256;
bool ReadFontFamilyNames(const std::vector<BYTE>& table, std::vector<FE_FONT_ALT_NAME>& list,
                         LCID userLanguage);

// "%08X" of a signature word; "%02X" of each panose byte (20 characters).
std::u16string FormatSignatureWord(std::uint32_t word);
std::u16string FormatPanose(const BYTE (&panose)[10]);
