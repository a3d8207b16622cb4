// Steps of the body writer whose writers belong to subsystems not built yet.
// Each is called where the body writer needs it and does nothing here; the
// subsystem named with it fills it in place.
#include "export/cfexport.h"

// Content controls (fields/): the scan of the block's controls; a control
// continued from the previous block that ends here is closed.
void CFExport::FindNextSdtField() {}
// Content controls (fields/): a control around whole paragraphs that starts
// at the current position opens w:sdt/w:sdtContent as the current parent.
void CFExport::OpenParagraphsSdt() {}
// Content controls (fields/): such a control that ends in this paragraph
// gives the parent back.
void CFExport::CloseParagraphsSdt() {}
// Content controls (fields/): a control inside the paragraph starting at
// the current position, and its end.
void CFExport::OpenParagraphSdt(CDomNode*) {}
void CFExport::CloseParagraphSdt() {}
void CFExport::BeginSdtScan(CDomNode*) {}
// Drawing objects (drawing/): the pending page frame of the main story.
void CFExport::WritePageFrame(CDomNode*) {}

