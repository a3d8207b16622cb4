#include "include/qzdocx.h"
#include "runtime/frame.h"

namespace {
// Stands in for the import filter until it is built: it reports failure,
// never success for work not done.
struct CFImportPending {
  CFImportPending(QZ_HGLOBAL, QZ_HANDLE, const void*, uint64_t*, void*, void*) {}
  void Run() { ThrowFilterError(flt::error::kGeneralFailure); }
};
}  // namespace

extern "C" QZ_API uint16_t QZ_Import(QZ_HGLOBAL input, QZ_HANDLE file, const void* memory,
                                     uint64_t* io, void* settings, void* reserved) {
  return flt::RunConversion<CFImportPending>(input, file, memory, io, settings, reserved);
}
