#include "platform/memregion.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace plat {
namespace {

std::atomic<RegionQueryFn> g_query{nullptr};

// One parsed line of the map: [start, end) with its rights.
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  char perms[4] = {};
  bool noRead = false;  // pages that fault on reading although mapped
};

bool ParseHex(const char*& p, const char* end, std::uintptr_t& value) {
  value = 0;
  const char* first = p;
  while (p < end) {
    const char c = *p;
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else break;
    value = (value << 4) | d;
    ++p;
  }
  return p != first;
}

// Parses "start-end perms offset dev inode path".
bool ParseLine(const char* line, const char* end, Mapping& m) {
  const char* p = line;
  if (!ParseHex(p, end, m.start) || p >= end || *p != '-') return false;
  ++p;
  if (!ParseHex(p, end, m.end) || p >= end || *p != ' ') return false;
  ++p;
  if (end - p < 4) return false;
  std::memcpy(m.perms, p, 4);
  // The kernel's variable pages can fault on reading; never report them as
  // readable.
  const char* name = p;
  while (name < end && *name != '[') ++name;
  m.noRead = end - name >= 6 && std::memcmp(name, "[vvar", 5) == 0;
  return m.start < m.end;
}

void Describe(const Mapping& m, std::uintptr_t page, MemoryRegion& r) {
  r.base = page;
  r.size = m.end - page;
  const bool read = m.perms[0] == 'r' && !m.noRead;
  const bool write = m.perms[1] == 'w';
  const bool exec = m.perms[2] == 'x';
  if (!read && !write && !exec) {
    r.state = MEM_RESERVE;
    r.protect = 0;
    return;
  }
  r.state = MEM_COMMIT;
  // Writable pages are readable on the machines this runs on.
  if (exec) r.protect = write ? PAGE_EXECUTE_READWRITE : read ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
  else if (write) r.protect = PAGE_READWRITE;
  else if (read) r.protect = PAGE_READONLY;
  else r.protect = PAGE_NOACCESS;
  if (m.noRead && !write) r.protect = exec ? PAGE_EXECUTE : PAGE_NOACCESS;
}

bool RealQuery(const void* address, MemoryRegion& r) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t page = a & ~(static_cast<std::uintptr_t>(PageSize()) - 1);
  int fd;
  do {
    fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;

  // Lines are read through a fixed buffer; no allocation, so the query can
  // run when memory is short.
  char buf[8192];
  std::size_t have = 0;
  bool eof = false;
  std::uintptr_t previousEnd = 0;
  bool found = false;
  for (;;) {
    const char* nl = static_cast<const char*>(std::memchr(buf, '\n', have));
    if (nl == nullptr && !eof) {
      if (have == sizeof buf) {
        // A line longer than the buffer: keep its start, drop the rest.
        have = 256;
      }
      const ssize_t n = ::read(fd, buf + have, sizeof buf - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) eof = true;
      else have += static_cast<std::size_t>(n);
      continue;
    }
    const char* lineEnd = nl != nullptr ? nl : buf + have;
    if (lineEnd == buf && eof) break;
    Mapping m;
    if (ParseLine(buf, lineEnd, m)) {
      if (a < m.start) {
        // In the gap before this mapping.
        r.base = page;
        r.size = m.start - page;
        r.state = MEM_FREE;
        r.protect = PAGE_NOACCESS;
        found = true;
        break;
      }
      if (a < m.end) {
        Describe(m, page, r);
        found = true;
        break;
      }
      previousEnd = m.end;
    }
    if (nl == nullptr) break;
    const std::size_t used = static_cast<std::size_t>(nl + 1 - buf);
    std::memmove(buf, nl + 1, have - used);
    have -= used;
  }
  ::close(fd);
  if (!found && previousEnd != 0 && a >= previousEnd) {
    // Above the last mapping: free up to the top of the address space.
    r.base = page;
    r.size = static_cast<std::size_t>(UINTPTR_MAX - page) + 1;
    r.state = MEM_FREE;
    r.protect = PAGE_NOACCESS;
    found = r.size != 0;
  }
  return found;
}

}  // namespace

std::size_t PageSize() noexcept {
  static const std::size_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<std::size_t>(s) : std::size_t{4096};
  }();
  return size;
}

bool VirtualQuery(const void* address, MemoryRegion& region) noexcept {
  region = MemoryRegion{};
  if (RegionQueryFn fake = g_query.load()) return fake(address, region);
  return RealQuery(address, region);
}

RegionQueryFn SetRegionQueryForTesting(RegionQueryFn query) noexcept {
  return g_query.exchange(query);
}

}  // namespace plat
