/*
 * Checks that the static name tables, the named row constants and the tokens built from them
 * agree. The tables must ascend strictly by code unit, and each entry, when looked up, must return
 * its own row. Constants are compared with literal row numbers, so adding or removing a table row
 * means updating the constants and these numbers together. The last test follows a namespace URI
 * and a local name into a 32-bit token and back, and folds Strict namespaces onto their
 * Transitional twins.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

// Strictly ascending by UTF-16 code unit: char16_t compares unsigned.
template <typename Get>
void ExpectStrictlyAscending(const char* what, std::int32_t count, Get get) {
  // Comparing neighbours is enough to prove the order of the whole table, and strict less-than
  // also rules out duplicates. A failure names the two rows that clash.
  for (std::int32_t i = 1; i < count; ++i) {
    std::u16string_view a(get(i - 1));
    std::u16string_view b(get(i));
    EXPECT_LT(a, b) << what << " rows " << (i - 1) << " and " << i;
  }
}

TEST(NameTables, CountsAndOrder) {
  // These literals fix the array sizes, while the count constants bound the loops below. A new row
  // therefore changes the number here as well as the rows after it.
  EXPECT_EQ(sizeof(AttributeNameTable) / sizeof(AttributeNameTable[0]), 379u);
  EXPECT_EQ(sizeof(ElementNameTable) / sizeof(ElementNameTable[0]), 522u);
  EXPECT_EQ(sizeof(NamespaceTable) / sizeof(NamespaceTable[0]), 72u);
  EXPECT_EQ(sizeof(ContentTypeTable) / sizeof(ContentTypeTable[0]), 60u);
  EXPECT_EQ(sizeof(RelationshipTypeTable) / sizeof(RelationshipTypeTable[0]), 151u);
  ExpectStrictlyAscending("attributes", kAttributeNameCount,
                          [](std::int32_t i) { return AttributeNameTable[i]; });
  ExpectStrictlyAscending("elements", kElementNameCount,
                          [](std::int32_t i) { return ElementNameTable[i]; });
  ExpectStrictlyAscending("namespaces", kNamespaceCount,
                          [](std::int32_t i) { return NamespaceTable[i].uri; });
  ExpectStrictlyAscending("content types", kContentTypeCount,
                          [](std::int32_t i) { return ContentTypeTable[i]; });
  ExpectStrictlyAscending("relationship types", kRelationshipTypeCount,
                          [](std::int32_t i) { return RelationshipTypeTable[i]; });
}

TEST(NameTables, EveryEntryFindsItself) {
  // Running over whole tables includes the first and last rows, where a search with wrong bounds
  // would miss.
  for (std::int32_t i = 0; i < kAttributeNameCount; ++i)
    EXPECT_EQ(FindAttributeIndex(AttributeNameTable[i]), i);
  for (std::int32_t i = 0; i < kElementNameCount; ++i)
    EXPECT_EQ(FindElementIndex(ElementNameTable[i]), i);
  for (std::int32_t i = 0; i < kNamespaceCount; ++i)
    EXPECT_EQ(FindNamespaceIndex(NamespaceTable[i].uri), i);
  for (std::int32_t i = 0; i < kContentTypeCount; ++i)
    EXPECT_EQ(FindContentTypeIndex(ContentTypeTable[i]), i);
  for (std::int32_t i = 0; i < kRelationshipTypeCount; ++i)
    EXPECT_EQ(FindRelationshipTypeIndex(RelationshipTypeTable[i]), i);
}

TEST(NameTables, NamedIndexes) {
  // The index is the constant under test, the position is the literal row it must equal, and the
  // name is read from the table at that position.
  struct Row {
    std::int32_t index;
    std::int32_t position;
    const char16_t* const* table;
    std::u16string_view expected;
  };
  const Row rows[] = {
      {attr_idx::ContentType, 0, AttributeNameTable, u"ContentType"},
      {attr_idx::zOrder, 378, AttributeNameTable, u"zOrder"},
      {attr_idx::xmlns, 374, AttributeNameTable, u"xmlns"},
      {elem_idx::AlternateContent, 0, ElementNameTable, u"AlternateContent"},
      {elem_idx::xfrm, 521, ElementNameTable, u"xfrm"},
      {elem_idx::document, 152, ElementNameTable, u"document"},
      {elem_idx::grpSp, 215, ElementNameTable, u"grpSp"},
      {elem_idx::wgp, 508, ElementNameTable, u"wgp"},
      {elem_idx::wpc, 512, ElementNameTable, u"wpc"},
      {elem_idx::wsp, 520, ElementNameTable, u"wsp"},
      {ct_idx::kOleObject, 15, ContentTypeTable,
       u"application/vnd.openxmlformats-officedocument.oleObject"},
      {ct_idx::kImageGif, 41, ContentTypeTable, u"image/gif"},
      {ct_idx::kImageJpeg, 42, ContentTypeTable, u"image/jpeg"},
      {ct_idx::kImagePng, 46, ContentTypeTable, u"image/png"},
      {ct_idx::kImageTiff, 49, ContentTypeTable, u"image/tiff"},
      {ct_idx::kImageVndMsPhoto, 51, ContentTypeTable, u"image/vnd.ms-photo"},
      {ct_idx::kImageXBmp, 53, ContentTypeTable, u"image/x-bmp"},
      {ct_idx::kImageXEmf, 54, ContentTypeTable, u"image/x-emf"},
      {ct_idx::kImageXWmf, 56, ContentTypeTable, u"image/x-wmf"},
      {ct_idx::kTextXml, 59, ContentTypeTable, u"text/xml"},
  };
  for (const Row& r : rows) {
    // Two checks are needed: the first catches a constant that moved, the second a table whose
    // rows moved under it.
    EXPECT_EQ(r.index, r.position);
    EXPECT_EQ(std::u16string_view(r.table[r.position]), r.expected) << r.position;
  }
  // Relationship constants are checked by number only; their strings are not compared here.
  EXPECT_EQ(rt_idx::kCustomXml, 89);
  EXPECT_EQ(rt_idx::kImage, 110);
  EXPECT_EQ(rt_idx::kOleObject, 118);
  // The two names differ by little but stand for separate rows, 68 and 73, so one can't replace
  // the other.
  EXPECT_NE(rt_idx::kMs2006StylesWithtEffects, rt_idx::kMs2007StylesWithEffects);
  EXPECT_EQ(rt_idx::kMs2006StylesWithtEffects, 68);
  EXPECT_EQ(rt_idx::kMs2007StylesWithEffects, 73);
  EXPECT_EQ(rt_idx::kMetadataCoreProperties, 113);
  EXPECT_EQ(rt_idx::kLowerCaseMetadataCoreProperties, 145);
  EXPECT_EQ(rt_idx::kPackageMetadataCoreProperties, 149);
}

TEST(NameTables, NamespaceRows) {
  EXPECT_EQ(std::u16string_view(NamespaceUri(ns_idx::kWordMain)),
            u"http://schemas.openxmlformats.org/wordprocessingml/2006/main");
  EXPECT_EQ(std::u16string_view(NamespaceUri(ns_idx::kStrictWordMain)),
            u"http://purl.oclc.org/ooxml/wordprocessingml/main");
  EXPECT_EQ(std::u16string_view(NamespaceUri(ns_idx::kVml)), u"urn:schemas-microsoft-com:vml");
  // Each comparison adds 0 or 1, which counts the rows that carry a prefix: 32 of 72.
  int withPrefix = 0;
  for (std::int32_t i = 0; i < kNamespaceCount; ++i) withPrefix += NamespaceTable[i].prefix != nullptr;
  EXPECT_EQ(withPrefix, 32);
  // A prefix does not identify a row: "a" belongs to rows 4 and 38, and "w" to rows 21 and 60.
  const struct {
    std::int32_t row;
    std::u16string_view prefix;
  } prefixes[] = {{4, u"a"},     {7, u"wp"},    {21, u"w"},   {28, u"w14"}, {29, u"wpc"},
                  {31, u"wpg"},  {32, u"wps"},  {33, u"w15"}, {38, u"a"},   {42, u"mc"},
                  {55, u"cp"},   {60, u"w"},    {61, u"qz19"}, {62, u"qz23"}, {63, u"qz24"},
                  {65, u"xsi"},  {66, u"xml"},  {68, u"o"},   {70, u"w10"}, {71, u"v"}};
  for (const auto& p : prefixes) {
    // The assertion has to come first, because building a string view from a null pointer is
    // undefined.
    ASSERT_NE(NamespacePrefix(p.row), nullptr) << p.row;
    EXPECT_EQ(std::u16string_view(NamespacePrefix(p.row)), p.prefix) << p.row;
  }
  // Rows 0 and 64 exist but have no prefix, while 72 and -1 are outside the table. Null is
  // returned for both cases, so it does not prove that a row is invalid.
  EXPECT_EQ(NamespacePrefix(0), nullptr);
  EXPECT_EQ(NamespacePrefix(64), nullptr);
  EXPECT_EQ(NamespacePrefix(72), nullptr);
  EXPECT_EQ(NamespacePrefix(-1), nullptr);
  // The private rows are http URIs between the last Transitional and the
  // first W3C row.
  for (std::int32_t row = 61; row <= 63; ++row)
    EXPECT_EQ(std::u16string_view(NamespaceUri(row)).substr(0, 7), u"http://");
  // A Strict row and its Transitional twin share the prefix.
  for (std::int32_t row = 0; row <= 21; ++row) {
    // Rows 0 to 21 are the Strict ones, and their twins lie in 34 to 60, with 42 left out. Row 21,
    // for example, pairs with row 60.
    const std::int32_t twin = TransitionalTwin(row);
    ASSERT_GE(twin, 34);
    ASSERT_LE(twin, 60);
    EXPECT_NE(twin, 42);
    // Mapping back to the same row shows that no two Strict rows share a twin.
    EXPECT_EQ(StrictTwin(twin), row);
    const char16_t* a = NamespacePrefix(row);
    const char16_t* b = NamespacePrefix(twin);
    // A pair without prefixes is allowed, but one side alone having a prefix is not.
    EXPECT_EQ(a == nullptr, b == nullptr) << row;
    if (a && b) {
      EXPECT_EQ(std::u16string_view(a), std::u16string_view(b));
    }
  }
  // The mapping accepts Strict rows only: row 60 is already Transitional, and row 42 has no twin
  // in either direction.
  EXPECT_EQ(TransitionalTwin(42), -1);
  EXPECT_EQ(TransitionalTwin(60), -1);
  EXPECT_EQ(StrictTwin(42), -1);
}

TEST(NameTables, LookupIsExact) {
  // The three near misses differ in the middle, at the last character and at the first, so no part
  // of the URI may be skipped or case-folded.
  EXPECT_EQ(FindNamespaceIndex(u"http://schemas.openxmlformats.org/WordprocessingML/2006/main"),
            -1);
  EXPECT_EQ(FindNamespaceIndex(u"http://schemas.openxmlformats.org/wordprocessingml/2006/maiN"),
            -1);
  EXPECT_EQ(FindNamespaceIndex(u"xttp://schemas.openxmlformats.org/wordprocessingml/2006/main"),
            -1);
  EXPECT_EQ(FindNamespaceIndex(u""), -1);
  EXPECT_EQ(FindNamespaceIndex(u"n"), -1);
  EXPECT_EQ(FindNamespaceIndex(u"http://www.w3.org/2000/xmlns/"), 64);
  // Element names are case-sensitive: "p" has a row, "P" has none.
  EXPECT_EQ(FindElementIndex(u"P"), -1);
  EXPECT_EQ(FindElementIndex(u""), -1);
  EXPECT_EQ(FindElementIndex(u"HostWidget"), 5);
  EXPECT_EQ(FindElementIndex(u"qzVer"), elem_idx::qzVer);
}

TEST(Tokens, Layout) {
  // The namespace row sits in the upper 16 bits and the element row in the lower 16. Row 60 gives
  // 0x003C0000 before the element row is added.
  EXPECT_EQ(ElementTokenOf(u"http://schemas.openxmlformats.org/wordprocessingml/2006/main", u"p"),
            (60 << 16) | elem_idx::p);
  EXPECT_EQ(ElementTokenOf(u"http://purl.oclc.org/ooxml/wordprocessingml/main", u"p"),
            (21 << 16) | elem_idx::p);
  // No namespace gives 0xFFFE, an unknown URI 0xFFFF in the upper half.
  EXPECT_EQ(static_cast<std::uint32_t>(AttributeTokenOf(u"", u"val")),
            0xFFFE0000u | static_cast<std::uint32_t>(attr_idx::val));
  EXPECT_EQ(static_cast<std::uint32_t>(AttributeTokenOf(u"urn:unknown", u"val")),
            0xFFFF0000u | static_cast<std::uint32_t>(attr_idx::val));
  // An unknown local name is -1 in any namespace.
  EXPECT_EQ(ElementTokenOf(u"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                           u"notAnElement"),
            -1);
  // The whole token becomes -1. Keeping the no-namespace half would give 0xFFFEFFFF instead.
  EXPECT_EQ(ElementTokenOf(u"", u"notAnElement"), -1);
  const std::int32_t t = MakeElementToken(ns_idx::kNone, elem_idx::xfrm);
  // The upper half has to be read back as signed, so that 0xFFFE becomes -2 and not 65534.
  EXPECT_EQ(TokenNamespace(t), -2);
  EXPECT_EQ(TokenLocal(t), elem_idx::xfrm);
  // Strict tokens fold onto their Transitional twins; others stay.
  const std::int32_t strictP = MakeElementToken(ns_idx::kStrictWordMain, elem_idx::p);
  const std::int32_t transP = MakeElementToken(ns_idx::kWordMain, elem_idx::p);
  // This also requires the fold to work at compile time, and shows that the local half, 7, passes
  // through unchanged.
  static_assert(ToTransitionalToken(MakeToken(21, 7)) == MakeToken(60, 7));
  EXPECT_EQ(ToTransitionalToken(strictP), transP);
  EXPECT_EQ(ToTransitionalToken(transP), transP);
  EXPECT_EQ(ToTransitionalToken(MakeElementToken(ns_idx::kVml, elem_idx::shape)),
            MakeElementToken(ns_idx::kVml, elem_idx::shape));
  EXPECT_EQ(ToTransitionalToken(MakeElementToken(ns_idx::kNone, elem_idx::p)),
            MakeElementToken(ns_idx::kNone, elem_idx::p));
  EXPECT_EQ(ToTransitionalToken(-1), -1);
  // 522 is one past the last element row. The name getters return null on either side of their
  // tables.
  EXPECT_EQ(ElementName(522), nullptr);
  EXPECT_EQ(ElementName(-1), nullptr);
  EXPECT_EQ(AttributeName(379), nullptr);
  EXPECT_EQ(ContentTypeName(60), nullptr);
  EXPECT_EQ(RelationshipTypeName(151), nullptr);
  EXPECT_EQ(RelationshipTypeName(-1), nullptr);
}

}  // namespace
