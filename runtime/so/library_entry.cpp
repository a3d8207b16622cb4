// Attach and detach of the shared library: run by the dynamic loader when the
// host loads and unloads libqzdocx.so.
#include <dlfcn.h>

#include "runtime/attach.h"

namespace {

// The library's load address stands for its module handle.
void* OwnModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnModule), &info) != 0) return info.dli_fbase;
  return nullptr;
}

__attribute__((constructor)) void QzLibraryAttach() { OnProcessAttach(OwnModule()); }
__attribute__((destructor)) void QzLibraryDetach() { OnProcessDetach(); }

}  // namespace
