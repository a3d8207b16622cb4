// Checks of host pointers, exact file transfers and the compound-file test.
#include <cerrno>
#include <cstring>

#include "platform/fileio.h"
#include "platform/memregion.h"
#include "runtime/error.h"
#include "runtime/memory.h"

namespace {

constexpr DWORD kRefusedForReading = PAGE_NOACCESS | PAGE_EXECUTE | PAGE_GUARD;
constexpr DWORD kRefusedForWriting = kRefusedForReading | PAGE_READONLY | PAGE_EXECUTE_READ;

// Walks the regions from p over n bytes; true when every byte passes.
bool RangeAllowed(std::uintptr_t p, std::size_t n, DWORD refused) noexcept {
  while (n > 0) {
    plat::MemoryRegion r;
    if (!plat::VirtualQuery(reinterpret_cast<const void*>(p), r)) return false;
    const std::uintptr_t end = r.base + r.size;
    if (p < r.base || p >= end || end < r.base) return false;
    if (r.state != MEM_COMMIT || (r.protect & refused) != 0) return false;
    const std::size_t rest = end - p;
    if (rest >= n) return true;
    n -= rest;
    p = end;
  }
  return true;
}

// Readable bytes from p to the end of its region, 0 when unreadable.
std::size_t ReadableAt(std::uintptr_t p) noexcept {
  plat::MemoryRegion r;
  if (!plat::VirtualQuery(reinterpret_cast<const void*>(p), r)) return 0;
  const std::uintptr_t end = r.base + r.size;
  if (p < r.base || p >= end || end < r.base) return 0;
  if (r.state != MEM_COMMIT || (r.protect & kRefusedForReading) != 0) return 0;
  return end - p;
}

// Counts units of `Unit` before the first NUL, at most `maximum`, reading
// only bytes that the region query reports readable; -1 when the string runs
// into unreadable memory.
template <class Unit>
std::int64_t MeasureString(const Unit* text, std::size_t maximum) noexcept {
  if (text == nullptr) return -1;
  auto p = reinterpret_cast<std::uintptr_t>(text);
  std::size_t readable = 0;  // known readable bytes from p on
  std::size_t count = 0;
  while (count < maximum) {
    while (readable < sizeof(Unit)) {
      // Extend the known range into the next region (a unit may straddle
      // two regions).
      const std::size_t more = ReadableAt(p + readable);
      if (more == 0) return -1;
      readable += more;
    }
    Unit u;
    std::memcpy(&u, reinterpret_cast<const void*>(p), sizeof(Unit));
    if (u == 0) break;
    ++count;
    p += sizeof(Unit);
    readable -= sizeof(Unit);
  }
  return static_cast<std::int64_t>(count);
}

}  // namespace

bool IsBadReadRange(const void* address, std::size_t count) noexcept {
  if (count == 0) return false;
  if (address == nullptr) return true;
  return !RangeAllowed(reinterpret_cast<std::uintptr_t>(address), count, kRefusedForReading);
}

bool IsBadWriteRange(const void* address, std::size_t count) noexcept {
  if (count == 0) return false;
  if (address == nullptr) return true;
  return !RangeAllowed(reinterpret_cast<std::uintptr_t>(address), count, kRefusedForWriting);
}

std::size_t ReadableBytesAt(const void* address) noexcept {
  return ReadableAt(reinterpret_cast<std::uintptr_t>(address));
}

std::int64_t SafeWcsLen(const char16_t* text) noexcept {
  return MeasureString(text, static_cast<std::size_t>(-1));
}

std::int64_t SafeStrLen(const char* text) noexcept {
  return MeasureString(text, static_cast<std::size_t>(-1));
}

std::int64_t SafeWcsNLen(const char16_t* text, std::size_t maximum) noexcept {
  if (maximum == 0) return 0;
  return MeasureString(text, maximum);
}

bool ReadFileExact(HANDLE file, void* buffer, std::size_t count, std::int32_t errorCode,
                   std::size_t* bytesRead) {
  if (count == 0) {
    if (bytesRead != nullptr) *bytesRead = 0;
    return true;
  }
  bool ok = false;
  if (file == INVALID_HANDLE_VALUE || buffer == nullptr) {
    if (bytesRead != nullptr) *bytesRead = 0;
  } else {
    std::size_t done = 0;
    const bool readOk = plat::ReadFile(file, buffer, count, &done);
    // A buffer the kernel could not fill is a fault: the cell is not written.
    const bool fault = !readOk && errno == EFAULT;
    if (!fault && bytesRead != nullptr) *bytesRead = done;
    ok = readOk && done == count;
  }
  if (!ok && errorCode != 0) ThrowFilterError(errorCode);
  return ok;
}

bool WriteFileExact(HANDLE file, const void* buffer, std::size_t count, std::int32_t errorCode) {
  if (count == 0) return true;
  bool ok = false;
  if (file != INVALID_HANDLE_VALUE && buffer != nullptr) {
    std::size_t done = 0;
    ok = plat::WriteFile(file, buffer, count, &done) && done == count;
  }
  if (!ok && errorCode != 0) ThrowFilterError(errorCode);
  return ok;
}

bool IsCompoundFile(const void* block, std::size_t count) noexcept {
  static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0,
                                                  0xA1, 0xB1, 0x1A, 0xE1};
  return block != nullptr && count > 512 && std::memcmp(block, kSignature, 8) == 0;
}
