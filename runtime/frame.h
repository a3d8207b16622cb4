// The conversion frame shared by QZ_Import and QZ_Export: COM bracket, filter
// object under a shared pointer, and the mapping of whatever was thrown to the
// 16-bit result.
//
// There is no structured-exception translator on this platform and the
// library installs no signal handlers in its host: a fault is not turned into
// code 9, it is prevented (host pointers and every length and offset taken
// from input are checked before use, and recursion driven by input is
// bounded).  The translator install and restore keep their place in the frame
// as no-ops.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "platform/com.h"
#include "runtime/error.h"

namespace flt {

// Maps the exception in flight (called inside a catch block) to its code.
std::int32_t CurrentExceptionCode() noexcept;

using SeTranslator = void (*)(unsigned, void*);
SeTranslator InstallSeTranslator() noexcept;
void RestoreSeTranslator(SeTranslator previous) noexcept;

// True when CoInitialize returned S_OK or S_FALSE (a CoUninitialize is due).
bool ComInitialize() noexcept;
void ComUninitialize() noexcept;
void ComUninitializeIf(bool due) noexcept;

// Whether a filter heap is selected (attach selects one).
bool HeapSelected() noexcept;

// Runs one conversion with filter object T built from the arguments; T must
// have Run().
template <class T, class... Args>
std::uint16_t RunConversion(Args&&... args) noexcept {
  std::int32_t result = 0;
  SeTranslator previous = InstallSeTranslator();
  const bool comDue = ComInitialize();
  try {
    if (!HeapSelected()) ThrowFilterError(error::kGeneralFailure);
    std::shared_ptr<T> filter = std::make_shared<T>(std::forward<Args>(args)...);
    filter->Run();
    filter.reset();
  } catch (...) {
    result = CurrentExceptionCode();
  }
  ComUninitializeIf(comDue);
  RestoreSeTranslator(previous);
  return static_cast<std::uint16_t>(result);
}

}  // namespace flt
