// QZ_Import, the exported entry of the import: the conversion frame around one
// CFImport.
#include "import/cfimport.h"
#include "include/qzdocx.h"
#include "runtime/frame.h"

extern "C" QZ_API uint16_t QZ_Import(QZ_HGLOBAL input, QZ_HANDLE file, const void* memory,
                                     uint64_t* io, void* settings, void* reserved) {
  return flt::RunConversion<CFImport>(static_cast<HGLOBAL>(input), static_cast<HANDLE>(file),
                                      memory, io, settings, reserved);
}
