// Fields and content controls of the import, in their least form: a field's
// result is read as text and its instruction left out; hyperlinks and simple
// fields are read as their text; a content control as its content.
#include "import/cfimport.h"
#include "xml/name_tables.h"

void CFImport::StartHyperlink() { PushHandler(&CFImport::StartParagraphContent); }

void CFImport::StartFldSimple() { PushHandler(&CFImport::StartParagraphContent); }

void CFImport::StartFldChar() {
  std::u16string type;
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::fldCharType)) type = m_cursor.value;
  }
  if (type == u"begin") {
    // Nesting is bounded by the document: every frame is a few bytes.
    m_fieldStack.push_back(FI_FIELD_FRAME{});
  } else if (type == u"separate") {
    if (!m_fieldStack.empty()) m_fieldStack.back().phase = 20;
  } else if (type == u"end") {
    if (!m_fieldStack.empty()) m_fieldStack.pop_back();
  }
}

void CFImport::StartRunText() {
  SkipElement(&CFImport::EndText);
  if (!m_fieldStack.empty()) {
    const FI_FIELD_FRAME& frame = m_fieldStack.back();
    if (frame.phase == 19) {
      m_characters = &CFImport::TextFieldInstruction;
      return;
    }
    if (frame.flags & 0x1) return;
  }
  m_characters = &CFImport::InsertText;
}

void CFImport::TextFieldInstruction(const char16_t* text, std::uint32_t length) {
  // Instructions are collected but not evaluated yet.
  if (!m_fieldStack.empty()) m_fieldStack.back().instruction.append(text, length);
}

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
