#include "platform/version.h"

#include <atomic>
#include <cstring>

namespace plat {
namespace {
std::atomic<int> g_mode{0};
}

BOOL GetVersionExA(OSVERSIONINFOEXA* info) noexcept {
  if (info == nullptr) return FALSE;
  const DWORD size = info->dwOSVersionInfoSize;
  const int mode = g_mode.load();
  if (size != kOsVersionInfoBasicSize && size != kOsVersionInfoExSize) return FALSE;
  if (mode == 2 || (mode == 1 && size == kOsVersionInfoExSize)) return FALSE;
  std::memset(reinterpret_cast<char*>(info) + 4, 0, size - 4);
  info->dwMajorVersion = kOsMajorVersion;
  info->dwMinorVersion = kOsMinorVersion;
  info->dwBuildNumber = kOsBuildNumber;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (size == kOsVersionInfoExSize) info->wProductType = 1;  // workstation
  return TRUE;
}

void SetVersionQueryModeForTesting(int mode) noexcept { g_mode.store(mode); }

}  // namespace plat
