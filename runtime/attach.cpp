#include "runtime/attach.h"

#include "include/qzdocx.h"
#include "runtime/memory.h"

bool OnProcessAttach(void*) { return InitHeap(1); }

void OnProcessDetach() { ReleaseHeap(); }

extern "C" QZ_API void GetFilterInfo(void*) {}
