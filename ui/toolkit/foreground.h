// Work the user waits for in the foreground (a request the window cannot go
// on without) runs on a thread of its own. Meanwhile the window keeps
// painting, moving and answering the desktop and the accessibility bus; its
// mouse, keyboard and close button are held, as under a modal box. The
// result comes back on the user-interface thread. When the process is
// ending (a signal, "退出") the result is dropped and nothing waits for the
// work: the process ends at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "ui/toolkit/win32.h"

namespace tk {

// Runs work() on a new thread while the input of `window` (may be null:
// no window held) is held; then(result) runs on the user-interface thread
// afterwards, once the hold is released. Call on the user-interface thread.
void RunInForeground(HWND window, std::function<std::u16string()> work,
                     std::function<void(const std::u16string&)> then);

// The same for work with a result of any type: then(result) gets what
// work() returned.
template <typename Work, typename Then>
void RunTypedInForeground(HWND window, Work work, Then then) {
  using Result = std::invoke_result_t<Work&>;
  // Written by the work's thread before it posts, read after the post.
  auto result = std::make_shared<Result>();
  RunInForeground(
      window,
      [result, work = std::move(work)]() mutable {
        *result = work();
        return std::u16string();
      },
      [result, then = std::move(then)](const std::u16string&) mutable { then(std::move(*result)); });
}

// How many such pieces of work have not yet delivered their result (for
// tests that pump the loop until the answer is in).
int ForegroundWorkPending();

}  // namespace tk
