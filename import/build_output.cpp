// The last stage of the import: the output block assembled from the main
// story's blocks, the document record and the section records, and the
// document information handed to the host's settings record.
#include "import/cfimport.h"
#include "hostdoc/output_block.h"
#include "hostdoc/section_records.h"

void CFImport::BuildOutputBlock() {
  std::vector<FI_SECTION_RECORD> records;
  BuildSectionRecords(records);
  ::BuildOutputBlock(m_output, static_cast<WORD>(m_hostVersion), m_mainBlocks, m_docData, records,
                     (m_flags & kFlagEvenAndOddHeaders) != 0, *this);
}

void CFImport::HandDocumentInfoToHost() {
  if (m_settings == nullptr) return;
  ::HandDocumentInfoToHost(m_settings, m_hostFlags, m_docData, m_documentInfo, m_userProperties);
}
