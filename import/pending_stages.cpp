// Stages of the import that belong to the text-box import.  Until it is in
// place each keeps the run's structure here: text boxes are not replayed.
// Each definition moves to its own folder when that import is built.
#include "import/cfimport.h"

// Text boxes of header and footer stories are not read yet.
void CFImport::ReplayHeaderTextBoxes(std::size_t, std::int32_t) {}
