/*
 * Keeps a process-wide map from window handles to callbacks and delivers messages by calling them
 * directly on the sender's thread. One mutex guards the map for registration, lookup and sending.
 */
#include "platform/window.h"

#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<HWND, WindowProc> windows;
};

Registry& Windows() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterWindow(HWND window, WindowProc proc) {
  if (window == nullptr) return;
  Registry& r = Windows();
  std::lock_guard<std::mutex> guard(r.lock);
  // Registering a handle again replaces its callback; erasing an unknown handle does nothing.
  if (proc) r.windows[window] = std::move(proc);
  else r.windows.erase(window);
}

void UnregisterWindow(HWND window) { RegisterWindow(window, WindowProc()); }

bool IsWindow(HWND window) {
  if (window == nullptr) return false;
  Registry& r = Windows();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.windows.count(window) != 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowProc proc;
  {
    Registry& r = Windows();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.windows.find(window);
    if (window == nullptr || it == r.windows.end()) return 0;
    // The copy keeps the callback alive even if the window is unregistered while it runs.
    proc = it->second;
  }
  // The callback runs unlocked: it may register or send in turn.
  return proc(window, message, wParam, lParam);
}

}  // namespace plat
