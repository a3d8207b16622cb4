// The filter's one exception type, its result codes and the functions that
// raise it.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/types.h"

namespace flt::error {

// Result codes returned by the conversions (low 16 bits).
enum ResultCode : std::int32_t {
  kSuccess = 0,
  kBadInput = 1,         // empty, not a package, compound file, bad host header
  kInvalidContent = 2,   // XML not well-formed, inconsistent host data
  kOutOfMemory = 3,
  kReadError = 4,        // read error or no input
  kWriteError = 5,       // write error or no output target
  kGeneralFailure = 9,   // failed library call, fault
  kVersionMismatch = 10  // host interface version
};

class CError : public std::exception {
 public:
  CError() noexcept = default;
  explicit CError(std::int32_t c) noexcept : code(c) {}
  CError(const CError&) noexcept = default;
  CError& operator=(const CError&) noexcept = default;
  ~CError() override = default;

  std::int32_t code = 0;
};

// Short English meaning of a result code, for tools.
const char* ResultCodeMeaning(std::int32_t code) noexcept;

}  // namespace flt::error

// Throws flt::error::CError with the code; never returns.
[[noreturn]] void ThrowFilterError(std::int32_t code);
// Throws flt::error::CError for a failed HRESULT: memory HRESULTs give 3,
// STG_E_FILEALREADYEXISTS gives 1, every other HRESULT the given code.
[[noreturn]] void ThrowHResultError(HRESULT hr, std::int32_t code);
// Throws the standard allocation failure.
[[noreturn]] void ThrowBadAlloc();
