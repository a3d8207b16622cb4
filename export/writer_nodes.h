// Small helpers shared by the export writers: WordprocessingML elements under
// a tree node, and decimal attribute text.
#pragma once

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

}  // namespace flt::Export
