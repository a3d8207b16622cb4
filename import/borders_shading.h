// Border lines, border sets and shadings as paragraph, run, table and page
// properties give them, with the helpers of their conversion.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"

// One border line.  Style is the index among the border styles (108 nil,
// 109 none); sz in eighths of a point, space in twips.
struct FI_BORDER {
  std::int32_t style = 109;
  std::int32_t sz = 0;
  std::int32_t space = 0;
  COLORREF color = 0xFF000000u;
  std::int32_t flags = 0;  // 0x1 shadow, 0x2 frame
  std::int32_t themeColor = 14;
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;

  // Line width in twips; art borders count sz in points when
  // `artInPoints`.
  std::int32_t WidthInTwips(bool artInPoints) const;
};
// Position of a border style name among the 199 sorted style names, -1 for
// a name outside them.
std::int32_t BorderStyleIndex(std::u16string_view name);
// True for the styles drawn as lines (not art borders, nil or none).
bool IsLineBorderStyle(std::int32_t style);

// Six sides: 0 top, 1 left, 2 bottom, 3 right, 4 between, 5 bar.
struct FI_BORDERSET {
  FI_BORDER sides[6];
  void Init(std::int32_t style) {
    for (FI_BORDER& side : sides) {
      side = FI_BORDER{};
      side.style = style;
    }
  }
};

// A shading: pattern index among the 38 patterns (5 nil, 30 solid, -1 none)
// with its pattern colour and fill.
struct FI_SHADING {
  std::int32_t pattern = 5;
  COLORREF color = 0xFF000000u;
  COLORREF fill = 0xFF000000u;
  std::int32_t themeColor = 14;
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;
  std::int32_t themeFill = 14;
  std::int32_t themeFillShade = -1;
  std::int32_t themeFillTint = -1;
};
// True for an RGB colour dark enough that automatic text on it is shown
// white (its weighted brightness below about a quarter).
bool IsDarkBackground(COLORREF color) noexcept;
// Mixes the pattern colour into the fill by the pattern's weight; false for
// a pattern without weight.
bool MixShadingColor(COLORREF color, COLORREF& fill, std::int32_t pattern);
