/*
 * Handles are tokens looked up in one table under one mutex, while the bytes behind them come from
 * the C heap. GlobalAlloc enters a block, the other calls find it again by its token, and
 * GlobalFree takes it out. Lock counts are bookkeeping: they neither pin the bytes nor hold back
 * freeing, resizing or exchanging. Allocating and resizing first ask ShouldFail, whose counter is
 * atomic and lives outside the mutex.
 */
#include "platform/globalmem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace plat {
namespace {

struct Block {
  void* data = nullptr;
  std::size_t size = 0;
  UINT flags = 0;
  UINT locks = 0;
};

struct Registry {
  std::mutex lock;
  std::unordered_map<void*, Block> blocks;
  // Starts above zero, so a null handle matches no block; GlobalAlloc steps it by 16, giving
  // 0x1000, 0x1010, 0x1020.
  std::uintptr_t next = 0x1000;  // handle tokens, never reused
};

Registry& TheRegistry() {
  static Registry* r = new Registry();  // outlives every static destructor
  return *r;
}

std::atomic<unsigned> g_failNext{0};

bool ShouldFail() {
  unsigned n = g_failNext.load();
  while (n != 0) {
    // A failed exchange reloads n, so two threads cannot use up the same count, and the zero test
    // keeps the counter from wrapping.
    if (g_failNext.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

// malloc(0) may return null; every block owns at least one byte.
void* AllocBytes(std::size_t bytes, bool zero) {
  std::size_t n = bytes == 0 ? 1 : bytes;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  if (ShouldFail()) return nullptr;
  void* data = AllocBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!data) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  void* h = reinterpret_cast<void*>(r.next);
  r.next += 16;
  r.blocks.emplace(h, Block{data, bytes, flags, 0});
  return h;
}

void* GlobalLock(HGLOBAL block) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.blocks.find(block);
  if (it == r.blocks.end()) return nullptr;
  ++it->second.locks;
  return it->second.data;
}

bool GlobalUnlock(HGLOBAL block) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.blocks.find(block);
  if (it == r.blocks.end() || it->second.locks == 0) return false;
  --it->second.locks;
  return it->second.locks != 0;
}

std::size_t GlobalSize(HGLOBAL block) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.blocks.find(block);
  return it == r.blocks.end() ? 0 : it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  void* data = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.blocks.find(block);
    if (it == r.blocks.end()) return block;
    data = it->second.data;
    r.blocks.erase(it);
  }
  // The entry is already gone, so no other call can find these bytes and the mutex is not needed
  // here.
  std::free(data);
  return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) {
  if (ShouldFail()) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.blocks.find(block);
  if (it == r.blocks.end()) return nullptr;
  Block& b = it->second;
  // The bytes may move even while the block is locked, so addresses from earlier locks must be
  // fetched again. On failure the old bytes and the entry stay as they were.
  void* data = std::realloc(b.data, bytes == 0 ? 1 : bytes);
  if (!data) return nullptr;
  // b.size is still the old size here: growing from 10 to 16 bytes clears bytes 10 to 15. The flag
  // of this call counts, not the one stored at allocation.
  if ((flags & GMEM_ZEROINIT) && bytes > b.size)
    std::memset(static_cast<char*>(data) + b.size, 0, bytes - b.size);
  b.data = data;
  b.size = bytes;
  return block;
}

bool GlobalExchange(HGLOBAL a, HGLOBAL b) {
  if (a == b) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto ia = r.blocks.find(a);
  auto ib = r.blocks.find(b);
  if (ia == r.blocks.end() || ib == r.blocks.end()) return false;
  std::swap(ia->second.data, ib->second.data);
  std::swap(ia->second.size, ib->second.size);
  return true;
}

UINT GlobalLockCount(HGLOBAL block) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.blocks.find(block);
  return it == r.blocks.end() ? 0 : it->second.locks;
}

bool IsGlobalHandle(HGLOBAL block) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  return r.blocks.count(block) != 0;
}

std::size_t GlobalLiveCount() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  return r.blocks.size();
}

void GlobalFailNextAllocations(unsigned count) { g_failNext.store(count); }

}  // namespace plat
