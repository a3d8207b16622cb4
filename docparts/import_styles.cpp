// Styles and numbering of the import, in their least form until their parts
// are read: no style is known, no list is applied.  Paragraphs and runs keep
// their direct properties.
#include "import/cfimport.h"

std::int32_t CFImport::FindStyleById(std::u16string_view) const { return 0; }

bool CFImport::LoadStyleFormatting(std::int32_t) { return false; }

void CFImport::ReplayStyleParagraphProperties(std::int32_t) {}

void CFImport::ReplayStyleRunProperties(std::int32_t, std::uint32_t) {}

void CFImport::ApplyParagraphNumbering() {
  // Whether or not a list applied, the paragraph's numbering is resolved.
  m_flags |= kFlagNumberingResolved;
}
