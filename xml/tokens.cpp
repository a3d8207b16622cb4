#include "xml/tokens.h"

#include "runtime/names.h"

namespace {

template <std::int32_t N>
const char16_t* At(const char16_t* const (&table)[N], std::int32_t i) {
  return (i >= 0 && i < N) ? table[i] : nullptr;
}

std::int32_t NamespaceOf(std::u16string_view uri) {
  if (uri.empty()) return ns_idx::kNone;
  return FindNamespaceIndex(uri);
}

}  // namespace

std::int32_t StrictTwin(std::int32_t namespaceIndex) {
  for (std::int32_t i = 0; i < 22; ++i) {
    if (kStrictToTransitional[i] == namespaceIndex) return i;
  }
  return -1;
}

std::int32_t FindElementIndex(std::u16string_view localName) {
  return FindName(localName, ElementNameTable, kElementNameCount);
}
std::int32_t FindAttributeIndex(std::u16string_view localName) {
  return FindName(localName, AttributeNameTable, kAttributeNameCount);
}
std::int32_t FindNamespaceIndex(std::u16string_view uri) {
  return FindNameInRecords(uri, NamespaceTable, sizeof(FR_NAMESPACE), kNamespaceCount);
}
std::int32_t FindContentTypeIndex(std::u16string_view contentType) {
  return FindName(contentType, ContentTypeTable, kContentTypeCount);
}
std::int32_t FindRelationshipTypeIndex(std::u16string_view relationshipType) {
  return FindName(relationshipType, RelationshipTypeTable, kRelationshipTypeCount);
}

const char16_t* ElementName(std::int32_t i) { return At(ElementNameTable, i); }
const char16_t* AttributeName(std::int32_t i) { return At(AttributeNameTable, i); }
const char16_t* NamespaceUri(std::int32_t i) {
  return (i >= 0 && i < kNamespaceCount) ? NamespaceTable[i].uri : nullptr;
}
const char16_t* NamespacePrefix(std::int32_t i) {
  return (i >= 0 && i < kNamespaceCount) ? NamespaceTable[i].prefix : nullptr;
}
const char16_t* ContentTypeName(std::int32_t i) { return At(ContentTypeTable, i); }
const char16_t* RelationshipTypeName(std::int32_t i) { return At(RelationshipTypeTable, i); }

ElementToken ElementTokenOf(std::u16string_view uri, std::u16string_view localName) {
  return MakeElementToken(NamespaceOf(uri), FindElementIndex(localName));
}
AttributeToken AttributeTokenOf(std::u16string_view uri, std::u16string_view localName) {
  return MakeAttributeToken(NamespaceOf(uri), FindAttributeIndex(localName));
}
