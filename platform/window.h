// The host window: the filter only ever sends it messages.  A host that has
// a window registers it with a callback that answers them; a handle that is
// not registered is not a window, and sending to it answers 0.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/types.h"

namespace plat {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

inline constexpr UINT WM_GETMINMAXINFO = 0x0024;

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
static_assert(sizeof(MINMAXINFO) == 40);

// Registers (or, with an empty callback, removes) the window `window`.
void RegisterWindow(HWND window, WindowProc proc);
void UnregisterWindow(HWND window);
// True for a registered, non-null handle.
bool IsWindow(HWND window);
// Calls the window's callback; 0 for a handle that is not a window.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace plat
