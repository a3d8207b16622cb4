#include "include/qzdocx.h"
#include "runtime/frame.h"

namespace {
// Stands in for the export filter until it is built: it reports failure,
// never success for work not done.
struct CFExportPending {
  CFExportPending(QZ_HGLOBAL, QZ_HANDLE, QZ_HGLOBAL*, void*, uint32_t*) {}
  void Run() { ThrowFilterError(flt::error::kGeneralFailure); }
};
}  // namespace

extern "C" QZ_API uint16_t QZ_Export(QZ_HGLOBAL document, QZ_HANDLE file, QZ_HGLOBAL* out,
                                     void* settings, uint32_t* size) {
  return flt::RunConversion<CFExportPending>(document, file, out, settings, size);
}
