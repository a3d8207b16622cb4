// Theme colour lookups with their cache, and slot copies.
#include "drawing/theme.h"

#include "platform/syscolor.h"

namespace {

constexpr int kColorWindowText = 8;

bool IsByte(std::int32_t v) { return v >= 0 && v <= 255; }

}  // namespace

FI_THEME::FI_THEME() : defaultDrawingColor(plat::GetSysColor(kColorWindowText)) {}

COLORREF FI_THEME::Resolve(const CThemeColorRef& ref) const {
  const std::int32_t slot = ref.slot;
  if (slot < 0 || slot >= kSlots || slot == kPhClr) return ooxml::kNoColor;
  FI_THEME_COLOR_CACHE& entry = cache[slot];
  // A reset entry holds -2 in both fields while an absent tint or shade is -1, so the first plain
  // reference to a slot misses and is computed.
  if (entry.tint == ref.tint && entry.shade == ref.shade) return entry.result;

  const ooxml::CDrawingColor& c = colors[slot];
  const bool hasColor = c.IsSet();
  COLORREF result = ooxml::kNoColor;
  if (hasColor) {
    if (!IsByte(ref.tint) && !IsByte(ref.shade)) {
      result = c.resolved;
    } else {
      double l = c.l;
      if (IsByte(ref.tint)) {
        // Tint 255 keeps the luminance and 0 gives white; l = 0.5 with tint 51 becomes 0.1 + 0.8 =
        // 0.9.
        l = l * ref.tint / 255.0 + (1.0 - ref.tint / 255.0);
      } else {
        // Shade 255 keeps the luminance and 0 gives black; l = 0.5 with shade 51 becomes 0.1.
        l = l * ref.shade / 255.0;
      }
      result = ooxml::HslToRgb(c.h, c.s, ooxml::ClampUnit(l));
    }
  }
  entry.tint = ref.tint;
  entry.shade = ref.shade;
  if (hasColor) entry.result = result;
  return result;
}

void FI_THEME::CopySlot(std::int32_t target, std::int32_t source) {
  if (target < 0 || target >= kSlots || source < 0 || source >= kSlots) return;
  if (target != source) colors[target].Assign(colors[source]);
  // Runs even when both slots are the same, so a self-copy still drops the remembered lookup.
  cache[target] = FI_THEME_COLOR_CACHE{};
}

void FI_THEME::ResetCache() {
  for (FI_THEME_COLOR_CACHE& entry : cache) entry = FI_THEME_COLOR_CACHE{};
}
