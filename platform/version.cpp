/*
 * Answers two version queries: the operating system's record and the library's own version
 * resource. The resource is a 92-byte block built at compile time from kModuleFileVersion, and a
 * load hands out a pointer into it, not a copy. Atomic globals hold the test hooks' settings,
 * which can replace the resource or make the system query fail.
 */
#include "platform/version.h"

#include <atomic>
#include <cstring>

namespace plat {
namespace {
std::atomic<int> g_mode{0};

// The version resource as the module carries it.
constexpr std::size_t kKeyUnits = 16;        // "VS_VERSION_INFO" and its NUL
constexpr std::size_t kFixedOffset = 40;     // 6 + 32 bytes of key, rounded up to 4
constexpr std::size_t kFixedSize = 52;
constexpr std::size_t kBlockSize = kFixedOffset + kFixedSize;

struct VersionBlock {
  BYTE bytes[kBlockSize] = {};
};

constexpr void Put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
constexpr void Put32(BYTE* p, DWORD v) {
  Put16(p, static_cast<WORD>(v));
  Put16(p + 2, static_cast<WORD>(v >> 16));
}

constexpr VersionBlock MakeVersionBlock() {
  VersionBlock b;
  Put16(b.bytes, static_cast<WORD>(kBlockSize));
  Put16(b.bytes + 2, static_cast<WORD>(kFixedSize));
  Put16(b.bytes + 4, 0);  // binary value
  constexpr char kKey[kKeyUnits] = "VS_VERSION_INFO";
  // The loop includes the terminating NUL, so the key ends at offset 38; the two padding bytes up
  // to 40 stay zero from the initializer.
  for (std::size_t i = 0; i < kKeyUnits; ++i) Put16(b.bytes + 6 + 2 * i, static_cast<BYTE>(kKey[i]));
  BYTE* fixed = b.bytes + kFixedOffset;
  // Two 16-bit parts share each word, the more significant one on top: 24, 0 gives 0x00180000 and
  // 311, 500 gives 0x013701F4.
  const DWORD ms = (DWORD{kModuleFileVersion[0]} << 16) | kModuleFileVersion[1];
  const DWORD ls = (DWORD{kModuleFileVersion[2]} << 16) | kModuleFileVersion[3];
  Put32(fixed, 0xFEEF04BDu);  // signature
  Put32(fixed + 4, 0x00010000u);  // structure version 1.0
  Put32(fixed + 8, ms);  // file version
  Put32(fixed + 12, ls);
  Put32(fixed + 16, ms);  // product version
  Put32(fixed + 20, ls);
  Put32(fixed + 24, 0x3Fu);  // flags mask
  Put32(fixed + 32, 0x00040004u);  // NT, 32-bit Windows
  Put32(fixed + 36, 2);  // a dynamic library
  return b;
}

constexpr VersionBlock kVersionBlock = MakeVersionBlock();

std::atomic<bool> g_resourceOverridden{false};
std::atomic<const BYTE*> g_resourceData{nullptr};
std::atomic<std::size_t> g_resourceSize{0};
}  // namespace

bool LoadModuleVersionResource(const BYTE*& data, std::size_t& size) noexcept {
  if (g_resourceOverridden.load()) {
    data = g_resourceData.load();
    size = g_resourceSize.load();
    return data != nullptr;
  }
  data = kVersionBlock.bytes;
  size = sizeof kVersionBlock.bytes;
  return true;
}

void SetVersionResourceForTesting(const BYTE* data, std::size_t size) noexcept {
  // Pointer and size go in before the flag, so the load that first sees the override finds both in
  // place.
  g_resourceData.store(data);
  g_resourceSize.store(size);
  g_resourceOverridden.store(true);
}

void ResetVersionResourceForTesting() noexcept { g_resourceOverridden.store(false); }

BOOL GetVersionExA(OSVERSIONINFOEXA* info) noexcept {
  if (info == nullptr) return FALSE;
  const DWORD size = info->dwOSVersionInfoSize;
  const int mode = g_mode.load();
  if (size != kOsVersionInfoBasicSize && size != kOsVersionInfoExSize) return FALSE;
  if (mode == 2 || (mode == 1 && size == kOsVersionInfoExSize)) return FALSE;
  // Clearing starts after the size field, which the caller set, and stops at the size it declared:
  // a basic record has 144 bytes cleared and nothing past byte 148 touched.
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
