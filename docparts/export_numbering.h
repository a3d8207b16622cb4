// The numbering of the export: list levels, definitions and instances made
// from the list formats of paragraphs and paragraph styles, the running
// counters that tell a continued list from a restarted one, the indexes
// that find an equal level without a walk over every definition, and the
// character functions that map bullets to symbol-font codes.
//
// Services of the exporter (CFExport, export/cfexport.h) for other writers:
// - ResolveParagraphList: the numId and ilvl of the list context (a
//   paragraph's or a paragraph style's list format), which the paragraph
//   property writer writes as w:numPr;
// - ResetListCounters: at the start of every story;
// - WriteNumbering: "/word/numbering.xml", after the body.
// EqualsNoCase is the font table's case-insensitive name compare as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "hostdoc/records.h"
#include "hostdoc/string_list.h"
#include "platform/types.h"

struct FE_STYLE;

// What the paragraph writer (or the styles writer) hands the list
// resolution: the paragraph's style entry (none for paragraphs), its
// format with the list format in the extension, the character format of
// the run that carries the label, and that run's style, font and colours.
struct FE_LIST_CONTEXT {
  FE_STYLE* style = nullptr;
  HB_PARA_FORMAT_FULL paraFormat{};
  HB_CHAR_FORMAT_FULL charFormat{};
  WORD styleNumber = 0;
  DWORD fontNumber = 0;
  COLORREF color = 0;
  COLORREF shading = 0;
  SHORT vertPos = 0;
};

// One level of a definition or an override.  Of the list context it was
// made from it keeps what is compared and written: the separator and the
// paragraph's indents, and the character format's weight, italic,
// strike-through and underline.
struct FE_LIST_LEVEL {
  // Flag bits.
  static constexpr BYTE kDefined = 0x1;
  static constexpr BYTE kForStyle = 0x2;
  static constexpr BYTE kRestart = 0x4;
  static constexpr BYTE kWithHigher = 0x8;
  static constexpr BYTE kSymbolCoded = 0x40;
  static constexpr BYTE kNamedFont = 0x80;

  DWORD fontNumber = 0;        // 1-based in the export font table, 0 none
  COLORREF color = 0xFF000000u;
  COLORREF shading = 0xFF000000u;
  DWORD start = 0;             // first number; a bullet's character
  DWORD prefixTextId = 0;      // ids in the numbering string list
  DWORD suffixTextId = 0;
  SHORT size = 0;              // half-points, -1 none
  SHORT leftIndent = 0;
  SHORT firstIndent = 0;
  WORD styleNumber = 0;
  BYTE kind = 0;               // host list kind 0..7
  BYTE level = 0;              // 0..8
  BYTE flags = 0;
  // From the list context.
  bool hasContext = false;
  BYTE separator = 0;
  SHORT contextLeft = 0;
  SHORT contextFirst = 0;
  SHORT weight = 0;
  BYTE italic = 0;
  BYTE strikeOut = 0;
  BYTE underline = 0;

  bool Defined() const { return (flags & kDefined) != 0; }
};

// Every field 0 but the colours, which are 0xFF000000.
FE_LIST_LEVEL InitListLevel();

// One w:abstractNum (its 1-based position is its definition number).
struct FE_LIST_DEF {
  static constexpr BYTE kAccumulates = 0x1;  // each level's text follows those above it
  static constexpr BYTE kMultilevel = 0x2;
  static constexpr BYTE kBullet = 0x4;
  static constexpr BYTE kForStyle = 0x8;

  std::array<FE_LIST_LEVEL, 9> levels;
  UINT firstInstance = 0;
  UINT lastInstance = 0;
  BYTE flags = 0;
  // The instances made for overrides of it, in order, and per level the
  // first of them that may still lack an override of that level.
  std::vector<UINT> overrideInstances;
  std::array<std::uint32_t, 9> freeOverride{};
};

// One w:num (its 1-based position is the numId).
struct FE_LIST_INSTANCE {
  UINT definition = 0;
  UINT overrideCount = 0;
  std::unique_ptr<std::array<FE_LIST_LEVEL, 9>> overrides;  // only with overrides
};

// The concatenated level texts of one definition and where each level's
// text ends in it.
struct FE_LEVEL_TEXTS {
  std::u16string text;
  std::size_t ends[9] = {};
};

// The running counters of one kind of numbers (alone, or shown with the
// higher levels).
struct FE_LIST_COUNTERS {
  DWORD counters[9][8] = {};
  std::int32_t numIds[9] = {};
  BYTE resetMarks[9] = {};
  std::int32_t lastLevel = 0;
};

// What IsSameListLevel compares of a defined level, as a key: two defined
// levels are the same exactly when their keys are equal.
struct FE_LIST_LEVEL_KEY {
  DWORD start = 0;
  DWORD font = 0;
  DWORD prefix = 0;
  DWORD suffix = 0;
  COLORREF color = 0;
  COLORREF shading = 0;
  SHORT size = 0;
  SHORT left = 0;
  SHORT first = 0;
  BYTE level = 0;
  BYTE kind = 0;
  BYTE separator = 0;
  BYTE bold = 0;
  BYTE italic = 0;
  BYTE strike = 0;
  BYTE underline = 0;
  UINT owner = 0;  // the definition whose instances are searched, 0 for definitions

  bool operator==(const FE_LIST_LEVEL_KEY&) const = default;
};
struct FE_LIST_LEVEL_KEY_HASH {
  std::size_t operator()(const FE_LIST_LEVEL_KEY& key) const noexcept;
};
FE_LIST_LEVEL_KEY ListLevelKey(const FE_LIST_LEVEL& level, UINT owner = 0);

// The export's lists, held by the root export.
struct FE_NUMBERING {
  std::vector<FE_LIST_DEF> definitions;
  std::vector<FE_LIST_INSTANCE> instances;
  // The number of the last definition made for a paragraph style.
  UINT lastStyleDefinition = 0;
  // Bullet definitions by each defined level, in order; and instances of a
  // definition by each defined override level, in order.
  std::unordered_map<FE_LIST_LEVEL_KEY, std::vector<UINT>, FE_LIST_LEVEL_KEY_HASH> bulletLevels;
  std::unordered_map<FE_LIST_LEVEL_KEY, std::vector<UINT>, FE_LIST_LEVEL_KEY_HASH> overrideLevels;
  // Per level, the first bullet definition that may still lack that level.
  std::array<UINT, 9> freeBullet{};
};

// The level of a list context: false when the list kind is not 2..7 or a
// numbered level lies beyond 9.
bool MakeListLevel(FE_LIST_LEVEL& out, const FE_LIST_CONTEXT& context, DWORD bulletFont);

// The host name list a list format's ids refer to: the document record's
// (paragraph styles) or the current text block's (paragraphs).
struct FE_HOST_NAMES {
  const CStringList* list = nullptr;
  const CHostBlockReader* block = nullptr;
  UINT Count() const;
  std::u16string Get(UINT id) const;  // empty for an id outside the list
};
// The level's prefix and suffix texts, in the numbering string list.
void ResolveListLevelTexts(FE_LIST_LEVEL& level, const HB_PARA_FORMAT_EXT& list, CStringList& texts,
                           const FE_HOST_NAMES& names);

// Whether the stored level can serve the new one.
bool IsSameListLevel(const FE_LIST_LEVEL& level, const FE_LIST_LEVEL& stored);

// Host list kinds as ST_NumberFormat names.
const char16_t* ListTypeToNumFmt(std::uint32_t kind);

// The characters of the Windows-1252 byte 0x80..0x9F, and c itself up to
// 0xFF; 0 otherwise.
BYTE UnicodeToCp1252(char16_t c);
// The single byte of c in the code page, 0 when it has none.
BYTE UnicodeToCodePageByte(char16_t c, UINT codePage);
// A bullet in a symbol font: its code in the font's private-use range.
char16_t UnicodeToSymbolCode(char16_t c, UINT codePage);
// Equal, with ASCII letters of either case alike.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
