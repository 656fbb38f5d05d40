#include "sip/sip.h"

#include "engine_state.h"
#include "line_table.h"
#include "storage/text.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace qv {

namespace {

bool OutgoingLine(int line) { return line >= 0 && line < kIncomingLine; }

// Lines being ended. The engine's end of a call stops its sound streams,
// which can block on a stuck sound system, so it runs on a thread of its
// own and the caller (the user-interface thread) stays live; shutdown skips
// the ends not yet started (the engine's shutdown ends every call).
std::mutex hangUpLock;
std::condition_variable hangUpSignal;
int hangUpsPending = 0;
bool hangUpsCancelled = false;

// Ends the call of a line, if the line still holds the call `id` names:
// during the wait the far end may have hung up and a new call taken the
// line.
void EndLineCall(int line, CallId id) {
  LinphoneCall* call = nullptr;
  {
    std::lock_guard lock(sipLock);
    terminating = true;
    // Read under sipLock: the call cannot end and go away meanwhile.
    call = LineCallId(line) == id ? LineCall(line) : nullptr;
    if (sipCore && call) linphone_call_terminate(call);
    terminating = false;
  }
  if (call) ForgetLineCall(line, call);
}

void EndLineCallAside(int line, CallId id) {
  {
    std::lock_guard lock(hangUpLock);
    ++hangUpsPending;
  }
  std::thread([line, id] {
    std::unique_lock lock(hangUpLock);
    const bool cancelled = hangUpsCancelled;
    lock.unlock();
    if (!cancelled) EndLineCall(line, id);
    lock.lock();
    --hangUpsPending;
    hangUpSignal.notify_all();
  }).detach();
}

}  // namespace

bool InviteOnLine(int line, std::u16string_view destination, CallId* id) {
  if (id) *id = 0;
  if (!OutgoingLine(line) || LineHasCall(line)) return false;
  std::string to = ToUtf8(destination);
  const CallId callId = NewCallId();
  if (id) *id = callId;
  LinphoneCall* call = nullptr;
  {
    std::lock_guard lock(sipLock);
    SetLineCall(line, nullptr, callId);
    if (!sipCore) return false;
    // The engine reports the first states of the call inside the invite,
    // before it returns the call and the call can carry its line: those
    // reach nobody, and the start is reported here instead.
    invitingOnLine = true;
    call = linphone_core_invite(sipCore, to.c_str());
    invitingOnLine = false;
    if (call) {
      TagCall(call, line, callId);
      LinphoneCallState state = linphone_call_get_state(call);
      if (state == LinphoneCallStateError || state == LinphoneCallStateEnd || state == LinphoneCallStateReleased) {
        // Failed inside the invite: its own later end reports nothing more.
        MarkFinished(call);
        call = nullptr;
      } else {
        SetLineCall(line, call, callId);
        QueueCallEvent(CallEvent{line, callId, CallState::kProgress, CallEndReason::kNone, {}});
        return true;
      }
    }
  }
  // Refused (too many calls, another call still ringing, a bad address):
  // nothing else will ever be reported for this call, so say so now.
  QueueCallEvent(CallEvent{line, callId, CallState::kFailed, CallEndReason::kOther, {}});
  return false;
}

void AcceptIncomingCall() {
  std::lock_guard lock(sipLock);
  if (!sipCore) return;
  if (LinphoneCall* call = LineCall(kIncomingLine)) linphone_call_accept(call);
}

void TerminateLine(int line) {
  if (line < 0 || line >= kCallLines) return;
  if (!LineHasCall(line)) return;
  if (line == kIncomingLine) {
    EndLineCall(line, LineCallId(line));
    return;
  }
  // At once: the far end must stop hearing the subscriber (and the call
  // stop costing) the moment the button is pressed.
  EndLineCallAside(line, LineCallId(line));
}

void WaitForTerminations() {
  std::unique_lock lock(hangUpLock);
  hangUpSignal.wait(lock, [] { return hangUpsPending == 0; });
}

void CancelTerminations() {
  {
    std::lock_guard lock(hangUpLock);
    hangUpsCancelled = true;
  }
  hangUpSignal.notify_all();
  WaitForTerminations();
  std::lock_guard lock(hangUpLock);
  hangUpsCancelled = false;
}

bool ResumeLine(int line) {
  std::lock_guard lock(sipLock);
  if (!sipCore) return false;
  LinphoneCall* call = LineCall(line);
  if (!call) return false;
  LinphoneCallState state = linphone_call_get_state(call);
  if (state != LinphoneCallStatePaused) return false;
  return linphone_call_resume(call) == 0;
}

}  // namespace qv
