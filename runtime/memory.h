// The filter heap, memory holders and checks of host pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// Process-wide heap selection.  The library does not replace the global
// operator new/delete (in a shared library that would take over the host's
// allocator); "the filter heap" is the C run-time heap, selected at attach.
bool InitHeap(std::uint32_t initialSize);
void ReleaseHeap();
