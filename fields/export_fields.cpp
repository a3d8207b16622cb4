// Fields on export: each host field record becomes a complex field (begin
// mark, instruction, separate mark, the field's runs as result, end mark):
// page numbers and page counts, code fields with their instruction rebuilt
// from the items, instructions stored whole, hyperlinks and form fields.
#include <algorithm>

#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "fields/field_names.h"
#include "fields/field_scan.h"
#include "hostdoc/records.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using flt::Export::W;

namespace {

constexpr std::uint32_t Key(WORD id, BYTE kind) {
  return (static_cast<std::uint32_t>(id) << 8) | kind;
}

std::u16string_view TrimmedBlanks(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// The \* keyword of a page number or page count in a host numbering format.
const char16_t* PageFormatKeyword(DWORD parameter) {
  switch (parameter >> 16) {
    case fld::kHostLowerLetter: return fld::PageFormatSwitchNames[4];
    case fld::kHostUpperLetter: return fld::PageFormatSwitchNames[3];
    case fld::kHostUpperRoman: return fld::PageFormatSwitchNames[1];
    case fld::kHostLowerRoman: return fld::PageFormatSwitchNames[2];
    default: return fld::PageFormatSwitchNames[0];
  }
}

}  // namespace

std::u16string FE_FIELD_RECORD::Units() const {
  std::u16string units(dataSize / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return units;
}

const FE_FIELD_RECORD* FE_FIELD_STATE::Find(WORD fieldId, BYTE fieldKind) const noexcept {
  const std::uint32_t key = Key(fieldId, fieldKind);
  const auto it = std::lower_bound(index.begin(), index.end(), key,
                                   [](const auto& entry, std::uint32_t k) { return entry.first < k; });
  if (it == index.end() || it->first != key) return nullptr;
  return &records[it->second];
}

void CFExport::CollectFields() {
  fields_.records.clear();
  fields_.index.clear();
  // The reader measured every record inside the block.
  for (const HB_RECORD_REF& ref : reader_.Fields()) {
    if (ref.size < sizeof(HB_FIELD)) continue;
    const HB_FIELD head = hb::LoadRecord<HB_FIELD>(ref.p);
    FE_FIELD_RECORD r;
    r.id = head.wId;
    r.kind = head.bKind;
    r.parameter = head.dwParam;
    r.data = ref.p + sizeof(HB_FIELD);
    r.dataSize = ref.size - sizeof(HB_FIELD);
    fields_.index.emplace_back(Key(r.id, r.kind), static_cast<std::uint32_t>(fields_.records.size()));
    fields_.records.push_back(r);
  }
  // The first record of each key is the one a field start takes.
  std::stable_sort(fields_.index.begin(), fields_.index.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  fields_.index.erase(std::unique(fields_.index.begin(), fields_.index.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      fields_.index.end());
}

CDomNode* CFExport::WriteFieldChar(CDomNode* node, const char16_t* type) {
  CDomNode* mark = W(StartRun(node), elem_idx::fldChar);
  mark->SetAttribute(u"w:fldCharType", type);
  return mark;
}

void CFExport::WriteFieldStart(CDomNode* node) {
  if (node == nullptr || openField_ == 0 || fields_.records.empty()) return;
  const FE_FIELD_RECORD* record = fields_.Find(openField_, openFieldKind_);
  if (record == nullptr) return;
  switch (record->kind) {
    case hb::kFieldLinkTarget:
    case hb::kFieldLinkAnchor: WriteHyperlinkField(node, *record); break;
    case hb::kFieldPageNumber: WritePageField(node, *record); break;
    case hb::kFieldBookmark: WriteBookmarkFieldStart(node, record->data, record->dataSize); break;
    case hb::kFieldCode: WriteCodeField(node, *record); break;
    case hb::kFieldInstruction: WriteStoredInstrField(node, *record); break;
    case hb::kFieldPageCount: WriteNumPagesField(node, *record); break;
    default: break;
  }
}

void CFExport::EndField(CDomNode* node) {
  if (openFieldKind_ == hb::kFieldBookmark) {
    EndBookmarkField(node);
  } else if (node != nullptr && (flags_ & kComplexField)) {
    flags_ &= ~kComplexField;
    WriteFieldChar(node, u"end");
  }
  openField_ = 0;
  openFieldKind_ = 0;
  fields_.type = 0;
  flags_ &= ~(kSuppressResult | kComplexField);
}

void CFExport::WriteFieldSeparate(CDomNode* node) {
  if (node != nullptr && (flags_ & kComplexField)) WriteFieldChar(node, u"separate");
}

bool CFExport::WriteInstrText(CDomNode* node, std::u16string_view instruction) {
  if (node == nullptr || instruction.empty()) return false;
  std::u16string text;
  text.reserve(instruction.size() + 2);
  if (instruction.front() != u' ') text.push_back(u' ');
  text.append(instruction);
  if (instruction.back() != u' ') text.push_back(u' ');
  CDomNode* instr = W(StartRun(node), elem_idx::instrText);
  instr->SetAttribute(u"xml:space", u"preserve");
  instr->SetText(text);
  return true;
}

void CFExport::WritePageField(CDomNode* node, const FE_FIELD_RECORD& record) {
  flags_ |= kComplexField;
  WriteFieldChar(node, u"begin");
  std::u16string instruction = u" PAGE \\* ";
  instruction.append(PageFormatKeyword(record.parameter));
  instruction.append(u" \\* MERGEFORMAT");
  if (!WriteInstrText(node, instruction)) ThrowFilterError(flt::error::kGeneralFailure);
  WriteFieldSeparate(node);
}

void CFExport::WriteNumPagesField(CDomNode* node, const FE_FIELD_RECORD& record) {
  flags_ |= kComplexField;
  WriteFieldChar(node, u"begin");
  std::u16string instruction = u" NUMPAGES \\* ";
  instruction.append(PageFormatKeyword(record.parameter));
  instruction.append(u" \\* MERGEFORMAT");
  if (!WriteInstrText(node, instruction)) ThrowFilterError(flt::error::kGeneralFailure);
  WriteFieldSeparate(node);
}

void CFExport::WriteStoredInstrField(CDomNode* node, const FE_FIELD_RECORD& record) {
  if (record.dataSize <= 1) return;
  const std::u16string units = record.Units();
  // The instruction must end with a NUL inside the data.
  const std::size_t length = units.find(u'\0');
  if (length == std::u16string::npos) return;
  flags_ |= kComplexField;
  WriteFieldChar(node, u"begin");
  // An empty instruction is inconsistent host data.
  if (!WriteInstrText(node, std::u16string_view(units).substr(0, length))) {
    ThrowFilterError(flt::error::kGeneralFailure);
  }
  WriteFieldSeparate(node);
}

void CFExport::WriteCodeField(CDomNode* node, const FE_FIELD_RECORD& record) {
  fields_.type = 0;
  if (record.dataSize <= 5) return;
  const std::u16string units = record.Units();
  const std::u16string_view data(units);
  // The field name ends with a NUL inside the data.
  const std::size_t nameLength = data.find(u'\0');
  if (nameLength == 0 || nameLength == std::u16string_view::npos) return;
  const std::u16string_view name = TrimmedBlanks(data.substr(0, nameLength));
  if (name.empty()) return;
  const std::int32_t type = FindFieldType(name);
  fields_.type = type;
  bool result = true;
  switch (type) {
    case fld::kTypeEmbed:
    case fld::kTypeShape:
      // Written as the plain text of its runs.
      fields_.type = 0;
      return;
    case fld::kTypeFormText:
    case fld::kTypeFormCheckBox:
    case fld::kTypeFormDropDown:
      WriteFormField(node, data);
      return;
    case fld::kTypeSdtCell:
    case fld::kTypeSdtRun:
    case fld::kTypeSdtBlock:
    case fld::kTypeSdtRow:
      // Content controls are written by their own export.
      return;
    case fld::kTypeXe:
    case fld::kTypeTc:
    case fld::kTypePrivate:
      result = false;
      break;
    default:
      break;
  }
  flags_ |= kComplexField;
  WriteFieldChar(node, u"begin");
  std::u16string instruction = u" ";
  const std::u16string_view listed = FieldTypeName(type);
  instruction.append(listed.empty() ? name : listed);
  // The items that follow, each ended by a NUL inside the data.
  for (std::size_t at = nameLength + 1; at < data.size();) {
    const std::size_t end = data.find(u'\0', at);
    if (end == std::u16string_view::npos || end == at) break;
    instruction.push_back(u' ');
    instruction.append(data.substr(at, end - at));
    at = end + 1;
  }
  instruction.push_back(u' ');
  if (!WriteInstrText(node, instruction)) ThrowFilterError(flt::error::kGeneralFailure);
  if (result) {
    WriteFieldSeparate(node);
  } else {
    // Without a result part the field's runs would fall into its
    // instruction: they are not written, and the end mark follows.
    flags_ |= kSuppressResult;
  }
}
