// Version information: the operating-system version record the library reads
// at attach, and the file version of the library itself.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

#pragma pack(push, 1)
// The extended record (156 bytes); the basic record is its first 148 bytes.
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
#pragma pack(pop)
static_assert(sizeof(OSVERSIONINFOEXA) == 156);
inline constexpr DWORD kOsVersionInfoBasicSize = 148;
inline constexpr DWORD kOsVersionInfoExSize = 156;

namespace plat {

// The system this layer presents: an NT-family system, version 10.0.
inline constexpr DWORD kOsMajorVersion = 10;
inline constexpr DWORD kOsMinorVersion = 0;
inline constexpr DWORD kOsBuildNumber = 19045;

// Fills the record whose dwOSVersionInfoSize is 148 or 156; false for any
// other size (or when the test hook refuses it).
BOOL GetVersionExA(OSVERSIONINFOEXA* info) noexcept;

// Test hook: 0 answers normally, 1 refuses the extended record, 2 refuses
// both.
void SetVersionQueryModeForTesting(int mode) noexcept;

// File version of the library (major, minor, build, revision).
inline constexpr WORD kModuleFileVersion[4] = {24, 0, 311, 500};
inline constexpr const char kModuleFileVersionText[] = "24.0.311.500";

// The module's version resource: a VS_VERSIONINFO block (16-bit length,
// value length and type, the UTF-16 key "VS_VERSION_INFO", then on a 4-byte
// boundary the 52-byte fixed file information with the signature 0xFEEF04BD
// and the file version above).  Stands in for finding, loading and locking
// resource 1 of the version type; false when the module has none.
bool LoadModuleVersionResource(const BYTE*& data, std::size_t& size) noexcept;

// Test hook: later loads give these bytes (the caller keeps them alive; a
// null pointer makes the load fail) until ResetVersionResourceForTesting.
void SetVersionResourceForTesting(const BYTE* data, std::size_t size) noexcept;
void ResetVersionResourceForTesting() noexcept;

}  // namespace plat
