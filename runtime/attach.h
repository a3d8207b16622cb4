// Library attach and detach, the process-wide values they set, and the
// filter-information record.
#pragma once

#include <cstdint>

#include "include/qzdocx.h"
#include "platform/types.h"

// Selects the filter heap and reads the system version; false when no heap
// can be selected (the load then fails).
bool OnProcessAttach(void* module);
// Gives the heap back and clears the values of attach.
void OnProcessDetach();

namespace flt {
// Values of attach.  A library used without the loader's attach (static
// links) reads the system version on first use.
void* ModuleHandle() noexcept;
// True on an NT-family system.
bool IsNtPlatform() noexcept;
// Major version in the upper 16 bits, minor in the lower; 0 when unknown.
std::uint32_t PlatformVersionWord() noexcept;
}  // namespace flt

#pragma pack(push, 1)
// The record a host passes to GetFilterInfo (at most 56 bytes are written).
struct FR_FILTER_INFO {
  std::uint32_t size = 0;
  std::uint32_t version1 = 0;
  std::uint32_t version2 = 0;
  std::uint32_t fixed1 = 0;
  std::uint16_t fixed2 = 0;
  std::uint16_t fixed3 = 0;
  std::uint16_t fixed4 = 0;
  std::uint16_t fixed5 = 0;
  std::uint16_t fixed6 = 0;
  std::uint8_t reserved[30] = {};
};
#pragma pack(pop)
static_assert(sizeof(FR_FILTER_INFO) == 56);

// The host interface version.
inline constexpr std::uint32_t kHostInterfaceVersion = 1800;
