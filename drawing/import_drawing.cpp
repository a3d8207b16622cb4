// Drawing objects of the import, in their least form: the content of a VML
// choice is skipped like every other object.
#include "import/cfimport.h"

void CFImport::StartObjectOrPict() {}
