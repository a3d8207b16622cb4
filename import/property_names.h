// Value lists of paragraph, run, border, shading and table properties, shared
// by their direct readers, the recorders and the replays: the names of each
// list (a name's value is its position in its list), the on/off properties
// with their flag bits, and the theme references' readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/formats.h"
#include "platform/types.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace props {

// Position of `name` in `names`, -1 when absent.
template <std::size_t N>
std::int32_t IndexOf(const std::u16string_view (&names)[N], std::u16string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

inline constexpr std::u16string_view kJustification[12] = {
    u"both",       u"center", u"distribute", u"end",   u"highKashida", u"left",
    u"lowKashida", u"mediumKashida", u"numTab", u"right", u"start", u"thaiDistribute"};
inline constexpr std::u16string_view kTextDirection[12] = {
    u"btLr", u"lr", u"lrTb", u"lrTbV", u"lrV", u"rl", u"rlV", u"tb", u"tbLrV", u"tbRl",
    u"tbRlV", u"tbV"};
inline constexpr std::u16string_view kTextAlignment[5] = {u"auto", u"baseline", u"bottom",
                                                          u"center", u"top"};
inline constexpr std::u16string_view kTextboxTightWrap[5] = {
    u"allLines", u"firstAndLastLine", u"firstLineOnly", u"lastLineOnly", u"none"};
inline constexpr std::u16string_view kLineRule[3] = {u"atLeast", u"auto", u"exact"};
inline constexpr std::u16string_view kTabKind[9] = {u"bar",  u"center", u"clear",
                                                    u"decimal", u"end", u"left",
                                                    u"num", u"right", u"start"};
inline constexpr std::u16string_view kDropCap[3] = {u"drop", u"margin", u"none"};
inline constexpr std::u16string_view kFrameWrap[6] = {u"around",    u"auto",    u"none",
                                                      u"notBeside", u"through", u"tight"};
inline constexpr std::u16string_view kFrameAnchor[3] = {u"margin", u"page", u"text"};
inline constexpr std::u16string_view kFrameXAlign[5] = {u"center", u"inside", u"left",
                                                        u"outside", u"right"};
inline constexpr std::u16string_view kFrameYAlign[6] = {u"bottom", u"center",  u"inline",
                                                        u"inside", u"outside", u"top"};
// The height rule of w:framePr and of w:trHeight.
inline constexpr std::u16string_view kHeightRule[3] = {u"atLeast", u"auto", u"exact"};

inline constexpr std::u16string_view kThemeColor[17] = {
    u"accent1",     u"accent2",     u"accent3", u"accent4", u"accent5",
    u"accent6",     u"background1", u"background2", u"dark1", u"dark2",
    u"followedHyperlink", u"hyperlink", u"light1", u"light2", u"none",
    u"text1",       u"text2"};
inline constexpr std::u16string_view kThemeFont[8] = {
    u"majorAscii", u"majorBidi", u"majorEastAsia", u"majorHAnsi",
    u"minorAscii", u"minorBidi", u"minorEastAsia", u"minorHAnsi"};
inline constexpr std::u16string_view kFontHint[3] = {u"cs", u"default", u"eastAsia"};
inline constexpr std::u16string_view kUnderline[18] = {
    u"dash",    u"dashDotDotHeavy", u"dashDotHeavy", u"dashLong",  u"dashLongHeavy",
    u"dashedHeavy", u"dotDash",     u"dotDotDash",   u"dotted",    u"dottedHeavy",
    u"double",  u"none",            u"single",       u"thick",     u"wave",
    u"wavyDouble", u"wavyHeavy",    u"words"};
inline constexpr std::u16string_view kVertAlign[3] = {u"baseline", u"subscript",
                                                      u"superscript"};
inline constexpr std::u16string_view kHighlight[17] = {
    u"black",    u"blue",      u"cyan",  u"darkBlue", u"darkCyan",    u"darkGray",
    u"darkGreen", u"darkMagenta", u"darkRed", u"darkYellow", u"green", u"lightGray",
    u"magenta",  u"none",      u"red",   u"white",    u"yellow"};
// COLORREF of each highlight name; "none" is no highlight.
inline constexpr COLORREF kHighlightColor[17] = {
    0x000000, 0xFF0000, 0xFFFF00, 0x800000, 0x808000, 0x808080, 0x008000, 0x800080, 0x000080,
    0x008080, 0x00FF00, 0xC0C0C0, 0xFF00FF, 0xFF000000u, 0x0000FF, 0xFFFFFF, 0x00FFFF};

// Highlight colour of a name; none for a name outside the list.
inline COLORREF HighlightColor(std::u16string_view name) {
  const std::int32_t i = IndexOf(kHighlight, name);
  return i < 0 ? 0xFF000000u : kHighlightColor[i];
}

// Slot of a theme colour name: its position (accent1 is slot 0), 14 ("none")
// for a name outside the list.
inline std::int32_t ThemeColorSlot(std::u16string_view name) {
  const std::int32_t slot = IndexOf(kThemeColor, name);
  return slot < 0 ? 14 : slot;
}

// A theme shade or tint byte: the first two characters as hexadecimal
// digits, -1 when they are not.
inline std::int32_t HexByte(std::u16string_view text) {
  std::uint32_t value = 0;
  if (text.size() < 2 || !ParseHexDigits(text, 2, value)) return -1;
  return static_cast<std::int32_t>(value);
}

// The 38 shading patterns; 5 is "nil", 30 "solid".
inline constexpr std::u16string_view kShadingPattern[38] = {
    u"clear",  u"diagCross", u"diagStripe", u"horzCross", u"horzStripe", u"nil",   u"pct10",
    u"pct12",  u"pct15",     u"pct20",      u"pct25",     u"pct30",      u"pct35", u"pct37",
    u"pct40",  u"pct45",     u"pct5",       u"pct50",     u"pct55",      u"pct60", u"pct62",
    u"pct65",  u"pct70",     u"pct75",      u"pct80",     u"pct85",      u"pct87", u"pct90",
    u"pct95",  u"reverseDiagStripe", u"solid", u"thinDiagCross", u"thinDiagStripe",
    u"thinHorzCross", u"thinHorzStripe", u"thinReverseDiagStripe", u"thinVertStripe",
    u"vertStripe"};

// Tables, rows and cells.
inline constexpr std::u16string_view kWidthKind[4] = {u"auto", u"dxa", u"nil", u"pct"};
inline constexpr std::u16string_view kTableJustification[5] = {u"center", u"end", u"left",
                                                               u"right", u"start"};
inline constexpr std::u16string_view kTableLayout[2] = {u"autofit", u"fixed"};
inline constexpr std::u16string_view kMerge[2] = {u"continue", u"restart"};
inline constexpr std::u16string_view kCellAlignment[4] = {u"both", u"bottom", u"center", u"top"};

// An on/off property: its element, its flag bit, and for run properties
// whether a replayed value of 1 flips the bit in toggle mode.
struct SwitchBit {
  std::int32_t element;
  std::uint32_t bit;
  bool toggles;
};
inline constexpr SwitchBit kParagraphSwitches[18] = {
    {elem_idx::adjustRightInd, FI_PARAFORMAT::kAdjustRightInd, false},
    {elem_idx::autoSpaceDE, FI_PARAFORMAT::kAutoSpaceDE, false},
    {elem_idx::autoSpaceDN, FI_PARAFORMAT::kAutoSpaceDN, false},
    {elem_idx::bidi, FI_PARAFORMAT::kBidi, false},
    {elem_idx::contextualSpacing, FI_PARAFORMAT::kContextualSpacing, false},
    {elem_idx::keepLines, FI_PARAFORMAT::kKeepLines, false},
    {elem_idx::keepNext, FI_PARAFORMAT::kKeepNext, false},
    {elem_idx::kinsoku, FI_PARAFORMAT::kKinsoku, false},
    {elem_idx::mirrorIndents, FI_PARAFORMAT::kMirrorIndents, false},
    {elem_idx::overflowPunct, FI_PARAFORMAT::kOverflowPunct, false},
    {elem_idx::pageBreakBefore, FI_PARAFORMAT::kPageBreakBefore, false},
    {elem_idx::snapToGrid, FI_PARAFORMAT::kSnapToGrid, false},
    {elem_idx::suppressAutoHyphens, FI_PARAFORMAT::kSuppressAutoHyphens, false},
    {elem_idx::suppressLineNumbers, FI_PARAFORMAT::kSuppressLineNumbers, false},
    {elem_idx::suppressOverlap, FI_PARAFORMAT::kSuppressOverlap, false},
    {elem_idx::topLinePunct, FI_PARAFORMAT::kTopLinePunct, false},
    {elem_idx::widowControl, FI_PARAFORMAT::kWidowControl, false},
    {elem_idx::wordWrap, FI_PARAFORMAT::kWordWrap, false}};
inline constexpr SwitchBit kRunSwitches[12] = {
    {elem_idx::b, FI_CHARFORMAT::kBold, true},
    {elem_idx::bCs, FI_CHARFORMAT::kBoldCs, true},
    {elem_idx::caps, FI_CHARFORMAT::kCaps, true},
    {elem_idx::cs, FI_CHARFORMAT::kComplexScript, false},
    {elem_idx::dstrike, FI_CHARFORMAT::kDoubleStrike, false},
    {elem_idx::i, FI_CHARFORMAT::kItalic, true},
    {elem_idx::iCs, FI_CHARFORMAT::kItalicCs, true},
    {elem_idx::noProof, FI_CHARFORMAT::kNoProof, false},
    {elem_idx::rtl, FI_CHARFORMAT::kRtl, false},
    {elem_idx::specVanish, FI_CHARFORMAT::kSpecVanish, false},
    {elem_idx::strike, FI_CHARFORMAT::kStrike, true},
    {elem_idx::vanish, FI_CHARFORMAT::kVanish, true}};

// The row of `element` in a switch table, null for an element outside it.
template <std::size_t N>
constexpr const SwitchBit* FindSwitch(const SwitchBit (&table)[N], std::int32_t element) {
  for (const SwitchBit& row : table) {
    if (row.element == element) return &row;
  }
  return nullptr;
}
// The flag bit of `element` in a switch table, 0 for an element outside it.
template <std::size_t N>
constexpr std::uint32_t SwitchBitOf(const SwitchBit (&table)[N], std::int32_t element) {
  const SwitchBit* row = FindSwitch(table, element);
  return row != nullptr ? row->bit : 0;
}

}  // namespace props
