// Stages of the import that belong to the numbering and text-box import.
// Until those are in place each keeps the run's structure here: the reader
// of the numbering part reads nothing and text boxes are not replayed.  Each
// definition moves to its own folder when that import is built.
#include "import/cfimport.h"

// Optional parts: numbering.
void CFImport::ReadNumbering() {}

// Paragraph numbering: no list applies; the paragraph's numbering is
// resolved all the same.
void CFImport::ApplyParagraphNumbering() { m_flags |= kFlagNumberingResolved; }

// Content controls: the captured XML has no consumer yet and is kept as the
// last capture's output.
void CFImport::StoreSdtField() { m_captureOutput = m_writer.output(); }

// Text boxes of header and footer stories are not read yet.
void CFImport::ReplayHeaderTextBoxes(std::size_t, std::int32_t) {}
