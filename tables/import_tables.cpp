// Tables of the import, in their least form: a table's cells are read as
// the paragraphs they hold, one after the other; no host table is built.
#include "import/cfimport.h"
#include "xml/name_tables.h"

void CFImport::StartTable() {
  ++m_tableNesting;
  PushHandlerPair(&CFImport::StartTableChild, &CFImport::EndTable);
}

void CFImport::EndTable() {
  if (m_tableNesting > 0) --m_tableNesting;
}

void CFImport::StartTableChild() {
  if (IsWordElement(elem_idx::tblPr) || IsWordElement(elem_idx::tblGrid)) return;
  StartRowLevelContent();
}

void CFImport::StartTableRow() { PushHandler(&CFImport::StartTableRowChild); }

void CFImport::StartTableRowChild() {
  if (IsWordElement(elem_idx::trPr) || IsWordElement(elem_idx::tblPrEx)) return;
  StartCellLevelContent();
}

void CFImport::StartTableCell() {
  PushHandlerPair(&CFImport::StartTableCellChild, &CFImport::EndTableCell);
}

void CFImport::EndTableCell() {}

// Cell properties carry nothing yet.
void CFImport::StartTableCellPropertiesChild() {}
