// The body pre-scan: the first pass over a story finds its section properties,
// the paragraphs that carry a section break and the shape of its tables
// (rows, row groups, the last paragraph of each cell) before its content is
// read.
#include <utility>

#include "import/cfimport.h"
#include "runtime/error.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

// Walks a story once to record its structure, choosing by element name which handler sees the
// children. Block, row and cell levels each have a function that also serves inside content
// controls, custom XML and insertions, so such wrappers do not change the counts. Tables in
// progress form a stack in m_scanTables, whose top is the table that row and cell handlers update
// in m_tableLevels. Section properties are taken only in the main story, and in a paragraph only
// outside tables.
void CFImport::ScanBodyChild() {
  if (IsWordElement(elem_idx::sectPr)) {
    if (m_storyKind == kStoryMain) StartSectPr();
    return;
  }
  if (IsWordElement(elem_idx::altChunk)) return;
  ScanBlockLevel();
}

void CFImport::ScanStoryChild() {
  if (IsWordElement(elem_idx::altChunk)) return;
  ScanBlockLevel();
}

// An element without a case here gets no handler and is ignored with its subtree, so deleted or
// moved-away blocks are not counted.
void CFImport::ScanBlockLevel() {
  if (IsWordElement(elem_idx::p)) {
    StartScanParagraph();
  } else if (IsWordElement(elem_idx::tbl)) {
    StartScanTable();
  } else if (IsWordElement(elem_idx::sdt)) {
    PushHandler(&CFImport::ScanSdtChild);
  } else if (IsWordElement(elem_idx::customXml)) {
    PushHandler(&CFImport::ScanCustomXmlBlockChild);
  } else if (IsWordElement(elem_idx::ins) || IsWordElement(elem_idx::moveTo)) {
    // Inserted content counts as the document's own.
    PassThroughElement();
  }
}

void CFImport::ScanSdtChild() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::ScanBlockLevel);
}

// customXml holds its blocks directly beside customXmlPr, with no content element between them as
// in sdt.
void CFImport::ScanCustomXmlBlockChild() {
  if (IsWordElement(elem_idx::customXmlPr)) return;
  ScanBlockLevel();
}

void CFImport::StartScanParagraph() {
  // Holds the paragraph started last; EndScanCell reads it when the cell closes.
  m_paragraphElement = m_ordinal;
  PushHandlerPair(&CFImport::ScanParagraphChild, &CFImport::EndScanParagraph);
}

// Cleared at the end so that the runs of the next paragraph are not taken for those of a section
// break.
void CFImport::EndScanParagraph() { m_flags &= ~kFlagSectionParagraph; }

void CFImport::ScanParagraphChild() {
  if (IsWordElement(elem_idx::pPr)) {
    PushHandler(&CFImport::ScanParagraphProperties);
  } else if (IsWordElement(elem_idx::r)) {
    // Runs matter only in a paragraph that carries a section break. pPr stands before the runs, so
    // the flag is settled by the time the first one arrives.
    if (m_flags & kFlagSectionParagraph) PushHandler(&CFImport::ScanRunChild);
  } else if (IsWordElement(elem_idx::ins) || IsWordElement(elem_idx::moveTo) ||
             IsWordElement(elem_idx::hyperlink) || IsWordElement(elem_idx::smartTag) ||
             IsWordElement(elem_idx::customXml) || IsWordElement(elem_idx::fldSimple)) {
    PassThroughElement();
  } else if (IsWordElement(elem_idx::sdt)) {
    // A control among the runs: its runs are the paragraph's.
    if (m_flags & kFlagSectionParagraph) PushHandler(&CFImport::ScanParagraphSdtChild);
  }
}

void CFImport::ScanParagraphSdtChild() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::ScanParagraphChild);
}

void CFImport::ScanParagraphProperties() {
  if (IsWordElement(elem_idx::sectPr) && m_storyKind == kStoryMain && m_scanTables.empty()) {
    StartSectPr();
  }
}

// Sets the bit on the newest section, the one whose break the open paragraph carries.
void CFImport::MarkCarrierText() {
  if ((m_flags & kFlagSectionParagraph) && !m_sections.empty()) m_sections.back().flags |= 0x10;
}

void CFImport::ScanRunChild() {
  if (IsWordElement(elem_idx::t)) {
    SkipElement(&CFImport::EndScanText);
    // Characters are listened to only while a t is open; EndScanText removes the handler so that
    // text elsewhere does not mark the section. Tabs, breaks and hyphens carry no characters and
    // mark it at once.
    m_characters = &CFImport::ScanCarrierText;
  } else if (IsWordElement(elem_idx::tab) || IsWordElement(elem_idx::cr) ||
             IsWordElement(elem_idx::noBreakHyphen) || IsWordElement(elem_idx::softHyphen)) {
    MarkCarrierText();
  }
}

void CFImport::ScanCarrierText(const char16_t*, std::uint32_t) { MarkCarrierText(); }

void CFImport::EndScanText() { m_characters = nullptr; }

void CFImport::StartScanTable() {
  FI_TABLELEVEL level;
  // An outermost table gets parent 0 and depth 1, a table in one of its cells the outer table's
  // ordinal and depth 2.
  level.parentElement = m_scanTables.empty() ? 0 : m_tableLevels[m_scanTables.back()].tableElement;
  level.tableElement = m_ordinal;
  level.depth = static_cast<std::int32_t>(m_scanTables.size()) + 1;
  m_tableLevels.push_back(std::move(level));
  // The stack holds positions, not pointers, since m_tableLevels grows when a nested table starts.
  m_scanTables.push_back(m_tableLevels.size() - 1);
  PushHandlerPair(&CFImport::ScanTableChild, &CFImport::EndScanTable);
}

void CFImport::EndScanTable() {
  // The enclosing table, if any, is the current one again.
  if (m_scanTables.empty()) ThrowFilterError(flt::error::kInvalidContent);
  m_scanTables.pop_back();
}

void CFImport::ScanTableChild() {
  if (IsWordElement(elem_idx::tblPr) || IsWordElement(elem_idx::tblGrid)) return;
  ScanRowLevel();
}

void CFImport::ScanRowLevel() {
  if (IsWordElement(elem_idx::tr)) {
    StartScanRow();
  } else if (IsWordElement(elem_idx::sdt)) {
    PushHandler(&CFImport::ScanRowSdtChild);
  } else if (IsWordElement(elem_idx::customXml)) {
    PushHandler(&CFImport::ScanRowCustomXmlChild);
  } else if (IsWordElement(elem_idx::ins) || IsWordElement(elem_idx::moveTo)) {
    PassThroughElement();
  }
}

void CFImport::ScanRowSdtChild() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::ScanRowLevel);
}

void CFImport::ScanRowCustomXmlChild() {
  if (IsWordElement(elem_idx::customXmlPr)) return;
  ScanRowLevel();
}

void CFImport::StartScanRow() {
  FI_TABLELEVEL& level = m_tableLevels[m_scanTables.back()];
  // Rows count from 1, and the cell count starts afresh for the row.
  ++level.rows;
  level.cells = 0;
  PushHandlerPair(&CFImport::ScanRowChild, &CFImport::EndScanRow);
}

// Runs after the row's cells have been counted and joins neighbouring rows of equal cell count.
// Rows of 3, 3, 2 and 3 cells give the groups 1-2, 3-3 and 4-4; the last does not rejoin the
// first.
void CFImport::EndScanRow() {
  FI_TABLELEVEL& level = m_tableLevels[m_scanTables.back()];
  if (!level.rowGroups.empty() && level.rowGroups.back().cells == level.cells) {
    level.rowGroups.back().lastRow = level.rows;
  } else {
    level.rowGroups.push_back({level.rows, level.rows, level.cells});
  }
}

void CFImport::ScanRowChild() {
  if (IsWordElement(elem_idx::tblPrEx) || IsWordElement(elem_idx::trPr)) return;
  ScanCellLevel();
}

void CFImport::ScanCellLevel() {
  if (IsWordElement(elem_idx::tc)) {
    StartScanCell();
  } else if (IsWordElement(elem_idx::sdt)) {
    PushHandler(&CFImport::ScanCellSdtChild);
  } else if (IsWordElement(elem_idx::customXml)) {
    PushHandler(&CFImport::ScanCellCustomXmlChild);
  } else if (IsWordElement(elem_idx::ins) || IsWordElement(elem_idx::moveTo)) {
    PassThroughElement();
  }
}

void CFImport::ScanCellSdtChild() {
  if (IsWordElement(elem_idx::sdtContent)) PushHandler(&CFImport::ScanCellLevel);
}

void CFImport::ScanCellCustomXmlChild() {
  if (IsWordElement(elem_idx::customXmlPr)) return;
  ScanCellLevel();
}

void CFImport::StartScanCell() {
  // Counts tc elements, so a cell spanning several columns is one.
  ++m_tableLevels[m_scanTables.back()].cells;
  PushHandlerPair(&CFImport::ScanCellChild, &CFImport::EndScanCell);
}

// A nested table closes before the cell around it, so its cells go to its own record. The list
// thus follows the order of the table's cells, which the content pass depends on.
void CFImport::EndScanCell() {
  m_tableLevels[m_scanTables.back()].cellLastParagraphs.push_back(
      m_paragraphElement);
}

void CFImport::ScanCellChild() {
  if (IsWordElement(elem_idx::tcPr) || IsWordElement(elem_idx::altChunk)) return;
  // Returns to block level, which is how a table inside a cell reaches StartScanTable.
  ScanBlockLevel();
}
