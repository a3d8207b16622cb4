// The sorted name lists of DrawingML values: preset shapes, patterns and
// colours, scheme colours and the enumerations of fills, lines, text bodies
// and anchors.  Each list is sorted strictly ascending by UTF-16 code unit,
// so that FindName can search it; a value is stored as its position.
//
// Generated data: edit the lists, keep the order, and run the order test.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"
#include "runtime/names.h"

namespace ooxml {

// Preset shapes; 141 is "rect".
inline constexpr std::int32_t kPresetShapeNamesCount = 186;
extern const char16_t* const PresetShapeNames[kPresetShapeNamesCount];
// Preset patterns.
inline constexpr std::int32_t kPresetPatternNamesCount = 54;
extern const char16_t* const PresetPatternNames[kPresetPatternNamesCount];
// Preset colours.
inline constexpr std::int32_t kPresetColorNamesCount = 140;
extern const char16_t* const PresetColorNames[kPresetColorNamesCount];
// Scheme colours; the position is the theme slot.
inline constexpr std::int32_t kSchemeColorNamesCount = 17;
extern const char16_t* const SchemeColorNames[kSchemeColorNamesCount];
// Tile and gradient flip.
inline constexpr std::int32_t kFlipNamesCount = 4;
extern const char16_t* const FlipNames[kFlipNamesCount];
// Gradient path types.
inline constexpr std::int32_t kPathShadeNamesCount = 3;
extern const char16_t* const PathShadeNames[kPathShadeNamesCount];
// Tile alignments.
inline constexpr std::int32_t kRectAlignmentNamesCount = 9;
extern const char16_t* const RectAlignmentNames[kRectAlignmentNamesCount];
// Line caps.
inline constexpr std::int32_t kLineCapNamesCount = 3;
extern const char16_t* const LineCapNames[kLineCapNamesCount];
// Compound lines.
inline constexpr std::int32_t kCompoundLineNamesCount = 5;
extern const char16_t* const CompoundLineNames[kCompoundLineNamesCount];
// Pen alignments.
inline constexpr std::int32_t kPenAlignmentNamesCount = 2;
extern const char16_t* const PenAlignmentNames[kPenAlignmentNamesCount];
// Preset dashes.
inline constexpr std::int32_t kPresetDashNamesCount = 11;
extern const char16_t* const PresetDashNames[kPresetDashNamesCount];
// Line-end types.
inline constexpr std::int32_t kLineEndTypeNamesCount = 6;
extern const char16_t* const LineEndTypeNames[kLineEndTypeNamesCount];
// Line-end widths and lengths.
inline constexpr std::int32_t kLineEndSizeNamesCount = 3;
extern const char16_t* const LineEndSizeNames[kLineEndSizeNamesCount];
// Black-and-white modes.
inline constexpr std::int32_t kBlackWhiteModeNamesCount = 11;
extern const char16_t* const BlackWhiteModeNames[kBlackWhiteModeNamesCount];
// Path fill modes.
inline constexpr std::int32_t kPathFillModeNamesCount = 6;
extern const char16_t* const PathFillModeNames[kPathFillModeNamesCount];
// Text anchors.
inline constexpr std::int32_t kTextAnchorNamesCount = 5;
extern const char16_t* const TextAnchorNames[kTextAnchorNamesCount];
// Vertical text overflow.
inline constexpr std::int32_t kTextVertOverflowNamesCount = 3;
extern const char16_t* const TextVertOverflowNames[kTextVertOverflowNamesCount];
// Horizontal text overflow.
inline constexpr std::int32_t kTextHorzOverflowNamesCount = 2;
extern const char16_t* const TextHorzOverflowNames[kTextHorzOverflowNamesCount];
// Vertical text kinds.
inline constexpr std::int32_t kTextVerticalNamesCount = 7;
extern const char16_t* const TextVerticalNames[kTextVerticalNamesCount];
// Text wrapping.
inline constexpr std::int32_t kTextWrapNamesCount = 2;
extern const char16_t* const TextWrapNames[kTextWrapNamesCount];
// Horizontal anchor alignments.
inline constexpr std::int32_t kAlignHNamesCount = 5;
extern const char16_t* const AlignHNames[kAlignHNamesCount];
// Vertical anchor alignments.
inline constexpr std::int32_t kAlignVNamesCount = 5;
extern const char16_t* const AlignVNames[kAlignVNamesCount];
// Horizontal anchor references.
inline constexpr std::int32_t kRelativeFromHNamesCount = 8;
extern const char16_t* const RelativeFromHNames[kRelativeFromHNamesCount];
// Vertical anchor references.
inline constexpr std::int32_t kRelativeFromVNamesCount = 8;
extern const char16_t* const RelativeFromVNames[kRelativeFromVNamesCount];
// Wrap sides.
inline constexpr std::int32_t kWrapTextNamesCount = 4;
extern const char16_t* const WrapTextNames[kWrapTextNamesCount];
// COLORREF of each preset colour, by position.
extern const COLORREF PresetColorValues[kPresetColorNamesCount];

inline constexpr std::int32_t kPresetShapeRect = 141;
inline constexpr std::int32_t kSchemeSlotPlaceholder = 14;  // phClr

// Position of `value` in a list, -1 when it is not there.
template <std::size_t N>
std::int32_t LookUpName(std::u16string_view value, const char16_t* const (&names)[N]) {
  return FindName(value, names, static_cast<std::int32_t>(N));
}

}  // namespace ooxml
