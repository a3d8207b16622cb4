// The styles of the import: FI_STYLE, one per w:style of the style part, the
// table of built-in style ids, and the table-style condition slots.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/formats.h"

// A recorded property list: element and attribute tokens with converted
// values (simple, complex and nested forms, -1 closing the last two).
using FI_PROPLIST = std::vector<std::int32_t>;

// The thirteen w:tblStylePr conditions by slot, in the order of their sorted
// type names: band1Horz, band1Vert, band2Horz, band2Vert, firstCol,
// firstRow, lastCol, lastRow, neCell, nwCell, seCell, swCell, wholeTable.
// Each slot's condition bit is the w:cnfStyle bit of the cells it applies to
// (0x1000 the whole table).
inline constexpr std::int32_t kTableStyleSlotCount = 13;
inline constexpr std::int32_t kTableStyleWholeTableSlot = 12;
inline constexpr std::uint32_t kTableStyleWholeTable = 0x1000;
inline constexpr std::uint32_t kTableStyleConditionBits[kTableStyleSlotCount] = {
    0x20, 0x80, 0x10, 0x40, 0x200, 0x800, 0x100, 0x400, 0x8, 0x4, 0x2, 0x1, 0x1000};

// One w:style.  Styles are addressed by their 1-based position in the
// importer's style list, 0 meaning none.
//
// The table-style fields (what the table model reads of a style of type 3):
// `tableList`, `rowList` and `cellList` are the recorded w:tblPr, w:trPr and
// w:tcPr of the style itself; ConditionalList(kind, slot) gives the list of
// one kind (kParagraphList .. kCellList) that the w:tblStylePr of a slot
// recorded, and ConditionMask(kind) the bits of the slots whose list of that
// kind is not empty.  The union mask (UnionConditionMask) holds the bits of
// the paragraph, run and table kinds only.  Conditional lists are not
// inherited through w:basedOn.
struct FI_STYLE {
  // Types.
  enum : std::int32_t { kUnknown = -1, kCharacter = 0, kNumbering = 1, kParagraph = 2, kTable = 3 };
  // Flag bits.
  static constexpr std::uint32_t kCustom = 0x1;     // w:customStyle
  static constexpr std::uint32_t kDefault = 0x2;    // w:default
  static constexpr std::uint32_t kSettled = 0x4;    // basedOn needs no further lookup
  static constexpr std::uint32_t kResolving = 0x8;  // on the chain being resolved
  static constexpr std::uint32_t kHanded = 0x10;    // becomes a host style
  static constexpr std::uint32_t kMerged = 0x20;    // its parent's properties are taken
  // Kinds of recorded lists.
  enum : std::int32_t {
    kParagraphList = 0,
    kRunList = 1,
    kTableList = 2,
    kRowList = 3,
    kCellList = 4,
    kListKindCount = 5
  };

  std::u16string id;              // w:styleId
  std::int32_t builtIn = -1;      // index among the built-in styles, -1 none
  std::int32_t type = kParagraph;
  std::uint32_t flags = 0;
  std::u16string name;            // w:name
  std::u16string basedOn;         // w:basedOn, emptied when the parent is rejected
  std::u16string next;            // w:next, consumed by the hand-over
  std::uint32_t parent = 0;       // 1-based position of the parent, 0 none
  // Number of basedOn links above this style once its chain is resolved.
  std::uint32_t depth = 0;
  FI_PARAFORMAT paragraph;        // converted w:pPr of the style and its ancestors
  FI_CHARFORMAT run;              // converted w:rPr of the style and its ancestors
  // The style's own recorded lists; replays walk the chain from its root.
  FI_PROPLIST paragraphList;
  FI_PROPLIST runList;
  // Run properties the style and its ancestors set: hb::kStyleMask* bits,
  // and 0x1 cs fonts, 0x2 szCs, 0x4 bCs of the complex scripts.
  std::uint32_t charMask = 0;
  std::uint32_t complexMask = 0;
  std::int32_t hostNumber = 0;    // host style number, 0 none
  FI_PROPLIST tableList;
  FI_PROPLIST rowList;
  FI_PROPLIST cellList;
  // [0] the union mask; [1 + kind] the mask of each kind.
  std::uint32_t conditionMasks[1 + kListKindCount] = {};
  std::int32_t conditionSlot = -1;  // slot of the w:tblStylePr being read

  FI_STYLE() = default;
  FI_STYLE(FI_STYLE&&) noexcept = default;
  FI_STYLE& operator=(FI_STYLE&&) noexcept = default;

  bool Has(std::uint32_t bit) const { return (flags & bit) != 0; }
  std::uint32_t UnionConditionMask() const { return conditionMasks[0]; }
  std::uint32_t ConditionMask(std::int32_t kind) const {
    return conditionMasks[1 + static_cast<std::size_t>(kind)];
  }
  // The list of `kind` that the w:tblStylePr of `slot` recorded (empty when
  // none).
  const FI_PROPLIST& ConditionalList(std::int32_t kind, std::int32_t slot) const;
  // Replaces that list and adds the slot's bit to the masks when the list
  // is not empty.
  void SetConditionalList(std::int32_t kind, std::int32_t slot, FI_PROPLIST list);

 private:
  // Allocated with the first conditional list: most styles have none.
  std::unique_ptr<std::array<FI_PROPLIST, kListKindCount * kTableStyleSlotCount>> conditional_;
};

// An index of texts (style ids, names) to 1-based style positions, looked
// up by view without a copy.
struct FI_TEXT_HASH {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view text) const noexcept {
    return std::hash<std::u16string_view>{}(text);
  }
};
using FI_STYLE_INDEX = std::unordered_map<std::u16string, std::int32_t, FI_TEXT_HASH, std::equal_to<>>;

// One row of the built-in style table.
struct FI_BUILTIN_STYLE {
  const char16_t* id;
  std::int32_t index;
};
// The 247 built-in style ids, sorted by UTF-16 code unit.
inline constexpr std::int32_t kBuiltInStyleCount = 247;
extern const FI_BUILTIN_STYLE BuiltInStyleTable[kBuiltInStyleCount];
inline constexpr std::int32_t kBuiltInNormal = 0;
inline constexpr std::int32_t kBuiltInDefaultParagraphFont = 65;

// The built-in index of a style id (exact, case-sensitive), -1 when the id
// is not built in.
std::int32_t FindBuiltInStyleIndex(std::u16string_view id);

// Stores the slot of a w:tblStylePr w:type text in the style as its current
// condition slot (-1 when the text names none).
void ParseTableStyleOverrideType(FI_STYLE& style, std::u16string_view text);

// A style whose basedOn chain would be deeper than this loses its parent.
inline constexpr std::uint32_t kMaxStyleChainDepth = 100;

// The chain of a style, its root first: positions and their count.  Chains
// are resolved before they are walked, so they hold at most the depth limit
// and one more.
struct FI_STYLE_CHAIN {
  std::int32_t positions[kMaxStyleChainDepth + 1];
  std::size_t count = 0;
  FI_STYLE_CHAIN(const std::vector<FI_STYLE>& styles, std::int32_t position) {
    for (std::int32_t s = position; s != 0 && count <= kMaxStyleChainDepth;
         s = static_cast<std::int32_t>(styles[static_cast<std::size_t>(s) - 1].parent)) {
      positions[count++] = s;
    }
    std::reverse(positions, positions + count);
  }
  const std::int32_t* begin() const { return positions; }
  const std::int32_t* end() const { return positions + count; }
};
