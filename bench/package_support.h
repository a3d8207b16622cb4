// Shared by the benchmarks that generate packages: the package index
// (content types with the main document's override, and the package
// relationship to word/document.xml) and one import from memory.
#pragma once

#include <cstdint>
#include <vector>

#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"
#include "support/zip_builder.h"

namespace qzbench {

inline void AddPackageIndex(qztest::ZipBuilder& zip) {
  zip.Add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
          "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml."
          "document.main+xml\"/></Types>");
  zip.Add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>");
}

// Imports the package from memory and frees the block; false on failure.
inline bool ImportOnce(const std::vector<std::uint8_t>& package) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  std::uint64_t cell = 1800;
  if (QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr) != 0) {
    return false;
  }
  plat::GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell)));
  return true;
}

}  // namespace qzbench
