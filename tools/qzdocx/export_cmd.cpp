// qzdocx export: converts a host document block (a file holding its bytes)
// into a package, written to the output file through the filter's file
// output.  qzdocx roundtrip: imports a package and exports the result again,
// all in memory, and writes the package; the settings record the import
// filled (title, document information, user-defined properties) goes to the
// export, and its blocks are freed afterwards, as a host does.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/qzdocx.h"
#include "runtime/error.h"
#include "tools/qzdocx/commands.h"
#include "tools/qzdocx/files.h"

namespace qzdocx {
namespace {

QZ_HGLOBAL ToGlobal(const std::vector<std::uint8_t>& bytes) {
  QZ_HGLOBAL block = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, bytes.size());
  if (block != nullptr && !bytes.empty()) {
    std::memcpy(QZ_GlobalLock(block), bytes.data(), bytes.size());
    QZ_GlobalUnlock(block);
  }
  return block;
}

}  // namespace

int CmdExport(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qzdocx export IN.qzh OUT.docx\n");
    return kUsageError;
  }
  const char* inPath = argv[0];
  std::vector<std::uint8_t> bytes;
  std::string detail;
  if (const int code = ReadInputFile(inPath, bytes, detail); code != 0) {
    return ReportResult("export", code, detail);
  }
  if (const int code = CheckHostBlockInput(inPath, bytes, detail); code != 0) {
    return ReportResult("export", code, detail);
  }
  COutputFile out;
  if (!out.Open(argv[1])) return ReportResult("export", flt::error::kWriteError, out.Error());
  QZ_HGLOBAL block = ToGlobal(bytes);
  if (block == nullptr) return ReportResult("export", flt::error::kOutOfMemory);
  HB_FILTER_SETTINGS settings = HostSettings();
  std::uint32_t size = 0;
  const std::uint16_t result = QZ_Export(block, out.Fd(), nullptr, &settings, &size);
  QZ_GlobalFree(block);
  if (result == flt::error::kWriteError) {
    return ReportResult("export", result, std::string("cannot write ") + argv[1]);
  }
  if (result != 0) {
    return ReportResult("export", result, DescribeHostBlockFailure(inPath, bytes, result));
  }
  if (!out.Commit()) return ReportResult("export", flt::error::kWriteError, out.Error());
  return 0;
}

int CmdRoundTrip(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qzdocx roundtrip IN.docx OUT.docx\n");
    return kUsageError;
  }
  const char* inPath = argv[0];
  std::vector<std::uint8_t> bytes;
  std::string detail;
  if (const int code = ReadInputFile(inPath, bytes, detail); code != 0) {
    return ReportResult("roundtrip", code, detail);
  }
  COutputFile out;
  if (!out.Open(argv[1])) return ReportResult("roundtrip", flt::error::kWriteError, out.Error());
  QZ_HGLOBAL input = ToGlobal(bytes);
  if (input == nullptr) return ReportResult("roundtrip", flt::error::kOutOfMemory);
  HB_FILTER_SETTINGS settings = HostSettings();
  std::uint64_t cell = hb::kHostVersion;
  const std::uint16_t imported =
      QZ_Import(input, QZ_INVALID_HANDLE, nullptr, &cell, &settings, nullptr);
  QZ_GlobalFree(input);
  if (imported != 0) {
    FreeSettingsBlocks(settings);
    const std::string seen = DescribePackageBytes(bytes);
    return ReportResult("roundtrip: import", imported,
                        seen.empty() ? seen : std::string(inPath) + " " + seen);
  }
  QZ_HGLOBAL document = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  // Export to memory, with what the import handed over, then write the
  // package.
  QZ_HGLOBAL package = nullptr;
  std::uint32_t size = 0;
  const std::uint16_t exported =
      QZ_Export(document, QZ_INVALID_HANDLE, &package, &settings, &size);
  QZ_GlobalFree(document);
  FreeSettingsBlocks(settings);
  if (exported != 0) return ReportResult("roundtrip: export", exported);
  const void* data = QZ_GlobalLock(package);
  std::int32_t code = 0;
  if (data == nullptr && size != 0) {
    code = flt::error::kGeneralFailure;
    detail = "cannot lock the exported package";
  } else if (!out.Write(data, size) || !out.Commit()) {
    code = flt::error::kWriteError;
    detail = out.Error();
  }
  QZ_GlobalUnlock(package);
  QZ_GlobalFree(package);
  return ReportResult("roundtrip", code, detail);
}

}  // namespace qzdocx
