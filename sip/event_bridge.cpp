#include "event_bridge.h"

#include "caller_identity.h"

#include "engine_state.h"
#include "line_table.h"
#include "sip/sip.h"
#include "storage/text.h"

#include <vector>

namespace qv {

namespace {

// Calls that got no line, waiting to be declined (incoming) or ended
// (outgoing calls the engine placed by itself); touched only with sipLock
// held.
std::vector<LinphoneCall*> strayCalls;

CallerIdentity Caller(LinphoneCall* call) {
  const LinphoneAddress* address = linphone_call_get_remote_address(call);
  if (!address) return {};
  char* uri = linphone_address_as_string_uri_only(address);
  const char* name = linphone_address_get_display_name(address);
  CallerIdentity caller = CallerIdentityOf(uri ? uri : "", name ? name : "");

  bctbx_free(uri);
  return caller;
}

CallEndReason EndReason(LinphoneReason reason) {
  switch (reason) {
    case LinphoneReasonNone: return CallEndReason::kNormal;
    case LinphoneReasonNotAnswered: return CallEndReason::kNotAnswered;
    case LinphoneReasonBusy: return CallEndReason::kBusy;
    case LinphoneReasonDeclined: return CallEndReason::kDeclined;
    case LinphoneReasonNotFound: return CallEndReason::kNotFound;
    case LinphoneReasonIOError:
    case LinphoneReasonServerTimeout:
    case LinphoneReasonNoResponse:
    case LinphoneReasonTemporarilyUnavailable: return CallEndReason::kUnreachable;
    default: return CallEndReason::kOther;
  }
}

// What an end means for the subscriber. An incoming call that was never
// connected is a missed call whatever the reason: the caller gave up
// (NotAnswered), or this engine release timed it out itself, which it
// reports as Busy. An outgoing call nobody answered in time is missed too;
// one the far end declined (603, an End in this release where earlier ones
// reported an error) failed.
CallState EndState(const CallTag& tag, CallEndReason reason) {
  if (tag.line == kIncomingLine && !tag.connected) return CallState::kMissed;
  if (reason == CallEndReason::kNotAnswered) return CallState::kMissed;
  if (reason == CallEndReason::kDeclined) return CallState::kFailed;
  return CallState::kEnded;
}

void Queue(const CallTag& tag, CallState state, CallEndReason reason = CallEndReason::kNone) {
  QueueCallEvent(CallEvent{tag.line, tag.id, state, reason, {}, {}});
}

void OnIncoming(LinphoneCall* call) {
  linphone_call_enable_camera(call, FALSE);
  const CallId id = NewCallId();
  if (ClaimIncomingLine(call, id)) {
    CallerIdentity caller = Caller(call);
    QueueCallEvent(CallEvent{kIncomingLine, id, CallState::kIncoming, CallEndReason::kNone, std::move(caller.number),
                             std::move(caller.name)});
    return;
  }
  // Line 6 is taken: this call gets no line and is declined as busy.
  TagCall(call, kStrayLine, id);
  strayCalls.push_back(linphone_call_ref(call));
}

}  // namespace

void OnCallStateChanged(LinphoneCore*, LinphoneCall* call, LinphoneCallState state, const char*) {
  if (state == LinphoneCallStateIncomingReceived) {
    OnIncoming(call);
    return;
  }
  // A call without a tag is an outgoing call still inside its invite:
  // InviteOnLine reports its start itself once the call has its line.
  CallTag tag;
  if (!FindCallTag(call, &tag)) {
    // Or it is a call this phone never placed: the engine starts one by
    // itself when the far end asks for a transfer (REFER). Such a call would
    // ring anyone the far end names, on the subscriber's account and out of
    // sight: it is ended right after this iteration, before it rings.
    if (state == LinphoneCallStateOutgoingInit && !invitingOnLine) {
      TagCall(call, kStrayLine, NewCallId());
      strayCalls.push_back(linphone_call_ref(call));
    }
    return;
  }
  if (state == LinphoneCallStateReleased) {
    ForgetLineCall(tag.line, call);
    UntagCall(call);
    return;
  }
  if (tag.line == kStrayLine) return;
  switch (state) {
    case LinphoneCallStateOutgoingProgress:
      Queue(tag, CallState::kProgress);
      break;
    case LinphoneCallStateOutgoingRinging:
      Queue(tag, CallState::kRinging);
      break;
    case LinphoneCallStateConnected:
      MarkConnected(call);
      Queue(tag, CallState::kAnswered);
      break;
    case LinphoneCallStateError:
    case LinphoneCallStateEnd: {
      // The call is over: its handle must not outlive it on the line, and
      // only its first final state is reported.
      ForgetLineCall(tag.line, call);
      if (!MarkFinished(call)) break;
      const CallEndReason reason = EndReason(linphone_call_get_reason(call));
      Queue(tag, state == LinphoneCallStateError ? CallState::kFailed : EndState(tag, reason), reason);
      break;
    }
    default:
      break;
  }
}

void DeclineStrayCalls() {
  std::vector<LinphoneCall*> calls;
  calls.swap(strayCalls);
  for (LinphoneCall* call : calls) {
    LinphoneCallState s = linphone_call_get_state(call);
    if (s == LinphoneCallStateIncomingReceived || s == LinphoneCallStateIncomingEarlyMedia) {
      linphone_call_decline(call, LinphoneReasonBusy);
    } else if (s != LinphoneCallStateEnd && s != LinphoneCallStateError && s != LinphoneCallStateReleased) {
      linphone_call_terminate(call);
    }
    linphone_call_unref(call);
  }
}

void DropStrayCalls() {
  for (LinphoneCall* call : strayCalls) linphone_call_unref(call);
  strayCalls.clear();
}

}  // namespace qv
