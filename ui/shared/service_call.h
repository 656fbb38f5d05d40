// How a window asks the service: the typed call (web/service_client.h)
// runs on a request thread, and what the window does with its result runs
// afterwards on the user-interface thread. The window never waits: it
// paints, takes clicks and shows incoming calls meanwhile.
//
// A window that may close before the reply keeps a ReplyGuard and hands
// its token to each call: once the window is gone (the guard dropped or
// destroyed), the reply is dropped unread.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/toolkit/platform.h"
#include "ui/toolkit/shell.h"
#include "web/request_pool.h"

namespace qv {

using ReplyToken = std::weak_ptr<const void>;

class ReplyGuard {
 public:
  ReplyToken Token() const { return alive_; }
  // The window is gone: replies still on their way find no one.
  void Drop() { alive_.reset(); }
  bool Dropped() const { return alive_ == nullptr; }

 private:
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

// Runs request() on a request thread, then then(result) on the user-
// interface thread, unless `token` has expired by then or the program is
// ending. Call from the user-interface thread.
template <typename Request, typename Then>
void CallService(ReplyToken token, Request request, Then then) {
  using Result = std::invoke_result_t<Request&>;
  RunOnRequestThread([token = std::move(token), request = std::move(request), then = std::move(then)]() mutable {
    if (token.expired()) return;  // asked for by a window that has gone meanwhile
    Result result = request();
    if (tk::CurrentPlatform().IsQuitting()) return;
    tk::PostToUiThread([token = std::move(token), then = std::move(then), result = std::move(result)]() mutable {
      if (token.expired()) return;
      then(std::move(result));
    });
  });
}

}  // namespace qv
