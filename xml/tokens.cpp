/*
 * Maps names and URIs to table indexes and back, and joins a namespace index and a local index
 * into a token. Namespace URIs go through a hash table built on first use, while the other kinds
 * of text go through FindName. Failed lookups give -1 and bad indexes give nullptr.
 */
#include "xml/tokens.h"

#include <cstring>

#include "runtime/names.h"

namespace {

// Namespace URIs share long prefixes, which makes the halving search compare
// most of each URI several times.  A hash of the length and a few code units
// near the end picks the candidate row at once; one comparison confirms it.
std::uint32_t HashUri(std::u16string_view uri) {
  const std::size_t n = uri.size();
  std::uint32_t h = static_cast<std::uint32_t>(n) * 2654435761u;
  for (std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{7},
                        std::size_t{11}}) {
    // The test skips positions before the start of a short URI: with 3 units only k = 1 and 2 are
    // mixed in. The multiplication wraps, as unsigned arithmetic may.
    if (k <= n) h = (h ^ uri[n - k]) * 16777619u;
  }
  return h;
}

// Must stay greater than kNamespaceCount, since a probe for an absent URI ends only at an empty
// slot.
constexpr std::size_t kUriSlots = 256;

struct UriHashTable {
  // A signed byte holds rows up to 127, with -1 for an empty slot; a larger namespace table needs
  // a wider type.
  std::int8_t row[kUriSlots];
  std::uint16_t length[kNamespaceCount];
};

UriHashTable MakeUriHashTable() {
  UriHashTable t{};
  // Zero would read as row 0, so the empty mark has to be written out.
  for (std::size_t i = 0; i < kUriSlots; ++i) t.row[i] = -1;
  for (std::int32_t r = 0; r < kNamespaceCount; ++r) {
    const std::u16string_view uri(NamespaceTable[r].uri);
    t.length[r] = static_cast<std::uint16_t>(uri.size());
    std::size_t slot = HashUri(uri) % kUriSlots;
    while (t.row[slot] >= 0) slot = (slot + 1) % kUriSlots;
    // Rows go in by ascending number, so if two shared a URI the lower one would be found.
    t.row[slot] = static_cast<std::int8_t>(r);
  }
  return t;
}

// N is deduced from the array, so the bounds check follows the table's size.
template <std::int32_t N>
const char16_t* At(const char16_t* const (&table)[N], std::int32_t i) {
  return (i >= 0 && i < N) ? table[i] : nullptr;
}

std::int32_t NamespaceOf(std::u16string_view uri) {
  // An empty URI means no namespace (-2), which must stay distinct from an unknown URI (-1).
  if (uri.empty()) return ns_idx::kNone;
  return FindNamespaceIndex(uri);
}

}  // namespace

// Inverse of TransitionalTwin: the position in the array is the Strict row. 43 stands at position
// 8, so it gives 8; 42 is not listed and gives -1.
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
  // Built once, on the first call; the language makes this initialization thread-safe.
  static const UriHashTable table = MakeUriHashTable();
  for (std::size_t slot = HashUri(uri) % kUriSlots;; slot = (slot + 1) % kUriSlots) {
    const std::int32_t row = table.row[slot];
    // Insertion probes the same way and nothing is ever removed, so an empty slot proves the URI
    // absent.
    if (row < 0) return -1;
    // Equal lengths come first, which keeps memcmp inside the table's string and rejects a mere
    // prefix.
    if (uri.size() == table.length[row] &&
        std::memcmp(uri.data(), NamespaceTable[row].uri, uri.size() * sizeof(char16_t)) == 0)
      return row;
  }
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
  // An unknown local name makes the token -1 even when the namespace is known; no namespace with
  // local index 5 gives 0xFFFE0005.
  return MakeElementToken(NamespaceOf(uri), FindElementIndex(localName));
}
AttributeToken AttributeTokenOf(std::u16string_view uri, std::u16string_view localName) {
  return MakeAttributeToken(NamespaceOf(uri), FindAttributeIndex(localName));
}
