// Small helpers the DrawingML readers share.
#pragma once

#include <cstdint>
#include <string_view>

#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace ooxml {

// An xsd:boolean over a preset true: a value that is not one keeps true.
inline bool BooleanOverTrue(std::u16string_view text) {
  bool value = true;
  ParseBoolean(text, value);
  return value;
}

// The word-processing-drawing namespace (wp), Transitional or Strict.
inline bool IsWpNamespace(std::int32_t ns) {
  return ns == ns_idx::kWordprocessingDrawing || ns == ns_idx::kStrictWordprocessingDrawing;
}

}  // namespace ooxml
