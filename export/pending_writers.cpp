// Steps of the body writer whose writers belong to subsystems not built yet.
// Each is called where the body writer needs it and does nothing here; the
// subsystem named with it fills it in place.
#include "export/cfexport.h"

// Drawing objects (drawing/): the pending page frame of the main story.
void CFExport::WritePageFrame(CDomNode*) {}

