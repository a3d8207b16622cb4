// The screen: there is no display device here, so the screen is the
// standard 96 dots per inch in both directions.
#pragma once

#include "platform/types.h"

namespace plat {
inline constexpr INT kScreenDpi = 96;
}  // namespace plat

// Logical pixels per inch of the screen, horizontally and vertically.
void GetScreenDpi(INT& horizontal, INT& vertical) noexcept;
