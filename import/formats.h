// Paragraph and run properties as the importer reads them: tab stops, the
// frame properties, FI_PARAFORMAT and FI_CHARFORMAT with the replay of their
// recorded lists, and the memo of the run font names looked up last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/borders_shading.h"
#include "platform/types.h"

// A tab stop: kind among bar, center, clear, decimal, end, left, num, right,
// start (0..8); position in twips.
struct FI_TABSTOP {
  std::int32_t kind = -1;
  std::int32_t position = 0;
};

// The attributes of w:framePr; names are their positions in their lists.
struct FI_FRAMEPR {
  std::int32_t dropCap = 2;  // drop, margin, none
  std::int32_t lines = 1;
  std::int32_t w = 0;        // twips
  std::int32_t h = 0;
  std::int32_t vSpace = 0;
  std::int32_t hSpace = 0;
  std::int32_t wrap = 0;     // around, auto, none, notBeside, through, tight
  std::int32_t hAnchor = 2;  // margin, page, text
  std::int32_t vAnchor = 2;
  std::int32_t x = 0;        // signed twips
  std::int32_t xAlign = -1;  // center, inside, left, outside, right
  std::int32_t y = 0;
  std::int32_t yAlign = -1;  // bottom, center, inline, inside, outside, top
  std::int32_t hRule = 0;    // atLeast, auto, exact
  std::uint8_t anchorLock = 0;
};

// Paragraph properties as w:pPr gives them (twips unless said otherwise).
struct FI_PARAFORMAT {
  // Flag bits.
  static constexpr std::uint32_t kInTable = 0x1;
  static constexpr std::uint32_t kFramePr = 0x2;
  static constexpr std::uint32_t kKeepNext = 0x4;
  static constexpr std::uint32_t kKeepLines = 0x8;
  static constexpr std::uint32_t kPageBreakBefore = 0x10;
  static constexpr std::uint32_t kWidowControl = 0x20;
  static constexpr std::uint32_t kBidi = 0x40;
  static constexpr std::uint32_t kBeforeAutospacing = 0x80;
  static constexpr std::uint32_t kAfterAutospacing = 0x100;
  static constexpr std::uint32_t kContextualSpacing = 0x200;
  static constexpr std::uint32_t kSuppressLineNumbers = 0x400;
  static constexpr std::uint32_t kSuppressAutoHyphens = 0x800;
  static constexpr std::uint32_t kKinsoku = 0x1000;
  static constexpr std::uint32_t kWordWrap = 0x2000;
  static constexpr std::uint32_t kOverflowPunct = 0x4000;
  static constexpr std::uint32_t kTopLinePunct = 0x8000;
  static constexpr std::uint32_t kAutoSpaceDE = 0x10000;
  static constexpr std::uint32_t kAutoSpaceDN = 0x20000;
  static constexpr std::uint32_t kAdjustRightInd = 0x40000;
  static constexpr std::uint32_t kSnapToGrid = 0x80000;
  static constexpr std::uint32_t kMirrorIndents = 0x100000;
  static constexpr std::uint32_t kSuppressOverlap = 0x200000;
  // Justification: positions in the sorted list of the twelve names.
  enum : std::int32_t {
    kJcBoth = 0,
    kJcCenter = 1,
    kJcDistribute = 2,
    kJcEnd = 3,
    kJcHighKashida = 4,
    kJcLeft = 5,
    kJcLowKashida = 6,
    kJcMediumKashida = 7,
    kJcNumTab = 8,
    kJcRight = 9,
    kJcStart = 10,
    kJcThaiDistribute = 11
  };
  enum : std::int32_t { kLineAtLeast = 0, kLineAuto = 1, kLineExact = 2 };

  std::int32_t style = 0;  // 1-based paragraph style, 0 none
  FI_FRAMEPR frame;
  std::int32_t numId = 0;
  std::int32_t ilvl = 0;
  FI_BORDERSET borders;  // top, left, bottom, right, between, bar
  FI_SHADING shading;
  std::vector<FI_TABSTOP> tabs;  // sorted by position
  std::int32_t before = 0;
  std::int32_t beforeLines = 0;  // hundredths of a line
  std::int32_t after = 0;
  std::int32_t afterLines = 0;
  std::int32_t line = 240;  // twips, or 240ths of a line for rule auto
  std::int32_t lineRule = kLineAuto;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t hanging = 0;
  std::int32_t firstLine = 0;
  std::int32_t startChars = 0;  // hundredths of a character
  std::int32_t endChars = 0;
  std::int32_t hangingChars = 0;
  std::int32_t firstLineChars = 0;
  std::int32_t jc = kJcLeft;
  std::int32_t textDirection = -1;   // btLr, lr, lrTb, lrTbV, lrV, rl, rlV, tb, tbLrV, tbRl, tbRlV, tbV
  std::int32_t textAlignment = 1;    // auto, baseline, bottom, center, top
  std::int32_t textboxTightWrap = 4; // allLines, firstAndLastLine, firstLineOnly, lastLineOnly, none
  std::int32_t outlineLvl = 9;
  std::int32_t divId = 0;
  std::int32_t cnfStyle = 0;  // conditional-format bits, carried only
  std::uint32_t flags = kWidowControl;

  FI_PARAFORMAT() {
    borders.Init(109);
    SetDefaults();
  }
  bool Has(std::uint32_t bit) const { return (flags & bit) != 0; }
  void Set(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  // Every field to its default except the tab stops.
  void SetDefaults();
  // Copies every field, the tab stops included.
  void Assign(const FI_PARAFORMAT& other);
  // Adds, replaces or (kind clear) removes a stop, keeping the order.
  void AddTabStop(const FI_TABSTOP& stop);
  // Replays a recorded w:pPr list; false when it stopped at a token it does
  // not know.  A list that ends inside an element is the index error.
  bool ApplyTokens(const std::vector<std::int32_t>& list);
};

// Replay modes of run-property lists.
inline constexpr std::uint32_t kReplayToggle = 0x1;    // on/off 1 flips b, i, caps, ...
inline constexpr std::uint32_t kReplayTwelvePoint = 0x2;  // 24 does not replace a size other than 20

// Run properties as w:rPr gives them (half-points for sizes and positions).
struct FI_CHARFORMAT {
  // Flag bits.
  static constexpr std::uint32_t kBold = 0x1;
  static constexpr std::uint32_t kItalic = 0x2;
  static constexpr std::uint32_t kComplexScript = 0x4;
  static constexpr std::uint32_t kBoldCs = 0x8;
  static constexpr std::uint32_t kItalicCs = 0x10;
  static constexpr std::uint32_t kRtl = 0x20;
  static constexpr std::uint32_t kCaps = 0x40;
  static constexpr std::uint32_t kStrike = 0x80;
  static constexpr std::uint32_t kDoubleStrike = 0x100;
  static constexpr std::uint32_t kVanish = 0x200;
  static constexpr std::uint32_t kSpecVanish = 0x400;
  static constexpr std::uint32_t kNoProof = 0x800;
  // Underline: positions in the sorted list of the eighteen names.
  enum : std::int32_t {
    kUnderlineDouble = 10,
    kUnderlineNone = 11,
    kUnderlineSingle = 12,
    kUnderlineThick = 13,
    kUnderlineWords = 17
  };
  enum : std::int32_t { kBaseline = 0, kSubscript = 1, kSuperscript = 2 };

  std::int32_t style = 0;  // 1-based character style, 0 none
  std::int32_t sz = 20;
  std::int32_t szCs = 20;
  COLORREF highlight = 0xFF000000u;  // none
  COLORREF color = 0xFF000000u;      // automatic
  std::int32_t themeColor = 14;      // slot among the 17 theme colours, 14 none
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;
  LCID lang = 1024;
  LCID langEastAsia = 1024;
  LCID langBidi = 1024;
  std::int32_t position = 0;
  // 0-based positions in the imported font list.
  std::int32_t fontAscii = 0;
  std::int32_t fontEastAsia = 0;
  std::int32_t fontHAnsi = 0;
  std::int32_t fontCs = 0;
  std::int32_t hint = 1;  // cs, default, eastAsia
  // Positions in the theme-font list, -1 none.
  std::int32_t asciiTheme = -1;
  std::int32_t eastAsiaTheme = -1;
  std::int32_t hAnsiTheme = -1;
  std::int32_t csTheme = -1;
  FI_SHADING shading;
  std::int32_t underline = kUnderlineNone;
  std::int32_t vertAlign = kBaseline;
  std::uint32_t flags = 0;

  FI_CHARFORMAT() { SetDefaults(); }
  bool Has(std::uint32_t bit) const { return (flags & bit) != 0; }
  void Set(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  void SetDefaults();
  void Assign(const FI_CHARFORMAT& other);
  // Replays a recorded w:rPr list in the replay mode (kReplayToggle,
  // kReplayTwelvePoint); false when it stopped at a token it does not know.
  bool ApplyTokens(const std::vector<std::int32_t>& list, std::uint32_t mode);
};

inline bool ApplyRunTokens(FI_CHARFORMAT& format, const std::vector<std::int32_t>& list,
                           std::uint32_t mode) {
  return format.ApplyTokens(list, mode);
}

// A run font name looked up last and its position in the imported font list.
struct FI_RUN_FONT_MEMO {
  std::u16string name;
  std::int32_t position = -1;
};

// A language attribute's text and the identifier it reads as (0 when it
// reads as none).
struct FI_LANGUAGE_MEMO {
  std::u16string text;
  LCID id = 0;
  bool used = false;
};
