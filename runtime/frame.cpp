/*
 * Sorts whatever a conversion threw into a result code, and brackets the conversion with COM start
 * and stop.
 */
#include "runtime/frame.h"

namespace flt {

std::int32_t CurrentExceptionCode() noexcept {
  try {
    // Rethrows the exception in flight so the handlers below can pick by type; with none in flight
    // this ends in std::terminate.
    throw;
  } catch (const error::CError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return error::kOutOfMemory;
  } catch (const plat::HResultError& e) {
    return e.Error() == E_OUTOFMEMORY ? error::kOutOfMemory : error::kGeneralFailure;
  } catch (...) {
    return error::kGeneralFailure;
  }
}

SeTranslator InstallSeTranslator() noexcept { return nullptr; }
void RestoreSeTranslator(SeTranslator) noexcept {}

bool ComInitialize() noexcept {
  HRESULT hr = plat::CoInitialize(nullptr);
  return hr == S_OK || hr == S_FALSE;
}

void ComUninitialize() noexcept { plat::CoUninitialize(); }

void ComUninitializeIf(bool due) noexcept {
  if (due) ComUninitialize();
}

}  // namespace flt
