// Content controls around tables, rows and cells on export.  Controls are
// not written yet: none starts at a table, row or cell, and none is open
// to be closed there, so the table writers go on in the node they give.
#include "export/cfexport.h"

CDomNode* CFExport::OpenTableSdt(CDomNode* parent, UINT, DWORD) { return parent; }

CDomNode* CFExport::CloseTableSdt(CDomNode* parent, UINT, DWORD) { return parent; }
