// The frames of the element stream: the handler types, one frame per open
// element and per depth of the handler stack, and the markup-compatibility
// state of the open mc:AlternateContent elements.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "xml/name_tables.h"

class CFImport;

// A start or end handler: a member function of the importer.
using ElementHandler = void (CFImport::*)();
// A characters handler: text and its length in UTF-16 code units.
using CharactersHandler = void (CFImport::*)(const char16_t*, std::uint32_t);

// One open element.
struct FI_ELEMENT_FRAME {
  std::int32_t elementIndex = -1;    // ElementIndex of the local name, -1 unknown
  std::int32_t namespaceIndex = -1;  // -2 no namespace, -1 unknown URI
  std::u16string namespaceText;      // the URI when namespaceIndex is -1
  std::map<std::u16string, std::u16string> prefixMap;  // "xmlns:p" -> URI
  void* objectContext = nullptr;
};

// The namespace declarations last written for a capture's start tag: made
// for the scope of this version of the frames' declarations at this depth,
// with or without Strict URIs mapped to their Transitional twins.
struct FI_SCOPE_DECLARATIONS {
  bool valid = false;
  std::uint64_t version = 0;
  std::int32_t depth = 0;
  bool mapStrict = false;
};

// The beginning of the last capture written: the declaration (unless
// omitted) and the start tag of the captured element still open, with those
// declarations.  A capture of the same element in the same scope begins
// with the same text.
struct FI_CAPTURE_START {
  bool valid = false;
  FI_SCOPE_DECLARATIONS scope;
  bool omitDeclaration = false;
  std::u16string qname;
  std::u16string text;
};

// One depth of the handler stack.
struct FI_HANDLER_FRAME {
  ElementHandler saved = nullptr;  // start handler to bring back
  ElementHandler end = nullptr;    // runs when the element at this depth ends
};

// Markup-compatibility state of the open mc:AlternateContent elements.
struct FI_MC_STATE {
  std::uint32_t openCount = 0;
  bool taken = false;
  std::vector<bool> outerTaken;
};

// The WordprocessingML main namespace, Transitional or Strict.
inline bool IsWordNamespace(std::int32_t ns) {
  return ns == ns_idx::kWordMain || ns == ns_idx::kStrictWordMain;
}
