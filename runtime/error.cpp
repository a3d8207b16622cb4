/*
 * Raises the filter's failures as C++ exceptions and puts result codes into words. Two of the
 * throwing functions carry a result code in flt::error::CError; the third throws a type derived
 * from std::bad_alloc, so handlers for the standard failure catch it too.
 */
#include "runtime/error.h"

#include <new>

namespace flt::error {

const char* ResultCodeMeaning(std::int32_t code) noexcept {
  switch (code) {
    case kSuccess: return "success";
    case kBadInput: return "bad or missing input";
    case kInvalidContent: return "invalid content";
    case kOutOfMemory: return "out of memory";
    case kReadError: return "read error or no input";
    case kWriteError: return "write error or no output target";
    case kGeneralFailure: return "general failure";
    case kVersionMismatch: return "host interface version mismatch";
    default: return "unknown result code";
  }
}

}  // namespace flt::error

void ThrowFilterError(std::int32_t code) { throw flt::error::CError(code); }

void ThrowHResultError(HRESULT hr, std::int32_t code) {
  // These HRESULTs override the caller's code: E_OUTOFMEMORY passed with 9 raises 3, while an
  // HRESULT not tested here raises 9.
  if (hr == STG_E_INSUFFICIENTMEMORY || hr == E_OUTOFMEMORY) code = flt::error::kOutOfMemory;
  else if (hr == STG_E_FILEALREADYEXISTS) code = flt::error::kBadInput;
  throw flt::error::CError(code);
}

namespace {
// The standard allocation failure with the message the filter gives it.
class BadAllocation : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};
}  // namespace

void ThrowBadAlloc() { throw BadAllocation(); }
