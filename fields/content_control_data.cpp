/*
 * Packs a content control's type name and XML into one NUL-separated UTF-16 string, and in the
 * other direction locates that XML inside raw record bytes. The search yields only code unit
 * offsets, so SdtFieldXml needs the same data that FindSdtFieldData accepted.
 */
#include "fields/content_control_data.h"

#include "fields/field_names.h"

namespace {

// Built from two bytes, low one first, so neither alignment nor the machine's byte order matters.
char16_t UnitAt(const BYTE* data, std::size_t i) {
  return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
}

// Code units from `from` to the first NUL at or after it, `units` when none.
std::size_t StringLength(const BYTE* data, std::size_t from, std::size_t units) {
  std::size_t i = from;
  while (i < units && UnitAt(data, i) != 0) ++i;
  return i - from;
}

}  // namespace

void BuildSdtFieldData(std::int32_t type, std::u16string_view xml, std::u16string& data) {
  const std::u16string_view name = FieldTypeName(type);
  data.clear();
  data.reserve(name.size() + xml.size() + 3);
  data.append(name);
  data.push_back(0);
  data.append(xml);
  data.push_back(0);
  data.push_back(0);
}

bool FindSdtFieldData(const BYTE* data, std::size_t bytes, FL_SDT_FIELD_DATA& out) {
  out = FL_SDT_FIELD_DATA{};
  // An odd trailing byte is dropped by the division.
  const std::size_t units = bytes / 2;
  if (data == nullptr || units <= 1) return false;
  const std::size_t nameLength = StringLength(data, 0, units);
  // A length equal to `units` means no NUL was found; rejecting it keeps xmlFrom within `units`,
  // so `remaining` below cannot wrap.
  if (nameLength == 0 || nameLength >= units) return false;
  std::size_t first = 0;
  std::size_t last = nameLength;
  while (first < last && UnitAt(data, first) == u' ') ++first;
  while (last > first && UnitAt(data, last - 1) == u' ') --last;
  if (first == last) return false;
  std::u16string name;
  name.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) name.push_back(UnitAt(data, i));
  const std::int32_t type = FindFieldType(name);
  if (!fld::IsSdtFieldType(type)) return false;
  const std::size_t xmlFrom = nameLength + 1;
  const std::size_t remaining = units - xmlFrom;
  const std::size_t xmlLength = StringLength(data, xmlFrom, units);
  // Reaching `remaining` means the XML has no NUL of its own.
  if (xmlLength == 0 || xmlLength >= remaining) return false;
  std::size_t open = xmlFrom;
  while (open < xmlFrom + xmlLength && UnitAt(data, open) != u'<') ++open;
  if (open == xmlFrom + xmlLength) return false;
  out.type = type;
  out.xmlStart = open;
  // With a 6-unit name, xmlFrom is 7; 10 units of XML whose '<' comes third give xmlStart 9 and
  // length 8.
  out.xmlLength = xmlFrom + xmlLength - open;
  return true;
}

std::u16string SdtFieldXml(const BYTE* data, const FL_SDT_FIELD_DATA& found) {
  std::u16string xml;
  xml.reserve(found.xmlLength);
  for (std::size_t i = 0; i < found.xmlLength; ++i) xml.push_back(UnitAt(data, found.xmlStart + i));
  return xml;
}
