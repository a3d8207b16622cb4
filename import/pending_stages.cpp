// Stages and handlers of the import that belong to the styles, numbering,
// fonts, theme, settings, paragraph, section, table, field and drawing
// import.  Until those are in place each keeps the run's structure here: the
// readers of optional parts read nothing, the content handlers ignore what
// they are given, and the output assembly fails with code 9, so that no
// import is reported as done while its content is not converted.  Each
// definition moves to its own folder when that import is built.
#include "import/cfimport.h"
#include "runtime/error.h"

// Optional parts: document properties, base path, font table, theme,
// settings, numbering and styles.
void CFImport::ReadDocumentProperties() {}
void CFImport::InitBasePath() {}
void CFImport::ReadFontTable() {}
void CFImport::ReadTheme() {}
void CFImport::ReadSettings() {}
void CFImport::ReadNumbering() {}
void CFImport::ReadStyles() {}

// Body content of the pre-scan and of the content pass.
void CFImport::ScanBodyChild() {}
void CFImport::ScanStoryChild() {}
void CFImport::EndScanBody() {}
void CFImport::StartBlockLevelContent() {}
void CFImport::EndBody() {}
bool CFImport::FlushPendingParagraphs() { return false; }
void CFImport::ResetParagraphState() {}
void CFImport::ReplayHeaderTextBoxes(std::size_t, std::int32_t) {}

// Drawing objects: a VML choice's content is not read yet.
void CFImport::StartObjectOrPict() {}
// Content controls and text boxes: the captured XML has no consumer yet and
// is kept as the last capture's output.
void CFImport::StoreSdtField() { m_captureOutput = m_writer.output(); }
void CFImport::StoreTextBoxContent(const std::u16string& xml) { m_captureOutput = xml; }

// The host document block.
void CFImport::BuildOutputBlock() { ThrowFilterError(flt::error::kGeneralFailure); }
void CFImport::HandDocumentInfoToHost() {}

// Tables, content controls, other paragraph-level elements and symbol fonts.
void CFImport::StartTableCell() {}
void CFImport::StartTableCellPropertiesChild() {}
void CFImport::StartSdt(std::int32_t) {}
void CFImport::StartSdtChildCell() {}
void CFImport::EndSdt() {}
void CFImport::HandleOtherElement() { m_parseFlags |= kParseNotRecognised; }
std::int32_t CFImport::FindOrAddSymbolFont(const std::u16string&) { return -1; }
void CFImport::InsertSymbolChar(char16_t, std::int32_t, std::int32_t) {}
