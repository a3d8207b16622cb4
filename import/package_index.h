// Records of the package index: content-type entries, relationships and the
// well-known parts, with the helpers that read a target and a Strict
// namespace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// An Override (part name) or Default (extension) of the content types.
struct FI_CONTENT_TYPE_ENTRY {
  std::u16string name;
  std::int32_t type = -1;  // ContentTypeIndex
};

struct FI_RELATIONSHIP {
  std::u16string id;
  std::int32_t type = -1;  // RelationshipTypeIndex
  std::u16string target;   // as written; empty for "NULL" and "null"
  std::int32_t mode = 1;   // 1 internal, 0 external, -1 other
};

struct FI_WELL_KNOWN_PART {
  std::u16string name;
  std::int32_t type = -2;  // ContentTypeIndex, -2 while unresolved
};

// Stores the text as the relationship's target, empty for "NULL" and "null".
void ClearNullTarget(FI_RELATIONSHIP& relationship, std::u16string_view text);
// Writes the Transitional twin of a Strict namespace URI; false, with `out`
// unchanged, for any other URI.
bool MapStrictNamespace(std::u16string_view uri, std::u16string& out);
