// Memory-region query in place of VirtualQuery, read from /proc/self/maps.
//
// A mapping with no access rights (`---p`: guard pages, reserved address
// space) is reported as reserved; the gaps between mappings as free.  Tests
// can replace the query with their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_FREE = 0x10000;

inline constexpr DWORD PAGE_NOACCESS = 0x01;
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD PAGE_WRITECOPY = 0x08;
inline constexpr DWORD PAGE_EXECUTE = 0x10;
inline constexpr DWORD PAGE_EXECUTE_READ = 0x20;
inline constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
inline constexpr DWORD PAGE_GUARD = 0x100;

namespace plat {

struct MemoryRegion {
  std::uintptr_t base = 0;  // first byte of the region (page of the address)
  std::size_t size = 0;     // bytes from base to the region's end
  DWORD state = 0;          // MEM_COMMIT, MEM_RESERVE or MEM_FREE
  DWORD protect = 0;        // PAGE_* (0 for reserved and free regions)
};

// Describes the region that holds `address`; false when the address lies
// outside the process's address space or the map cannot be read.
bool VirtualQuery(const void* address, MemoryRegion& region) noexcept;

// Test hook: replaces the query (null restores the real one); returns the
// previous replacement.
using RegionQueryFn = bool (*)(const void* address, MemoryRegion& region);
RegionQueryFn SetRegionQueryForTesting(RegionQueryFn query) noexcept;

// Size of a memory page.
std::size_t PageSize() noexcept;

}  // namespace plat
