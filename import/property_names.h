// Name lists of paragraph and run properties, shared by their direct readers,
// the recorders and the replays.  A name's value is its position in its list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/types.h"

namespace props {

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
inline constexpr std::u16string_view kFrameHRule[3] = {u"atLeast", u"auto", u"exact"};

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

// Position of `name` in `names`, -1 when absent.
template <std::size_t N>
std::int32_t IndexOf(const std::u16string_view (&names)[N], std::u16string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Highlight colour of a name; none for a name outside the list.
inline COLORREF HighlightColor(std::u16string_view name) {
  const std::int32_t i = IndexOf(kHighlight, name);
  return i < 0 ? 0xFF000000u : kHighlightColor[i];
}

}  // namespace props
