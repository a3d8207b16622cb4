// System colours: a fixed table of the classic default colours for the
// COLOR_ indexes 0-30, so results do not depend on the machine.
#pragma once

#include "platform/types.h"

namespace plat {

// Opaque brush handle; the brushes of the system colours are static objects.
struct SysColorBrush;
using HBRUSH = const SysColorBrush*;

inline constexpr int kSysColorCount = 31;

// COLORREF (0x00BBGGRR) of the index; 0 for an index outside 0-30.
COLORREF GetSysColor(int index);
// Brush of the index; null for an index the system does not support (25 and
// every index outside 0-30).
HBRUSH GetSysColorBrush(int index);

}  // namespace plat
