/*
 * Turns a field name into its type number and back. A type is the name's position in the name list
 * plus 3, so FieldTypeName reads the list directly, while FindFieldType does a binary search
 * through a second table that holds the types in the order of their folded names. The two constant
 * tables have to change together: a name added to the list without its type at the right place in
 * the sorted table can make the search miss it and its neighbours.
 */
#include "fields/field_names.h"

namespace fld {

const char16_t* const FieldNameTable[kFieldNameCount] = {
    u"REF",          u"XE",           u"FTNREF",      u"SET",          u"IF",
    u"INDEX",        u"TC",           u"STYLEREF",    u"RD",           u"SEQ",
    u"TOC",          u"INFO",         u"TITLE",       u"SUBJECT",      u"AUTHOR",
    u"KEYWORDS",     u"COMMENTS",     u"LASTSAVEDBY", u"CREATEDATE",   u"SAVEDATE",
    u"PRINTDATE",    u"REVNUM",       u"EDITTIME",    u"NUMPAGES",     u"NUMWORDS",
    u"NUMCHARS",     u"FILENAME",     u"TEMPLATE",    u"DATE",         u"TIME",
    u"PAGE",         u"=",            u"QUOTE",       u"INCLUDE",      u"PAGEREF",
    u"ASK",          u"FILLIN",       u"DATA",        u"NEXT",         u"NEXTIF",
    u"SKIPIF",       u"MERGEREC",     u"DDE",         u"DDEAUTO",      u"GLOSSARY",
    u"PRINT",        u"EQ",           u"GOTOBUTTON",  u"MACROBUTTON",  u"AUTONUMOUT",
    u"AUTONUMLGL",   u"AUTONUM",      u"IMPORT",      u"LINK",         u"SYMBOL",
    u"EMBED",        u"MERGEFIELD",   u"USERNAME",    u"USERINITIALS", u"USERADDRESS",
    u"BARCODE",      u"DOCVARIABLE",  u"SECTION",     u"SECTIONPAGES", u"INCLUDEPICTURE",
    u"INCLUDETEXT",  u"FILESIZE",     u"FORMTEXT",    u"FORMCHECKBOX", u"NOTEREF",
    u"TOA",          u"TA",           u"MERGESEQ",    u"",             u"PRIVATE",
    u"DATABASE",     u"AUTOTEXT",     u"COMPARE",     u"ADDIN",        u"SUBSCRIBER",
    u"FORMDROPDOWN", u"ADVANCE",      u"DOCPROPERTY", u"DISPLAYNFC",   u"CONTROL",
    u"HYPERLINK",    u"AUTOTEXTLIST", u"LISTNUM",     u"HTMLCONTROL",  u"BIDIOUTLINE",
    u"ADDRESSBLOCK", u"GREETINGLINE", u"SHAPE",       u"CITATION",     u"BIBLIOGRAPHY",
    u"SDTCELL",      u"SDTRUN",       u"SDTBLOCK",    u"SDTROW"};

// Type 76 has to stay out, because its empty name has no place in this order.
const std::int32_t FieldTypesByName[kFieldNameCount - 1] = {
    34, 81, 93, 84, 38, 17, 54, 53, 52, 79, 89, 63, 97, 92, 96, 19, 80, 87, 21, 40,
    78, 31, 45, 46, 86, 85, 64, 25, 58, 49, 29, 69, 39, 71, 83, 70, 5,  47, 50, 94,
    91, 88, 7,  55, 36, 67, 68, 8,  14, 18, 20, 56, 90, 51, 59, 44, 75, 41, 42, 72,
    28, 26, 27, 33, 37, 48, 23, 77, 35, 11, 3,  24, 22, 100, 98, 101, 99, 65, 66, 12,
    6,  95, 43, 10, 16, 82, 57, 74, 9,  30, 32, 15, 73, 13, 62, 61, 60, 4};

}  // namespace fld

namespace {

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Compares a name with a listed one, A-Z folded on both sides.
int CompareFolded(std::u16string_view name, const char16_t* listed) {
  std::size_t i = 0;
  for (; i < name.size() && listed[i] != 0; ++i) {
    const char16_t a = Fold(name[i]);
    const char16_t b = Fold(listed[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // The shorter text sorts first when one begins with the other: "SECTION" gives -1 against
  // "SECTIONPAGES", and "PAGEREF" gives 1 against "PAGE".
  if (i < name.size()) return 1;
  return listed[i] == 0 ? 0 : -1;
}

}  // namespace

std::int32_t FindFieldType(std::u16string_view name) {
  if (name.empty()) return fld::kTypeUnknown;
  std::int32_t low = 0;
  // The last index of the 98 entries, 97. The name "page" is compared at 48 (INFO), 73 (SDTBLOCK),
  // 60 (NUMCHARS), 66 (PRINTDATE) and 63 (PAGE), which gives type 33.
  std::int32_t high = fld::kFieldNameCount - 2;
  while (low <= high) {
    const std::int32_t middle = low + (high - low) / 2;
    const std::int32_t type = fld::FieldTypesByName[middle];
    const int c = CompareFolded(name, fld::FieldNameTable[type - 3]);
    if (c == 0) return type;
    if (c < 0) high = middle - 1;
    else low = middle + 1;
  }
  return fld::kTypeUnknown;
}

std::u16string_view FieldTypeName(std::int32_t type) {
  // Keeps the subtraction below inside the list; type 76 passes and yields its empty slot.
  if (type < 3 || type > fld::kTypeLast) return {};
  return fld::FieldNameTable[type - 3];
}
