/*
 * Starts the main window's background requests and shows their results. Each command pairs a typed
 * service call with a handler. AskForMainWindow runs the call through CallService on a request
 * thread. It runs the handler on the user-interface thread only while the main window that was
 * current at the start is still theMainWindow. The file also turns the service's subscriber-kind
 * codes into SubscriberKind and into the label's text.
 */
#include "ui/main/worker_task.h"

#include <utility>

#include "ui/main/qvui.h"
#include "ui/main/subscriber_kind.h"
#include "ui/shared/service_call.h"
#include "web/request_pool.h"
#include "web/service_client.h"

namespace {

// Asks `request` for the current main window; then(window, result) runs
// on the user-interface thread while that window is still there and
// still the current main window.
template <typename Request, typename Then>
void AskForMainWindow(Request request, Then then) {
  // The window is taken once, when the request starts. The reply is later checked against this
  // same pointer.
  QVUI* window = theMainWindow.load();
  if (window == nullptr) return;
  qv::CallService(window->RepliesToken(), std::move(request),
                  [window, then = std::move(then)](auto result) mutable {
                    // The reply token only tells whether the window still exists. This check also
                    // drops a reply meant for a window that has since stopped being the main
                    // window.
                    if (theMainWindow.load() != window) return;
                    then(*window, std::move(result));
                  });
}

// kNetworkFailed also maps to kUnknown here. The kind-of-subscriber handler returns before calling
// this for that code.
SubscriberKind KindOf(qv::api::KindCode code) {
  switch (code) {
    case qv::api::KindCode::kTrial: return SubscriberKind::kTrial;
    case qv::api::KindCode::kRegular: return SubscriberKind::kRegular;
    case qv::api::KindCode::kUnknown:
    case qv::api::KindCode::kNetworkFailed: break;
  }
  return SubscriberKind::kUnknown;
}

}  // namespace

// For example, phone u"123" with kTrial gives u"123体验用户". kUnknown gives an empty string, which
// callers take as "leave the label alone".
std::u16string UserKindText(std::u16string_view phone, SubscriberKind kind) {
  switch (kind) {
    case SubscriberKind::kTrial: return std::u16string(phone) + u"体验用户";
    case SubscriberKind::kRegular: return std::u16string(phone) + u"正式用户";
    case SubscriberKind::kUnknown: break;
  }
  return {};
}

// Only an exact "0" or "1" counts. " 1", "01" and an empty type all give kUnknown.
SubscriberKind SubscriberKindOf(std::u16string_view type) {
  if (type == u"0") return SubscriberKind::kTrial;
  if (type == u"1") return SubscriberKind::kRegular;
  return SubscriberKind::kUnknown;
}

void StartWorkerTask(WorkerCommand command, int line, std::u16string_view number) {
  QVUI* window = theMainWindow.load();
  if (window == nullptr) return;
  switch (command) {
    case WorkerCommand::kShowSubscriberKind:
      // The phone is copied into the request, and the reply carries it back. The label therefore
      // shows the number that was asked about, not the window's current one.
      AskForMainWindow([phone = window->phone] { return std::pair{phone, qv::api::SubscriberKind(phone)}; },
                       [](QVUI& w, std::pair<std::u16string, qv::api::KindCode> reply) {
                         // A service out of reach is told by the header's
                         // other requests; the label keeps what it shows.
                         if (reply.second == qv::api::KindCode::kNetworkFailed) return;
                         w.subscriberKind = KindOf(reply.second);
                         const std::u16string text = UserKindText(reply.first, w.subscriberKind);
                         // An unknown kind yields empty text, so the label keeps what it shows,
                         // though subscriberKind is still set to kUnknown.
                         if (w.userNameLabel != nullptr && !text.empty()) w.userNameLabel->SetText(text);
                       });
      return;
    case WorkerCommand::kUpdateBalance:
      AskForMainWindow([account = window->RequestAccount()] { return qv::api::Balance(account); },
                       [](QVUI& w, qv::api::BalanceReply reply) { w.ShowBalance(reply); });
      return;
    case WorkerCommand::kUpdateContacts:
      AskForMainWindow([account = window->RequestAccount()] { return qv::api::Contacts(account); },
                       [](QVUI& w, qv::api::ContactsReply reply) { w.ShowContacts(reply); });
      return;
    case WorkerCommand::kLookUpLocation:
      // Lines outside 0 to 6 are dropped before any request is made, because the handler indexes
      // lineInfo with this value.
      if (line < 0 || line >= 7) return;
      // The number is copied twice: once for the request thread and once for the handler's check.
      // The caller's view need not outlive this call.
      AskForMainWindow([number = std::u16string(number)] { return qv::api::LookUpLocation(number); },
                       [line, number = std::u16string(number)](QVUI& w, qv::api::LocationReply reply) {
                         auto& info = w.lineInfo[line];
                         // An empty number skips the check, so the location is written whatever
                         // the line now carries.
                         if (!number.empty() && info[kLineNumber] != number) return;
                         info[kLineLocation] = reply.location;
                       });
      return;
  }
}

// Delegates to the request pool's wait; the effects are posted to the user-interface thread, not
// yet run.
bool WaitForWorkerTasks(std::chrono::milliseconds limit) { return qv::WaitForRequestThreads(limit); }
