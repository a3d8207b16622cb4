// Content controls of the import, in their least form: a control is read as
// its content.
#include "import/cfimport.h"
#include "xml/name_tables.h"

void CFImport::StartSdt(std::int32_t) { ++m_sdtNesting; }

void CFImport::EndSdt() {
  if (m_sdtNesting > 0) --m_sdtNesting;
}

void CFImport::StartSdtChildBlock() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::StartBlockLevelContent);
}

void CFImport::StartSdtChildRun() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::StartParagraphContent);
}

void CFImport::StartSdtChildRow() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::StartRowLevelContent);
}

void CFImport::StartSdtChildCell() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::StartCellLevelContent);
}

// No content control holds a host field yet.
bool CFImport::CloseSdtField() { return false; }
