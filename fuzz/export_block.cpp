// Fuzz target: QZ_Export of a host document block to memory.  The input is
// the whole block; it goes to the exporter in a global-memory block of
// exactly its size, so that a read past its end is caught by the address
// sanitizer.  A package the export reports is checked to be a whole archive
// of its stated size and freed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "include/qzdocx.h"
#include "package/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  QZ_HGLOBAL document = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, size);
  if (document == nullptr) return 0;
  std::memcpy(QZ_GlobalLock(document), data, size);
  QZ_GlobalUnlock(document);

  QZ_HGLOBAL out = nullptr;
  std::uint32_t written = 0;
  const std::uint16_t rc = QZ_Export(document, QZ_INVALID_HANDLE, &out, nullptr, &written);
  switch (rc) {
    case QZ_OK: case QZ_ERR_BAD_INPUT: case QZ_ERR_INVALID_CONTENT: case QZ_ERR_OUT_OF_MEMORY:
    case QZ_ERR_READ: case QZ_ERR_WRITE: case QZ_ERR_GENERAL: case QZ_ERR_VERSION:
      break;
    default:
      __builtin_trap();  // a code outside the interface
  }
  if (rc == QZ_OK) {
    if (out == nullptr || QZ_GlobalSize(out) < written) __builtin_trap();
    // The package must open as an archive.
    ZipPackage zip;
    const void* bytes = QZ_GlobalLock(out);
    if (!zip.Open(bytes, written)) __builtin_trap();
    QZ_GlobalUnlock(out);
  } else if (out != nullptr) {
    __builtin_trap();  // a failed export hands nothing over
  }
  if (out != nullptr) QZ_GlobalFree(out);
  QZ_GlobalFree(document);
  return 0;
}
