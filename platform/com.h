// The COM bracket and the COM-support error of the host platform.  On this
// platform COM initialisation is a per-thread counter: it keeps the balancing
// rule (initialise, uninitialise when due) observable in tests.
#pragma once

#include <exception>

#include "platform/types.h"

namespace plat {

// Exception carrying a failed HRESULT, raised by code that wraps a failing
// platform call (the COM-support error).
class HResultError : public std::exception {
 public:
  explicit HResultError(HRESULT hr) noexcept : hr_(hr) {}
  HRESULT Error() const noexcept { return hr_; }
  const char* what() const noexcept override { return "HRESULT error"; }

 private:
  HRESULT hr_;
};

// S_OK on the first call of a thread, S_FALSE when already initialised, or
// the result forced by the test hook below.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Current depth of initialisation on the calling thread.
int CoInitializeDepth();
// Test hook: the next CoInitialize on this thread returns `hr` (failures leave
// the depth unchanged).  S_OK restores normal behaviour.
void CoForceNextInitializeResult(HRESULT hr);

}  // namespace plat
