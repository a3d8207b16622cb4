// Field types: the host's list of field names, where a field's type is its
// name's position in the list plus 3, and the lookup of a name's type.
#pragma once

#include <cstdint>
#include <string_view>

namespace fld {

// Field types the importer and exporter test by number.
inline constexpr std::int32_t kTypeUnknown = 1;
inline constexpr std::int32_t kTypeRef = 3;
inline constexpr std::int32_t kTypeXe = 4;
inline constexpr std::int32_t kTypeSet = 6;
inline constexpr std::int32_t kTypeTc = 9;
inline constexpr std::int32_t kTypeToc = 13;
inline constexpr std::int32_t kTypeNumPages = 26;
inline constexpr std::int32_t kTypePage = 33;
inline constexpr std::int32_t kTypeAsk = 38;
inline constexpr std::int32_t kTypeSymbol = 57;
inline constexpr std::int32_t kTypeEmbed = 58;
inline constexpr std::int32_t kTypeIncludePicture = 67;
inline constexpr std::int32_t kTypeFormText = 70;
inline constexpr std::int32_t kTypeFormCheckBox = 71;
inline constexpr std::int32_t kTypeNameless = 76;  // its slot holds no name
inline constexpr std::int32_t kTypePrivate = 77;
inline constexpr std::int32_t kTypeFormDropDown = 83;
inline constexpr std::int32_t kTypeHyperlink = 88;
inline constexpr std::int32_t kTypeShape = 95;
// Content controls.
inline constexpr std::int32_t kTypeSdtCell = 98;
inline constexpr std::int32_t kTypeSdtRun = 99;
inline constexpr std::int32_t kTypeSdtBlock = 100;
inline constexpr std::int32_t kTypeSdtRow = 101;
inline constexpr std::int32_t kTypeLast = 101;
// Size of a table indexed by field type (0 .. 102).
inline constexpr std::int32_t kTypeCount = 103;

// The names of the types 3 to 101 in type order; slot 73 (type 76) is empty.
inline constexpr std::int32_t kFieldNameCount = 99;
extern const char16_t* const FieldNameTable[kFieldNameCount];
// The 98 named types in the order of their names with A-Z folded to lower
// case ("=" first, "XE" last).
extern const std::int32_t FieldTypesByName[kFieldNameCount - 1];

}  // namespace fld

// The type of a field name, its ASCII letters compared without case; 1 for a
// name that is not in the list (the empty name included).
std::int32_t FindFieldType(std::u16string_view name);
// The listed name of a type ("PAGEREF"); empty for type 1, 76 and any number
// outside 3..101.
std::u16string_view FieldTypeName(std::int32_t type);
