// The attribute cursor: the iterator over the attributes of the element
// being started, with its memos of attribute and namespace names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "import/element_frames.h"
#include "import/name_memo.h"
#include "xml/sax_reader.h"

// Iterator over the attributes of the element being started.  The list is
// borrowed for the duration of the start callback only.
struct FI_ATTRIBUTE_CURSOR {
  // The count until the first attribute is asked for.
  static constexpr std::int32_t kUnknownCount = -1;
  const xml::ISaxAttributes* attributes = nullptr;
  std::int32_t count = 0;  // kUnknownCount: not asked for yet
  std::int32_t index = -1;
  std::int32_t attributeIndex = -2;  // 374 for a namespace declaration
  std::int32_t namespaceIndex = -1;
  std::int32_t elementNamespaceIndex = -1;
  std::u16string value;
  std::u16string namespaceText;
  // The attribute names its own namespace (it has a prefix); an attribute
  // without one is given the element's.
  bool qualified = false;
  bool scanned = false;
  // Lookups of attribute names and namespace URIs memoised within a parse.
  xml::SaxNameMemo* attributeNames = nullptr;
  xml::SaxNameMemo* namespaceNames = nullptr;
  // Attribute and namespace index of each attribute name of the parse.
  FI_NAME_MEMO names;

  void Reset(const FI_ELEMENT_FRAME& frame, const xml::ISaxAttributes* attrs);
  void Clear();
  bool Next(std::u16string_view& qname);
  std::int32_t Token() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(namespaceIndex) << 16) |
           attributeIndex;
  }
};
