// The numbering of the import: the definitions (w:abstractNum) with their
// nine levels, the instances (w:num) with their level overrides, and the
// state with which paragraph numbering counts and labels the paragraphs
// that refer to them.
//
// Services of the importer (CFImport, import/cfimport.h) for other parts:
// - ApplyParagraphNumbering: the list format of the current paragraph (or,
//   while styles are handed to the host, of the current paragraph style)
//   from its numId and ilvl, written into the extension of the paragraph
//   format being converted; a level of format "none" writes its text into
//   the story instead.
// - ResetNumberingState: the counters, triggers and flags of every level
//   back to their start (the paragraph-state reset calls it between stories).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "docparts/import_styles.h"
#include "docparts/import_fonts.h"
#include "hostdoc/records.h"
#include "hostdoc/string_list.h"
#include "import/formats.h"

// One level of a definition, or a level read inside a w:lvlOverride.
struct FI_NUM_LEVEL {
  // Flag bits.
  static constexpr std::uint32_t kLegal = 0x2;          // w:isLgl
  static constexpr std::uint32_t kCounted = 0x10;       // gave a number to the last paragraph
  static constexpr std::uint32_t kCounting = 0x20;      // the next paragraph counts on
  static constexpr std::uint32_t kState40 = 0x40;       // cleared with the numbering state
  static constexpr std::uint32_t kRestartPending = 0x80;
  static constexpr std::uint32_t kState100 = 0x100;     // cleared with the numbering state
  static constexpr std::uint32_t kHigherFirst = 0x200;  // a higher-level placeholder before its own
  static constexpr std::uint32_t kSuffixSettled = 0x400;
  static constexpr std::uint32_t kUndefined = 0x800;    // no w:lvl of its own yet
  static constexpr std::uint32_t kStateMask = 0x1F0;
  // Number formats the import tells apart (positions in NumberFormatTable).
  static constexpr std::int32_t kBullet = 5;
  static constexpr std::int32_t kDecimal = 13;
  static constexpr std::int32_t kLowerLetter = 46;
  static constexpr std::int32_t kLowerRoman = 47;
  static constexpr std::int32_t kNone = 48;
  static constexpr std::int32_t kUpperLetter = 60;
  static constexpr std::int32_t kUpperRoman = 61;
  // Level texts longer than this are cut: real ones hold a few characters,
  // and the cut bounds every scan over them.
  static constexpr std::size_t kMaxTextUnits = 255;

  std::int32_t ilvl = 0;
  std::int32_t start = 1;
  std::int32_t numFmt = kDecimal;  // -1 unknown
  std::int32_t restartLevel = 0;
  WORD separator = 9;  // 9 tab, 32 space, 1 nothing
  FI_PROPLIST paragraphList;
  FI_PROPLIST runList;
  std::uint32_t flags = 0;
  std::u16string text;
  std::uint32_t ownPlaceholder = 0;  // 1-based position of its "%", 0 none
  std::uint32_t prefixTextId = 0;    // ids in the main name list
  std::uint32_t suffixTextId = 0;
  char16_t prefixChar = 0;
  char16_t suffixChar = 0;
  std::int32_t counter = 1;
  std::int32_t restartTrigger = 0;
  FI_NUM_LEVEL* overrideInUse = nullptr;

  bool Has(std::uint32_t bit) const { return (flags & bit) != 0; }
};

// One w:lvlOverride of an instance.
struct FI_LVL_OVERRIDE {
  static constexpr std::uint32_t kStartGiven = 0x1;
  static constexpr std::uint32_t kApplied = 0x2;
  std::int32_t level = 0;
  std::uint32_t ownLevel = 0;  // 1-based position in the instance's own levels, 0 none
  std::int32_t startOverride = 0;
  std::uint32_t flags = 0;
};

// One w:abstractNum.
struct FI_ABSTRACT_NUM {
  static constexpr std::uint32_t kStarted = 0x1;
  static constexpr std::uint32_t kShowsHigher = 0x2;
  static constexpr std::uint32_t kOwnLevels = 0x4;
  static constexpr std::uint32_t kCompleted = 0x8;

  std::int32_t id = 0;
  std::uint32_t templateCode = 0;
  FI_NUM_LEVEL levels[9];
  std::int32_t lastDepth = 0;
  std::int32_t deepestCounted = 0;
  std::uint32_t flags = 0;
  FI_NUM_LEVEL* levelInUse[9] = {};
  bool touched = false;  // its state changed since the last reset

  FI_ABSTRACT_NUM();
  bool Has(std::uint32_t bit) const { return (flags & bit) != 0; }
};

// One w:num.
struct FI_NUM {
  std::int32_t id = 1;
  std::int32_t definitionId = 0;
  FI_ABSTRACT_NUM* definition = nullptr;
  std::vector<FI_NUM_LEVEL> ownLevels;
  std::vector<FI_LVL_OVERRIDE> overrides;  // by level, one per level
  bool touched = false;  // its state changed since the last reset

  // The override of a level, null when there is none.
  FI_LVL_OVERRIDE* FindOverride(std::int32_t level);
  // The own level numbered `ilvl`, null when there is none.
  FI_NUM_LEVEL* FindOwnLevel(std::int32_t ilvl);
  // List identity: instances of one definition count together.
  std::int32_t Identity() const {
    return definitionId == -1 ? -1
                              : static_cast<std::int32_t>(static_cast<std::uint32_t>(definitionId) + 1u);
  }
};

// One level of the paragraphs numbered last.
struct FI_LEVEL_ENTRY {
  std::int32_t identity = 0;
  FI_NUM_LEVEL* level = nullptr;
};

// Everything the numbering import keeps: the definitions and instances by
// id (ordered, so that the completion runs in id order), the current
// records while the part is read and while a paragraph is numbered, and the
// paragraph numbering's own state.
struct FI_NUMBERING {
  std::map<std::int32_t, FI_ABSTRACT_NUM> definitions;
  std::map<std::int32_t, FI_NUM> instances;
  // Reading the part, and resolving a paragraph.
  FI_ABSTRACT_NUM* definition = nullptr;
  FI_NUM* instance = nullptr;
  FI_LVL_OVERRIDE* override_ = nullptr;
  FI_NUM_LEVEL* overrideLevel = nullptr;
  FI_NUM_LEVEL* level = nullptr;
  bool levelInOverride = false;  // the level being read belongs to a w:lvlOverride

  // The paragraph being numbered.
  HB_PARA_FORMAT_EXT listFormat{};
  FI_CHARFORMAT savedCharFormat;
  FI_FONT_SELECTION savedSelection;
  DWORD insertionPoint = 0;
  // The paragraphs numbered last, per level, and the sequences per level
  // and list kind.
  FI_LEVEL_ENTRY entries[9];
  std::int32_t identity[9][8] = {};
  WORD first[9][8] = {};
  WORD last[9][8] = {};
  // The records whose counters or flags paragraphs changed since the last
  // reset of the numbering state, which puts back only these.
  std::vector<FI_ABSTRACT_NUM*> touchedDefinitions;
  std::vector<FI_NUM*> touchedInstances;

  // The per-level entries and sequence tables emptied.
  void ClearSequences();
  void Touch(FI_ABSTRACT_NUM* d) {
    if (d != nullptr && !d->touched) {
      d->touched = true;
      touchedDefinitions.push_back(d);
    }
  }
  void Touch(FI_NUM* num) {
    if (num != nullptr && !num->touched) {
      num->touched = true;
      touchedInstances.push_back(num);
    }
  }
};

// w:numFmt: the position in NumberFormatTable, -1 for an unknown name.
std::int32_t ParseNumFmt(std::u16string_view value);
// w:suff: "tab" 9, "space" 32, "nothing" and anything else 1.
WORD ParseLevelSuffix(std::u16string_view value);
// A new override of `level` in level order; null when the level is outside
// 0..8 or already overridden.
FI_LVL_OVERRIDE* InsertLevelOverride(FI_NUM& instance, std::int32_t level);
// The end of a level text past its last placeholder ("%" and 1..9).
std::u16string_view PastLastPlaceholder(std::u16string_view text);
// `prefix` without the longest start that ends the text a parent level
// shows after its number (its suffix text, or its suffix character alone),
// so that a separator both levels write is shown once.
std::u16string_view DropParentSuffix(std::u16string_view prefix, const FI_NUM_LEVEL& parent,
                                     const CStringList& names);
// The list kind and number of a list format for a counter value in a
// number format; false, with nothing changed, for "bullet" and "none".
bool SetHostListType(HB_PARA_FORMAT_EXT& list, std::int32_t value, std::int32_t format);
