// Fuzz target: QZ_Import on a package in memory.
//
// The input is either a whole archive (it begins with "PK") or a list of
// parts that this target packs into an archive with correct CRCs, so that
// mutations reach the XML readers instead of stopping at the CRC check:
//
//   #flags=<hex>            optional first line: the settings record's flags
//   @@<entry name>\n<bytes up to the next "\n@@" or the end>
//   ...
//
// The package goes to the importer as memory input.  Memory input has no size
// argument; the settings record carries it (dwInputSize), which bounds every
// read of the importer to the exact heap copy made here, so that a read past
// the package is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "package/zip.h"

namespace {

constexpr std::string_view kMarker = "@@";

// Packs the parts of the list form; an empty vector when the list holds none
// that the writer accepts.
std::vector<std::uint8_t> PackParts(std::string_view in, DWORD& flags) {
  if (in.substr(0, 7) == "#flags=") {
    const std::size_t eol = in.find('\n');
    const std::string hex(in.substr(7, eol == std::string_view::npos ? std::string_view::npos : eol - 7));
    flags = static_cast<DWORD>(std::strtoul(hex.c_str(), nullptr, 16));
    in = eol == std::string_view::npos ? std::string_view{} : in.substr(eol + 1);
  }
  ZipPackage zip;
  std::size_t at = in.find(kMarker);
  while (at != std::string_view::npos) {
    const std::size_t nameStart = at + kMarker.size();
    const std::size_t eol = in.find('\n', nameStart);
    if (eol == std::string_view::npos) break;
    const std::string_view name = in.substr(nameStart, eol - nameStart);
    std::size_t next = in.find("\n@@", eol + 1);
    const std::size_t dataEnd = next == std::string_view::npos ? in.size() : next;
    const std::string_view data = in.substr(eol + 1, dataEnd - eol - 1);
    Part part;
    if (part.SetNameUtf8(name) && part.SetData(data.data(), data.size()) == kZipOk) {
      zip.AddPart(std::move(part));  // a duplicate name is dropped
    }
    at = next == std::string_view::npos ? next : next + 1;
  }
  std::vector<std::uint8_t> bytes;
  const std::uint64_t size = zip.ComputeArchiveSize();
  if (size == 0 || size > (std::uint64_t{64} << 20)) return bytes;
  bytes.resize(static_cast<std::size_t>(size));
  if (zip.Write(bytes.data(), bytes.size()) != kZipOk) bytes.clear();
  return bytes;
}

void FreeHandle(ULONGLONG h) {
  if (h != 0) QZ_GlobalFree(reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(h)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DWORD flags = 0;
  std::vector<std::uint8_t> package;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.substr(0, 2) == "PK") package.assign(data, data + size);
  else package = PackParts(in, flags);
  if (package.empty()) return 0;

  // An exact-size copy, so that any read past the package is caught.
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[package.size()]);
  std::memcpy(exact.get(), package.data(), package.size());

  HB_FILTER_SETTINGS settings{};
  settings.wVersion = hb::kHostVersion;
  settings.dwFlags = flags;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  std::uint64_t io = hb::kHostVersion;
  const std::uint16_t rc =
      QZ_Import(nullptr, QZ_INVALID_HANDLE, exact.get(), &io, &settings, nullptr);
  switch (rc) {
    case QZ_OK: case QZ_ERR_BAD_INPUT: case QZ_ERR_INVALID_CONTENT: case QZ_ERR_OUT_OF_MEMORY:
    case QZ_ERR_READ: case QZ_ERR_WRITE: case QZ_ERR_GENERAL: case QZ_ERR_VERSION:
      break;
    default:
      __builtin_trap();  // a code outside the interface
  }
  // A failed import hands nothing over.
  if (rc != QZ_OK && io != 0) __builtin_trap();
  FreeHandle(io);
  // Blocks the import may leave in the settings record for the host.
  FreeHandle(settings.hTitle);
  FreeHandle(settings.hDocInfo);
  FreeHandle(settings.hUserProperties);
  return 0;
}
