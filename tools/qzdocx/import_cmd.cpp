// qzdocx import: converts a package into a host document block and writes
// the block's bytes to a file.  The input reaches the filter as an open file
// (the default), as a memory range, or as a global-memory block.  The filter
// gets the settings record of a host that keeps everything it can carry; the
// blocks it hands back there (title, document information, user-defined
// properties) have no place in the block file and are freed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "runtime/error.h"
#include "tools/qzdocx/commands.h"
#include "tools/qzdocx/files.h"

namespace qzdocx {
namespace {

int ImportUsage() {
  std::fprintf(stderr, "usage: qzdocx import [--input file|memory|global] IN.docx OUT.qzh\n");
  return kUsageError;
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

  HB_FILTER_SETTINGS settings = HostSettings();
  std::uint64_t cell = hb::kHostVersion;
  std::uint16_t result = 0;
  std::string seen;  // what the tool itself sees in the input
  std::string detail;
  COutputFile out;
  if (kind == "file") {
    const int fd = open(inPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return ReportResult("import", flt::error::kReadError,
                          std::string("cannot open ") + inPath + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      return ReportResult("import", flt::error::kBadInput, std::string(inPath) + " is a directory");
    }
    if (!out.Open(outPath)) {
      close(fd);
      return ReportResult("import", flt::error::kWriteError, out.Error());
    }
    seen = DescribePackageFile(fd);
    result = QZ_Import(nullptr, fd, nullptr, &cell, &settings, nullptr);
    close(fd);
  } else {
    std::vector<std::uint8_t> bytes;
    if (const int code = ReadInputFile(inPath, bytes, detail); code != 0) {
      return ReportResult("import", code, detail);
    }
    if (!out.Open(outPath)) return ReportResult("import", flt::error::kWriteError, out.Error());
    seen = DescribePackageBytes(bytes);
    if (kind == "memory") {
      // The settings record gives the range's size; a size of 0 would mean
      // none is given and the filter would read to the end of the memory
      // region, so an empty range is refused here, as the filter refuses an
      // empty package.
      if (bytes.empty()) return ReportResult("import", flt::error::kBadInput, inPath + (" " + seen));
      settings.dwInputSize = static_cast<DWORD>(bytes.size());
      result = QZ_Import(nullptr, QZ_INVALID_HANDLE, bytes.data(), &cell, &settings, nullptr);
    } else {
      QZ_HGLOBAL block = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, bytes.size());
      if (block == nullptr && !bytes.empty()) {
        return ReportResult("import", flt::error::kOutOfMemory);
      }
      if (!bytes.empty()) {
        std::memcpy(QZ_GlobalLock(block), bytes.data(), bytes.size());
        QZ_GlobalUnlock(block);
      }
      result = QZ_Import(block, QZ_INVALID_HANDLE, nullptr, &cell, &settings, nullptr);
      QZ_GlobalFree(block);
    }
  }
  FreeSettingsBlocks(settings);
  if (result != 0) {
    return ReportResult("import", result, seen.empty() ? seen : std::string(inPath) + " " + seen);
  }

  // The cell holds the converted document's block, which is now ours.
  QZ_HGLOBAL document = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const std::size_t size = QZ_GlobalSize(document);
  const void* data = QZ_GlobalLock(document);
  std::int32_t code = 0;
  if (data == nullptr && size != 0) {
    code = flt::error::kGeneralFailure;
    detail = "cannot lock the converted document";
  } else if (!out.Write(data, size) || !out.Commit()) {
    code = flt::error::kWriteError;
    detail = out.Error();
  }
  QZ_GlobalUnlock(document);
  QZ_GlobalFree(document);
  return ReportResult("import", code, detail);
}

}  // namespace qzdocx
