// The field-name list and the lookup of a name's type.
#include <gtest/gtest.h>

#include <string>

#include "fields/field_names.h"

namespace {

// Folds ASCII letters only: 'P' (0x50) becomes 'p' (0x70). That is enough to compare neighbours of
// the order table without regard to case.
std::u16string Folded(const char16_t* name) {
  std::u16string s(name);
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

TEST(FieldNames, LookupTable) {
  struct Case {
    // A string object rather than a pointer, so that the last case can be a name of one NUL, which
    // must not be taken for the empty name.
    std::u16string name;
    std::int32_t type;
  };
  const Case cases[] = {
      {u"page", 33},         {u"Page", 33},     {u"PAGE", 33},  {u"=", 34},
      {u"hyperlink", 88},    {u"", 1},          {u"FOO", 1},    {u"REF", 3},
      {u"xe", 4},            {u"SDTROW", 101},  {u"NumPages", 26}, {u"pageref", 37},
      {u"PAGE ", 1},         {u"PAG", 1},       {u"AUTONUM", 54}, {u"AUTONUMLGL", 53},
      {std::u16string(1, u'\0'), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindFieldType(c.name), c.type) << std::string(c.name.begin(), c.name.end());
  }
}

TEST(FieldNames, EveryNamedTypeIsFoundAndTypeSeventySixHasNoName) {
  // The order table lists each named type once, sorted by its folded name.
  std::int32_t seen[fld::kTypeCount] = {};
  // One pass for each named type; the nameless one has no row in the order table.
  for (std::int32_t i = 0; i < fld::kFieldNameCount - 1; ++i) {
    const std::int32_t type = fld::FieldTypesByName[i];
    // Asserted because the type is used as an index below: FieldNameTable starts at type 3, so
    // type 37 is read from row 34.
    ASSERT_GE(type, 3);
    ASSERT_LE(type, fld::kTypeLast);
    ++seen[type];
    if (i > 0) {
      // Strictly less, so two neighbours with the same folded name fail as well.
      EXPECT_LT(Folded(fld::FieldNameTable[fld::FieldTypesByName[i - 1] - 3]),
                Folded(fld::FieldNameTable[type - 3]));
    }
  }
  for (std::int32_t type = 3; type <= fld::kTypeLast; ++type) {
    if (type == fld::kTypeNameless) {
      EXPECT_EQ(seen[type], 0);
      EXPECT_TRUE(FieldTypeName(type).empty());
      continue;
    }
    EXPECT_EQ(seen[type], 1) << type;
    EXPECT_EQ(FindFieldType(FieldTypeName(type)), type);
  }
  EXPECT_EQ(FieldTypeName(1), u"");
  // Types outside the table, here one above the last, give an empty name.
  EXPECT_EQ(FieldTypeName(102), u"");
  EXPECT_EQ(FieldTypeName(37), u"PAGEREF");
}

}  // namespace
