// The data of a content control's host field: what the importer builds, and
// which kind-7 records the exporter takes for content controls, with where
// their XML begins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fields/content_control_data.h"
#include "fields/field_names.h"

namespace {

// UTF-16 little endian, one byte in front so that the data is not aligned.
std::vector<BYTE> Bytes(std::u16string_view units, bool oddLength = false) {
  // The first byte is padding, so callers must pass data() + 1 and size() - 1. For u"S" the vector
  // holds 3 bytes, of which 2 are handed over.
  std::vector<BYTE> bytes(1);
  for (const char16_t u : units) {
    bytes.push_back(static_cast<BYTE>(u));
    bytes.push_back(static_cast<BYTE>(u >> 8));
  }
  // Half a unit at the end: the 12 units of "SDTRUN", NUL, "<a/>", NUL become 24 bytes, and this
  // makes the size passed on 25.
  if (oddLength) bytes.push_back(0x3C);
  return bytes;
}

struct RecogniseCase {
  const char* name;
  std::u16string data;
  std::int32_t type;  // 0: not a content control
  std::u16string xml;
  bool oddLength = false;
};

TEST(SdtFieldData, WhichRecordsAreContentControls) {
  using namespace std::string_literals;
  // The s suffix matters: it keeps the embedded NULs, where a string built from a plain literal
  // would stop at the first one and lose the XML.
  const std::vector<RecogniseCase> cases = {
      {"as the importer writes it", u"SDTRUN\0<w:sdt/>\0\0"s, 99, u"<w:sdt/>"},
      {"each type", u"SDTCELL\0<a/>\0\0"s, 98, u"<a/>"},
      {"block", u"SDTBLOCK\0<a/>\0\0"s, 100, u"<a/>"},
      {"row", u"SDTROW\0<a/>\0\0"s, 101, u"<a/>"},
      {"blanks around the name", u"  SDTRUN \0<a/>\0\0"s, 99, u"<a/>"},
      {"the name in any case", u"sdtBlock\0<a/>\0\0"s, 100, u"<a/>"},
      {"text before the first '<' is ignored", u"SDTRUN\0 x<a>&lt;</a>\0\0"s, 99,
       u"<a>&lt;</a>"},
      {"no end mark after the XML's NUL", u"SDTRUN\0<a/>\0"s, 99, u"<a/>"},
      {"what follows the XML's NUL is not its", u"SDTRUN\0<a/>\0<b/>\0"s, 99, u"<a/>"},
      {"an odd byte at the end is not a unit", u"SDTRUN\0<a/>\0"s, 99, u"<a/>", true},
      {"a name without XML", u"SDTRUN\0"s, 0, u""},
      {"an empty XML", u"SDTRUN\0\0\0"s, 0, u""},
      {"XML without its NUL", u"SDTRUN\0<a/>"s, 0, u""},
      {"XML without '<'", u"SDTRUN\0a/>\0\0"s, 0, u""},
      {"data of one unit", u"S"s, 0, u""},
      {"one NUL", u"\0"s, 0, u""},
      {"no data", u""s, 0, u""},
      {"a name without its NUL", u"SDTRUN"s, 0, u""},
      {"an empty name", u"\0<a/>\0\0"s, 0, u""},
      {"a name of blanks", u"   \0<a/>\0\0"s, 0, u""},
      {"another field's name", u"REF\0<a/>\0\0"s, 0, u""},
      {"a name with more to it", u"SDTRUNS\0<a/>\0\0"s, 0, u""},
      {"a blank inside the name", u"SDT RUN\0<a/>\0\0"s, 0, u""},
  };
  for (const RecogniseCase& c : cases) {
    const std::vector<BYTE> bytes = Bytes(c.data, c.oddLength);
    FL_SDT_FIELD_DATA found;
    const bool ok = FindSdtFieldData(bytes.data() + 1, bytes.size() - 1, found);
    // Type 0 stands for refusal, so the same column gives both the expected return value and the
    // expected found.type. A refused record must therefore leave type 0 behind, not a half-filled
    // result.
    EXPECT_EQ(ok, c.type != 0) << c.name;
    EXPECT_EQ(found.type, c.type) << c.name;
    // The XML is read only after a successful find, since found describes nothing otherwise. For
    // refused cases an empty string is compared with the empty xml column.
    EXPECT_EQ(ok ? SdtFieldXml(bytes.data() + 1, found) : std::u16string(), c.xml) << c.name;
  }
  FL_SDT_FIELD_DATA found;
  // A null pointer with a non-zero size has to be refused before a byte is read.
  EXPECT_FALSE(FindSdtFieldData(nullptr, 100, found));
}

TEST(SdtFieldData, WhatTheImporterBuildsIsFoundAgain) {
  const std::u16string xml = u"<w:sdt xmlns:w=\"urn:w\"><w:sdtPr/></w:sdt>";
  // The loop relies on the content-control types being consecutive, from the cell's to the row's.
  for (std::int32_t type = fld::kTypeSdtCell; type <= fld::kTypeSdtRow; ++type) {
    std::u16string data;
    BuildSdtFieldData(type, xml, data);
    // Name, NUL, XML, NUL, NUL: 2 x (name + XML + 3) bytes.
    EXPECT_EQ(data, std::u16string(FieldTypeName(type)) + u'\0' + xml + u'\0' + u'\0') << type;
    const std::vector<BYTE> bytes = Bytes(data);
    // A fresh result for each type, so that a match left from the previous pass cannot satisfy the
    // checks.
    FL_SDT_FIELD_DATA found;
    // Asserted rather than expected, because the two lines below read the XML through found.
    ASSERT_TRUE(FindSdtFieldData(bytes.data() + 1, bytes.size() - 1, found)) << type;
    EXPECT_EQ(found.type, type);
    EXPECT_EQ(SdtFieldXml(bytes.data() + 1, found), xml);
  }
}

}  // namespace
