// Global-memory functions exported for hosts.
#include "include/qzdocx.h"
#include "platform/globalmem.h"

extern "C" {

// Uses the same plat functions as CGlobalMem, so both sides work on one kind of handle.
QZ_API QZ_HGLOBAL QZ_GlobalAlloc(uint32_t flags, size_t bytes) {
  return plat::GlobalAlloc(flags, bytes);
}
QZ_API void* QZ_GlobalLock(QZ_HGLOBAL block) { return plat::GlobalLock(block); }
// Turns the bool into a plain 1 or 0 for C callers.
QZ_API int QZ_GlobalUnlock(QZ_HGLOBAL block) { return plat::GlobalUnlock(block) ? 1 : 0; }
QZ_API size_t QZ_GlobalSize(QZ_HGLOBAL block) { return plat::GlobalSize(block); }
QZ_API QZ_HGLOBAL QZ_GlobalFree(QZ_HGLOBAL block) { return plat::GlobalFree(block); }

}  // extern "C"
