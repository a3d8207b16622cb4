// Integer arithmetic of the host platform.
#pragma once

#include "platform/types.h"

namespace plat {

// a * b / c with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero; -1 when c is 0 or the result does not fit in 32 bits.
INT MulDiv(INT a, INT b, INT c) noexcept;

}  // namespace plat
