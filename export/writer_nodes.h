// Small helpers shared by the export writers: WordprocessingML elements under
// a tree node, decimal attribute text, and the units of border attributes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "xml/dom.h"
#include "xml/name_tables.h"

namespace flt::Export {

inline constexpr const char16_t* kW = u"w";
inline const char16_t* WUri() { return NamespaceTable[ns_idx::kWordMain].uri; }

// A w: child of `parent`.
inline CDomNode* W(CDomNode* parent, std::int32_t element) {
  return parent->AddChild(element, kW, WUri());
}

inline std::u16string Dec(std::int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// A border width in twips as w:sz, eighths of a point: 0 for none, 1 to 3
// twips give 1, at most 255.
inline std::int32_t BorderEighths(std::int32_t width) {
  if (width <= 0) return 0;
  if (width <= 3) return 1;
  return std::min<std::int32_t>((width * 8 + 10) / 20, 255);
}

// A border spacing in twips as w:space, whole points: at most 31.
inline std::int32_t SpacePoints(std::int32_t spacing) {
  if (spacing < 0) spacing = 0;
  return std::min<std::int32_t>((spacing + 10) / 20, 31);
}

}  // namespace flt::Export
