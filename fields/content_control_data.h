// The data of a content control's host field.  A WordprocessingML content
// control (w:sdt) travels through the host as a code field (kind 7) whose
// name is one of four content-control types and whose one argument is the
// control's properties as XML:
//
//   type name, NUL, XML, NUL, NUL        (UTF-16, little endian)
//
// The type says at which level the control stood: "SDTCELL" among the cells
// of a row, "SDTRUN" among the runs of a paragraph, "SDTBLOCK" among
// paragraphs and tables, "SDTROW" among the rows of a table.  The XML is the
// w:sdt element as it stood before its w:sdtContent, with a declaration for
// every prefix in scope and the Transitional WordprocessingML namespace.
//
// The importer builds the data with BuildSdtFieldData; the exporter tells a
// content control from any other kind-7 record with FindSdtFieldData, which
// also says where its XML begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fields/field_names.h"
#include "platform/types.h"

namespace fld {

// The content-control field types of field_names.h stand for the import
// levels in order: type = kTypeSdtCell + level.
static_assert(kTypeSdtRun == kTypeSdtCell + 1 && kTypeSdtBlock == kTypeSdtCell + 2 &&
              kTypeSdtRow == kTypeSdtCell + 3);

inline constexpr bool IsSdtFieldType(std::int32_t type) {
  return type >= kTypeSdtCell && type <= kTypeSdtRow;
}

}  // namespace fld

// Where a content control's XML lies in a field record's data.
struct FL_SDT_FIELD_DATA {
  std::int32_t type = 0;       // fld::kTypeSdtCell .. fld::kTypeSdtRow
  std::size_t xmlStart = 0;    // code unit of the XML's first '<' in the data
  std::size_t xmlLength = 0;   // code units from there to the XML's NUL
};

// The data of a content control of the given type (98..101) with its XML:
// the type's name, NUL, the XML, NUL, NUL.
void BuildSdtFieldData(std::int32_t type, std::u16string_view xml, std::u16string& data);

// Whether the data of a kind-7 field record (`bytes` bytes of UTF-16, little
// endian, at any alignment) holds a content control:
//   - it has more than one code unit;
//   - its first NUL-terminated string, the name, is neither empty nor the
//     whole data, and trimmed of blanks (U+0020) names one of the four
//     content-control types;
//   - the NUL-terminated string after the name's NUL, the XML, is neither
//     empty nor the rest of the data;
//   - the XML holds a '<' (what comes before the first one is ignored).
// On success `out` gives the type and the XML from its first '<'.
bool FindSdtFieldData(const BYTE* data, std::size_t bytes, FL_SDT_FIELD_DATA& out);

// The XML that FindSdtFieldData found, copied out of the data.
std::u16string SdtFieldXml(const BYTE* data, const FL_SDT_FIELD_DATA& found);
