// XML tokens: the namespace index in the upper 16 bits and the local-name
// index in the lower 16 bits, so handlers compare integers, not strings.
#pragma once

#include <cstdint>
#include <string_view>

#include "xml/name_tables.h"

using ElementToken = std::int32_t;
using AttributeToken = std::int32_t;

// (namespace << 16) | local in 32-bit two's complement; an unknown local name
// (-1) makes the whole token -1, whatever the namespace.  No namespace (-2)
// gives 0xFFFE in the upper half, an unknown URI (-1) 0xFFFF.
constexpr std::int32_t MakeToken(std::int32_t namespaceIndex, std::int32_t localIndex) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(namespaceIndex) << 16) |
                                   static_cast<std::uint32_t>(localIndex));
}
constexpr ElementToken MakeElementToken(std::int32_t namespaceIndex, std::int32_t elementIndex) {
  return MakeToken(namespaceIndex, elementIndex);
}
constexpr AttributeToken MakeAttributeToken(std::int32_t namespaceIndex,
                                            std::int32_t attributeIndex) {
  return MakeToken(namespaceIndex, attributeIndex);
}
// The namespace index of a token (-2 none, -1 unknown) and its local index.
constexpr std::int32_t TokenNamespace(std::int32_t token) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(token) >> 16);
}
constexpr std::int32_t TokenLocal(std::int32_t token) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(token) & 0xFFFFu);
}

// Transitional rows of the Strict rows 0-21, in order.
inline constexpr std::int32_t kStrictToTransitional[22] = {
    34, 35, 36, 37, 38, 39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 57, 58, 59, 60};

// Transitional twin of a Strict namespace row (0-21); -1 for any other row.
constexpr std::int32_t TransitionalTwin(std::int32_t namespaceIndex) {
  return (namespaceIndex >= 0 && namespaceIndex <= 21) ? kStrictToTransitional[namespaceIndex]
                                                       : -1;
}
// The token with a Strict namespace replaced by its Transitional twin; any
// other token (including -1) unchanged.  Lets a handler compare one token.
constexpr std::int32_t ToTransitionalToken(std::int32_t token) {
  if (token == -1) return -1;
  const std::int32_t twin = TransitionalTwin(TokenNamespace(token));
  return twin < 0 ? token : MakeToken(twin, TokenLocal(token));
}
// Strict row whose twin is the given Transitional row; -1 when there is none.
std::int32_t StrictTwin(std::int32_t namespaceIndex);
// True for a Strict row (0-21).
constexpr bool IsStrictNamespace(std::int32_t namespaceIndex) {
  return namespaceIndex >= ns_idx::kFirstStrict && namespaceIndex <= ns_idx::kLastStrict;
}

// Lookups by text (exact, by UTF-16 code unit): the index or -1.
std::int32_t FindElementIndex(std::u16string_view localName);
std::int32_t FindAttributeIndex(std::u16string_view localName);
std::int32_t FindNamespaceIndex(std::u16string_view uri);
std::int32_t FindContentTypeIndex(std::u16string_view contentType);
std::int32_t FindRelationshipTypeIndex(std::u16string_view relationshipType);

// Text of a table entry; nullptr for an index outside the table.
const char16_t* ElementName(std::int32_t elementIndex);
const char16_t* AttributeName(std::int32_t attributeIndex);
const char16_t* NamespaceUri(std::int32_t namespaceIndex);
// The preferred prefix, or nullptr when the row has none or is outside the table.
const char16_t* NamespacePrefix(std::int32_t namespaceIndex);
const char16_t* ContentTypeName(std::int32_t contentTypeIndex);
const char16_t* RelationshipTypeName(std::int32_t relationshipTypeIndex);

// Token of an element or attribute given by namespace URI and local name, as
// the importer builds it: -2 for an empty URI, -1 for one not in the table.
ElementToken ElementTokenOf(std::u16string_view uri, std::u16string_view localName);
AttributeToken AttributeTokenOf(std::u16string_view uri, std::u16string_view localName);
