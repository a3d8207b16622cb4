#include "runtime/memory.h"

#include <atomic>

#include "runtime/frame.h"

namespace {
std::atomic<bool> g_heapSelected{false};
}

bool InitHeap(std::uint32_t) {
  g_heapSelected.store(true);
  return true;
}

void ReleaseHeap() { g_heapSelected.store(false); }

namespace flt {
bool HeapSelected() noexcept {
  // A library used without the loader's attach (static links, tests) selects
  // its heap on first use, as an allocation would.
  if (!g_heapSelected.load()) InitHeap(1);
  return g_heapSelected.load();
}
}  // namespace flt
