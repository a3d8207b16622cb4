// qzdocx import: converts a package into a host document block and writes
// the block's bytes to a file.  The input reaches the filter as an open file
// (the default), as a memory range, or as a global-memory block.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "runtime/error.h"
#include "tools/qzdocx/commands.h"

namespace qzdocx {
namespace {

int ImportUsage() {
  std::fprintf(stderr, "usage: qzdocx import [--input file|memory|global] IN.docx OUT.qzh\n");
  return kUsageError;
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int CmdImport(int argc, char** argv) {
  std::string kind = "file";
  int i = 0;
  if (argc >= 1 && std::strcmp(argv[0], "--input") == 0) {
    if (argc < 2) return ImportUsage();
    kind = argv[1];
    i = 2;
  }
  if (argc - i != 2 || (kind != "file" && kind != "memory" && kind != "global")) {
    return ImportUsage();
  }
  const char* inPath = argv[i];
  const char* outPath = argv[i + 1];

  std::uint64_t cell = 1800;
  std::uint16_t result = 0;
  if (kind == "file") {
    const int fd = open(inPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "qzdocx: cannot open %s\n", inPath);
      return ReportResult("import", flt::error::kReadError);
    }
    result = QZ_Import(nullptr, fd, nullptr, &cell, nullptr, nullptr);
    close(fd);
  } else {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(inPath, bytes)) {
      std::fprintf(stderr, "qzdocx: cannot read %s\n", inPath);
      return ReportResult("import", flt::error::kReadError);
    }
    if (kind == "memory") {
      // The settings record gives the range's size.
      HB_FILTER_SETTINGS settings;
      settings.wVersion = 1800;
      settings.dwInputSize = static_cast<DWORD>(bytes.size());
      const void* memory = bytes.empty() ? static_cast<const void*>("") : bytes.data();
      result = QZ_Import(nullptr, QZ_INVALID_HANDLE, memory, &cell, &settings, nullptr);
    } else {
      QZ_HGLOBAL block = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, bytes.size());
      if (block == nullptr && !bytes.empty()) {
        return ReportResult("import", flt::error::kOutOfMemory);
      }
      if (!bytes.empty()) {
        std::memcpy(QZ_GlobalLock(block), bytes.data(), bytes.size());
        QZ_GlobalUnlock(block);
      }
      result = QZ_Import(block, QZ_INVALID_HANDLE, nullptr, &cell, nullptr, nullptr);
      QZ_GlobalFree(block);
    }
  }
  if (result != 0) return ReportResult("import", result);

  // The cell holds the converted document's block, which is now ours.
  QZ_HGLOBAL document = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const std::size_t size = QZ_GlobalSize(document);
  const void* data = QZ_GlobalLock(document);
  bool written = false;
  if (data != nullptr || size == 0) {
    std::FILE* out = std::fopen(outPath, "wb");
    if (out != nullptr) {
      written = std::fwrite(data, 1, size, out) == size;
      written = std::fclose(out) == 0 && written;
    }
  }
  QZ_GlobalUnlock(document);
  QZ_GlobalFree(document);
  if (!written) {
    std::fprintf(stderr, "qzdocx: cannot write %s\n", outPath);
    return ReportResult("import", flt::error::kWriteError);
  }
  return 0;
}

}  // namespace qzdocx
