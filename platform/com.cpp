/*
 * Counts initialisations per thread. CoUninitialize stops at zero, so an extra call is ignored,
 * and a forced failure is used up by one CoInitialize.
 */
#include "platform/com.h"

namespace plat {
namespace {
thread_local int t_depth = 0;
thread_local bool t_forced = false;
thread_local HRESULT t_forcedResult = S_OK;
}  // namespace

HRESULT CoInitialize(void*) {
  if (t_forced) {
    t_forced = false;
    if (FAILED(t_forcedResult)) return t_forcedResult;
  }
  return t_depth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (t_depth > 0) --t_depth;
}

int CoInitializeDepth() { return t_depth; }

void CoForceNextInitializeResult(HRESULT hr) {
  t_forced = hr != S_OK;
  t_forcedResult = hr;
}

}  // namespace plat
