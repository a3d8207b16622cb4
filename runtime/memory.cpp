/*
 * Hands out C run-time heap blocks behind a process-wide selected flag. Allocation and
 * HeapSelected set the flag on demand through InitHeap, which refuses while the heap is marked
 * unavailable. Test hooks share the same atomics to inject failures and watch frees.
 */
#include "runtime/memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/frame.h"

namespace {
std::atomic<bool> g_heapSelected{false};
std::atomic<bool> g_heapUnavailable{false};
std::atomic<unsigned> g_failSkip{0};
std::atomic<unsigned> g_failCount{0};
std::atomic<void (*)(void*)> g_freeHook{nullptr};

bool ShouldFailAllocation() noexcept {
  if (g_failCount.load(std::memory_order_relaxed) == 0) return false;
  unsigned skip = g_failSkip.load();
  while (skip != 0) {
    // A failed exchange reloads skip and tries again, so concurrent calls each use up their own
    // step. With skip 2 and count 1, the first two calls pass, the third fails and the fourth
    // passes.
    if (g_failSkip.compare_exchange_weak(skip, skip - 1)) return false;
  }
  unsigned n = g_failCount.load();
  while (n != 0) {
    if (g_failCount.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}
}  // namespace

bool InitHeap(std::uint32_t) {
  // The run-time library's heap always exists; nothing is created, so
  // nothing is owned.
  if (g_heapUnavailable.load()) return false;
  g_heapSelected.store(true);
  return true;
}

void ReleaseHeap() { g_heapSelected.store(false); }

void* HeapAllocGuarded(std::size_t bytes, DWORD flags) noexcept {
  if (!g_heapSelected.load() && !InitHeap(1)) return nullptr;
  if (ShouldFailAllocation()) return nullptr;
  // malloc(0) may return null, which callers would take for a failure.
  const std::size_t n = bytes == 0 ? 1 : bytes;
  return (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, n) : std::malloc(n);
}

void HeapFreeGuarded(void* block) noexcept {
  if (block == nullptr) return;
  if (auto hook = g_freeHook.load()) hook(block);
  std::free(block);
}

namespace flt {

bool HeapSelected() noexcept {
  // A library used without the loader's attach (static links, tests) selects
  // its heap on first use, as an allocation would.
  if (!g_heapSelected.load()) InitHeap(1);
  return g_heapSelected.load();
}

void FailHeapAllocations(unsigned skip, unsigned count) noexcept {
  // Failure is switched off while skip changes; storing the count last arms it.
  g_failCount.store(0);
  g_failSkip.store(skip);
  g_failCount.store(count);
}

void SetHeapUnavailableForTesting(bool unavailable) noexcept {
  g_heapUnavailable.store(unavailable);
  if (unavailable) g_heapSelected.store(false);
}

void SetHeapFreeHookForTesting(void (*hook)(void* block)) noexcept { g_freeHook.store(hook); }

}  // namespace flt
