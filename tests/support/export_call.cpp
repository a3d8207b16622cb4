/*
 * Passes a host block to QZ_Export through global memory, copies the result out, then opens it as
 * a ZIP and extracts every entry, replacing the zero result code with one of its own when that
 * fails.
 */
#include "support/export_call.h"

#include <cstring>

#include "include/qzdocx.h"
#include "package/zip.h"

namespace qztest {

ExportedPackage ExportHostBlock(const std::vector<BYTE>& block, void* settings) {
  ExportedPackage r;
  QZ_HGLOBAL h = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, block.size());
  if (!block.empty()) {
    std::memcpy(QZ_GlobalLock(h), block.data(), block.size());
    QZ_GlobalUnlock(h);
  }
  QZ_HGLOBAL out = nullptr;
  r.code = QZ_Export(h, QZ_INVALID_HANDLE, &out, settings, &r.size);
  QZ_GlobalFree(h);
  if (r.code != 0 || out == nullptr) return r;
  const auto* bytes = static_cast<const std::uint8_t*>(QZ_GlobalLock(out));
  // The copy must be made before the unlock and free below, after which the pointer is no longer
  // valid.
  r.archive.assign(bytes, bytes + QZ_GlobalSize(out));
  QZ_GlobalUnlock(out);
  QZ_GlobalFree(out);
  ZipPackage zip;
  if (!zip.Open(r.archive.data(), r.archive.size())) {
    r.code = 0xFFFE;
    return r;
  }
  for (const auto& [name, part] : zip.Entries()) {
    std::vector<std::uint8_t> data;
    if (part.ExtractData(data) != kZipOk) {
      r.code = 0xFFFD;
      return r;
    }
    r.parts[name] = std::string(data.begin(), data.end());
  }
  return r;
}

}  // namespace qztest
