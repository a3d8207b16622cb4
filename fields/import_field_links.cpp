// Hyperlinks and form fields of the import, in their least form: a
// hyperlink is read as its text, a HYPERLINK field makes no link, and a form
// field's data (w:ffData) is not read.
#include "import/cfimport.h"

void CFImport::StartHyperlink() { PushHandler(&CFImport::StartParagraphContent); }

bool CFImport::EvaluateHyperlinkField(std::u16string_view) { return false; }

void CFImport::StartFldCharChild() {}

void CFImport::AppendFfData() {}
