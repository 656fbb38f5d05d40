/*
 * Runs work on a detached thread while the window's input is held, then posts the result to the UI
 * thread, where the hold is released, the atomic pending counter drops and the callback runs.
 */
#include "ui/toolkit/foreground.h"

#include <atomic>
#include <thread>

#include "ui/toolkit/platform.h"
#include "ui/toolkit/window.h"

namespace tk {

namespace {

std::atomic<int> pending{0};

void Release(HWND window) {
  if (CWindowWnd* w = CWindowWnd::FromHandle(window)) w->HoldInput(false);
}

}  // namespace

void RunInForeground(HWND window, std::function<std::u16string()> work,
                     std::function<void(const std::u16string&)> then) {
  if (CWindowWnd* w = CWindowWnd::FromHandle(window)) w->HoldInput(true);
  ++pending;
  std::thread([window, work = std::move(work), then = std::move(then)] {
    std::u16string result = work();
    Platform& platform = CurrentPlatform();
    // When the platform is quitting, nothing is posted: the result is discarded and only the
    // counter drops.
    if (platform.IsQuitting()) {
      --pending;
      return;
    }
    platform.PostToUiThread([window, then, result = std::move(result)] {
      Release(window);
      --pending;
      then(result);
    });
  }).detach();
}

int ForegroundWorkPending() { return pending.load(); }

}  // namespace tk
