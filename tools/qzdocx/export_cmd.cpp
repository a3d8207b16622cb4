// qzdocx export: converts a host document block (a file holding its bytes)
// into a package, written to the output file through the filter's file
// output.  qzdocx roundtrip: imports a package and exports the result again,
// all in memory, and writes the package.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "include/qzdocx.h"
#include "runtime/error.h"
#include "tools/qzdocx/commands.h"

namespace qzdocx {
namespace {

bool ReadAll(const char* path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

QZ_HGLOBAL ToGlobal(const std::vector<std::uint8_t>& bytes) {
  QZ_HGLOBAL block = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, bytes.size());
  if (block != nullptr && !bytes.empty()) {
    std::memcpy(QZ_GlobalLock(block), bytes.data(), bytes.size());
    QZ_GlobalUnlock(block);
  }
  return block;
}

int ExportToPath(QZ_HGLOBAL document, const char* outPath, const char* what) {
  const int fd = open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "qzdocx: cannot create %s\n", outPath);
    return ReportResult(what, flt::error::kWriteError);
  }
  std::uint32_t size = 0;
  const std::uint16_t result = QZ_Export(document, fd, nullptr, nullptr, &size);
  const bool closed = close(fd) == 0;
  if (result != 0) return ReportResult(what, result);
  if (!closed) return ReportResult(what, flt::error::kWriteError);
  return 0;
}

}  // namespace

int CmdExport(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qzdocx export IN.qzh OUT.docx\n");
    return kUsageError;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(argv[0], bytes)) {
    std::fprintf(stderr, "qzdocx: cannot read %s\n", argv[0]);
    return ReportResult("export", flt::error::kReadError);
  }
  QZ_HGLOBAL block = ToGlobal(bytes);
  if (block == nullptr) return ReportResult("export", flt::error::kOutOfMemory);
  const int status = ExportToPath(block, argv[1], "export");
  QZ_GlobalFree(block);
  return status;
}

int CmdRoundTrip(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qzdocx roundtrip IN.docx OUT.docx\n");
    return kUsageError;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(argv[0], bytes)) {
    std::fprintf(stderr, "qzdocx: cannot read %s\n", argv[0]);
    return ReportResult("roundtrip", flt::error::kReadError);
  }
  QZ_HGLOBAL input = ToGlobal(bytes);
  if (input == nullptr) return ReportResult("roundtrip", flt::error::kOutOfMemory);
  std::uint64_t cell = 1800;
  const std::uint16_t imported = QZ_Import(input, QZ_INVALID_HANDLE, nullptr, &cell, nullptr,
                                           nullptr);
  QZ_GlobalFree(input);
  if (imported != 0) return ReportResult("roundtrip: import", imported);
  QZ_HGLOBAL document = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  // Export to memory, then write the package.
  QZ_HGLOBAL package = nullptr;
  std::uint32_t size = 0;
  const std::uint16_t exported = QZ_Export(document, QZ_INVALID_HANDLE, &package, nullptr, &size);
  QZ_GlobalFree(document);
  if (exported != 0) return ReportResult("roundtrip: export", exported);
  bool written = false;
  if (std::FILE* out = std::fopen(argv[1], "wb")) {
    const void* data = QZ_GlobalLock(package);
    written = data != nullptr && std::fwrite(data, 1, size, out) == size;
    QZ_GlobalUnlock(package);
    written = std::fclose(out) == 0 && written;
  }
  QZ_GlobalFree(package);
  if (!written) {
    std::fprintf(stderr, "qzdocx: cannot write %s\n", argv[1]);
    return ReportResult("roundtrip", flt::error::kWriteError);
  }
  return 0;
}

}  // namespace qzdocx
