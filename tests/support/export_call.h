// QZ_Export of a host block to memory, with the package's parts read back
// by the project's ZIP reader (every entry checked by its CRC).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hostdoc/records.h"

namespace qztest {

struct ExportedPackage {
  std::uint16_t code = 0xFFFF;  // 0xFFFE: not an archive, 0xFFFD: an entry fails
  std::uint32_t size = 0;
  std::vector<std::uint8_t> archive;
  std::map<std::string, std::string> parts;  // entry name -> bytes
};

// Copies the bytes into a global block and exports it to memory.
ExportedPackage ExportHostBlock(const std::vector<BYTE>& block, void* settings = nullptr);

}  // namespace qztest
