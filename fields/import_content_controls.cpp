// Content controls on import.  The outermost w:sdt of a nest, at any of its
// four levels (among cells, runs, paragraphs or rows), becomes one host
// field of kind 7: its properties are captured as XML while they are read,
// and when its w:sdtContent begins (or the w:sdt ends without one) the XML
// becomes the field's data and the field is opened, so that the runs of the
// content, read by the ordinary handlers of the level, carry its id, lock
// byte and kind.  The end of the w:sdt closes the field.  Nested controls
// leave no trace but their content.
//
// A control closes only its own field: the id its capture made is kept, and
// the control's end (or a page field that ends it early) closes the open
// host field only when it is that one.  A control whose capture made no
// field closes nothing, so a field begun inside it and ending after it keeps
// its runs.
#include <array>
#include <string_view>
#include <utility>

#include "fields/content_control_data.h"
#include "fields/field_names.h"
#include "import/cfimport.h"
#include "xml/name_tables.h"

void CFImport::StartSdt(std::int32_t level) {
  if (m_sdt.nesting > 0) {
    // Inside the recorded control: its content becomes the outer field's.
    ++m_sdt.nesting;
    return;
  }
  // Inside another host field (a hyperlink, a code field), while another
  // capture runs, or of a type the host does not keep: read as its content.
  if (HostFieldOpen() || (m_flags & kFlagCaptureOpen)) return;
  if (!IsFieldTypeKept(fld::kTypeSdtCell + level)) return;
  // The element's own declarations are recorded before its copy begins.
  while (NextAttribute()) {
  }
  RequestCapture();
  m_sdt.level = level;
  m_sdt.lock = 0;
  m_sdt.fieldId = 0;
}

void CFImport::StartSdtChildBlock() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::StartBlockLevelContent);
  else if (IsWordElement(elem_idx::sdtPr) && m_sdt.nesting == 1) PushHandler(&CFImport::ReadSdtLock);
}

void CFImport::StartSdtChildRun() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::StartParagraphContent);
  else if (IsWordElement(elem_idx::sdtPr) && m_sdt.nesting == 1) PushHandler(&CFImport::ReadSdtLock);
}

void CFImport::StartSdtChildRow() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::StartRowLevelContent);
  else if (IsWordElement(elem_idx::sdtPr) && m_sdt.nesting == 1) PushHandler(&CFImport::ReadSdtLock);
}

void CFImport::StartSdtChildCell() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::StartCellLevelContent);
  else if (IsWordElement(elem_idx::sdtPr) && m_sdt.nesting == 1) PushHandler(&CFImport::ReadSdtLock);
}

void CFImport::ReadSdtLock() {
  if (!IsWordElement(elem_idx::lock)) return;
  // Lock values in the order of their names, with the lock byte each sets;
  // "unlocked" and any other value leave the lock as it is.
  static constexpr std::array<std::pair<std::u16string_view, BYTE>, 3> kLocks = {{
      {u"contentLocked", 2},
      {u"sdtContentLocked", 3},
      {u"sdtLocked", 1},
  }};
  while (NextAttribute()) {
    // w:val only: a val without a prefix is in no namespace.
    if (!IsWordAttribute(attr_idx::val) || !m_cursor.qualified) continue;
    for (const auto& [name, lock] : kLocks) {
      if (m_cursor.value == name) m_sdt.lock = lock;
    }
    return;
  }
}

void CFImport::StoreSdtField() {
  m_sdt.fieldId = 0;
  if (m_sdt.level < kSdtLevelCell || m_sdt.level > kSdtLevelRow) return;
  const std::int32_t type = fld::kTypeSdtCell + m_sdt.level;
  const std::u16string& xml = m_writer.output();
  // An empty capture, or one too large to hand over, makes no field: the
  // content is read without it.
  const std::size_t units = FieldTypeName(type).size() + xml.size() + 3;
  if (xml.empty() || units > kMaxFieldDataBytes / sizeof(char16_t)) return;
  if (HostFieldOpen() || !OpenHostField(hb::kFieldCode, m_sdt.lock)) return;
  std::u16string& data = m_fields.data;
  BuildSdtFieldData(type, xml, data);
  HB_FIELD_INFO& info = m_fields.info;
  info = HB_FIELD_INFO{};
  info.id = m_fields.open.id;
  info.kind = hb::kFieldCode;
  info.dataSize = static_cast<DWORD>(data.size() * sizeof(char16_t));
  info.data = reinterpret_cast<const BYTE*>(data.data());
  m_story->FindOrAddField(info);
  m_sdt.fieldId = m_fields.open.id;
  data.clear();
}

void CFImport::EndSdt() {
  if (m_sdt.nesting == 0) return;
  if (--m_sdt.nesting > 0) return;
  // The recorded control ended.  Its field keeps a run when it has none, so
  // that the control keeps its place.
  if (!(m_flags & kFlagSdtClosedEarly) && m_sdt.fieldId != 0 &&
      m_fields.open.id == m_sdt.fieldId) {
    CloseHostField(0);
  }
  ResetSdtCaptureState();
}

bool CFImport::CloseSdtField() {
  if (m_sdt.nesting == 0 || m_sdt.fieldId == 0 || m_fields.open.id != m_sdt.fieldId) return false;
  // The control's field covers the text before the page field; without
  // such text it goes.
  m_flags |= kFlagSdtClosedEarly;
  CloseHostField(kCloseDropEmpty);
  return true;
}
