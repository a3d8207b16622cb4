// The theme as the import holds it: 17 colour slots with the lookup cache of
// theme colour references, the fill, background-fill and line style lists of
// the format scheme, and the default drawing colour.
//
// Slots follow the sorted scheme-colour names: 0..5 accent1..accent6, 6 bg1,
// 7 bg2, 8 dk1, 9 dk2, 10 folHlink, 11 hlink, 12 lt1, 13 lt2, 14 phClr (never
// filled), 15 tx1, 16 tx2.  The theme colour names of WordprocessingML
// ("accent1" .. "text2", sorted) name the same slots position by position.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/ooxml_model.h"
#include "platform/types.h"

// A theme colour reference: slot 0..16 (-1 none), shade and tint 0..255
// (-1 none).
struct CThemeColorRef {
  std::int32_t slot = -1;
  std::int32_t shade = -1;
  std::int32_t tint = -1;
};

// The eight theme-font slots, in the order of the sorted theme-font names
// that w:rFonts uses ("majorAscii" .. "minorHAnsi").
enum : std::int32_t {
  kThemeFontMajorAscii = 0,
  kThemeFontMajorBidi = 1,
  kThemeFontMajorEastAsia = 2,
  kThemeFontMajorHAnsi = 3,
  kThemeFontMinorAscii = 4,
  kThemeFontMinorBidi = 5,
  kThemeFontMinorEastAsia = 6,
  kThemeFontMinorHAnsi = 7,
  kThemeFontCount = 8
};

// The last lookup of one slot.
struct FI_THEME_COLOR_CACHE {
  COLORREF result = 0xFF000000u;
  std::int32_t shade = -2;
  std::int32_t tint = -2;
};

struct FI_THEME {
  static constexpr std::int32_t kSlots = 17;
  enum : std::int32_t {
    kAccent1 = 0,
    kBg1 = 6,
    kBg2 = 7,
    kDk1 = 8,
    kDk2 = 9,
    kFolHlink = 10,
    kHlink = 11,
    kLt1 = 12,
    kLt2 = 13,
    kPhClr = 14,
    kTx1 = 15,
    kTx2 = 16
  };

  FI_THEME();

  // The COLORREF of a reference, 0xFF000000 for none: the slot's colour,
  // with its luminance scaled by the shade or (taking precedence) tinted
  // toward white by the tint.  Each slot remembers its last request, so a
  // run of equal references costs one comparison each.
  COLORREF Resolve(const CThemeColorRef& ref) const;
  // Slot `target` := a copy of slot `source` (its transforms too), and the
  // target's remembered lookup is forgotten.  Every change of a filled slot
  // goes through here, so the lookup cache never answers for an old colour.
  void CopySlot(std::int32_t target, std::int32_t source);
  // Forgets every slot's remembered lookup.
  void ResetCache();

  ooxml::CDrawingColor colors[kSlots];
  mutable FI_THEME_COLOR_CACHE cache[kSlots];
  // Style lists of the format scheme, in document order; shapes refer to
  // them 1-based (background fills from 1001 on).
  std::vector<std::shared_ptr<ooxml::CFillProperties>> fillStyles;
  std::vector<std::shared_ptr<ooxml::CFillProperties>> bgFillStyles;
  std::vector<std::shared_ptr<ooxml::CLineProperties>> lineStyles;
  // What fills and lines with a kind but no colour are given: the system
  // window-text colour, replaced by the theme's bg1 when it has one.
  COLORREF defaultDrawingColor;
};
