// Shared by the benchmarks that generate packages: one import from memory.
// Their package index is the tests' (support/package_index.h).
#pragma once

#include <cstdint>
#include <vector>

#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"

namespace qzbench {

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
