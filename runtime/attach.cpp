/*
 * Sets up and clears the library's process-wide state, and fills in the filter information a host
 * asks for. Attach stores the module handle, then needs the heap before it caches the platform
 * version; detach releases the heap and resets those values. The version getters read the record
 * themselves when nothing is cached.
 */
#include "runtime/attach.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "include/qzdocx.h"
#include "platform/version.h"
#include "runtime/memory.h"

namespace {

std::atomic<void*> g_module{nullptr};
std::atomic<bool> g_versionRead{false};
std::atomic<bool> g_isNt{false};
std::atomic<std::uint32_t> g_versionWord{0};

// Reads the version record, extended first, then basic; both refused leaves
// the values 0 (an old system that is not NT).
void ReadVersionValues() noexcept {
  OSVERSIONINFOEXA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = kOsVersionInfoExSize;
  if (!plat::GetVersionExA(&info)) {
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = kOsVersionInfoBasicSize;
    if (!plat::GetVersionExA(&info)) std::memset(&info, 0, sizeof info);
  }
  g_isNt.store(info.dwPlatformId == VER_PLATFORM_WIN32_NT);
  // Major version in the high half, minor in the low: 10.0 becomes 0x000A0000.
  g_versionWord.store(((info.dwMajorVersion & 0xFFFFu) << 16) | (info.dwMinorVersion & 0xFFFFu));
  // Set last, so a getter that sees the flag also sees both values.
  g_versionRead.store(true);
}

}  // namespace

bool OnProcessAttach(void* module) {
  g_module.store(module);
  if (!InitHeap(1)) return false;
  ReadVersionValues();
  return true;
}

void OnProcessDetach() {
  ReleaseHeap();
  g_module.store(nullptr);
  g_isNt.store(false);
  g_versionWord.store(0);
  g_versionRead.store(false);
}

namespace flt {

void* ModuleHandle() noexcept { return g_module.load(); }

bool IsNtPlatform() noexcept {
  if (!g_versionRead.load()) ReadVersionValues();
  return g_isNt.load();
}

std::uint32_t PlatformVersionWord() noexcept {
  if (!g_versionRead.load()) ReadVersionValues();
  return g_versionWord.load();
}

}  // namespace flt

extern "C" QZ_API void GetFilterInfo(void* info) {
  if (IsBadReadRange(info, 4)) return;
  FR_FILTER_INFO local;
  std::uint32_t callerSize = 0;
  std::memcpy(&callerSize, info, 4);
  // The caller's first four bytes give its buffer size. A larger buffer is filled only up to this
  // structure's size, a smaller one gets just the leading bytes that fit, and below 4 nothing is
  // written.
  if (callerSize >= sizeof(FR_FILTER_INFO)) {
    local.size = sizeof(FR_FILTER_INFO);
  } else {
    local.size = callerSize;
    if (callerSize < 4) return;
  }
  if (IsBadWriteRange(info, local.size)) return;
  local.version1 = kHostInterfaceVersion;
  local.version2 = kHostInterfaceVersion;
  local.fixed1 = 1;
  local.fixed2 = 4;
  local.fixed3 = 0;
  local.fixed4 = 127;
  local.fixed5 = 33;
  local.fixed6 = 300;
  std::memcpy(info, &local, local.size);
}
