// QZ_Export, the exported entry of the export: the conversion frame around one
// CFExport.
#include "export/cfexport.h"
#include "include/qzdocx.h"
#include "runtime/frame.h"

extern "C" QZ_API uint16_t QZ_Export(QZ_HGLOBAL document, QZ_HANDLE file, QZ_HGLOBAL* out,
                                     void* settings, uint32_t* size) {
  return flt::RunConversion<CFExport>(static_cast<HGLOBAL>(document), static_cast<HANDLE>(file),
                                      reinterpret_cast<HGLOBAL*>(out), settings, size);
}
