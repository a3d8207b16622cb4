// Attach and detach of the shared library: run by the dynamic loader when the
// host loads and unloads libqzdocx.so.
#include "runtime/attach.h"

namespace {
__attribute__((constructor)) void QzLibraryAttach() { OnProcessAttach(nullptr); }
__attribute__((destructor)) void QzLibraryDetach() { OnProcessDetach(); }
}  // namespace
