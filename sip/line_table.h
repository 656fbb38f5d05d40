// The per-line call handles, the tag of each engine call (its line and
// id), and the ordered queue of call events, under a lock of their own
// (never sipLock: the bridge writes them while the engine holds it).
#pragma once

#include <linphone/core.h>

#include "sip/sip.h"

namespace qv {

// The line of a call that got none (a second incoming call while line 6 is
// taken); it is declined and its events reach nobody.
inline constexpr int kStrayLine = kCallLines;

struct CallTag {
  int line = -1;
  CallId id = 0;
  bool connected = false;  // reached Connected at least once
  bool finished = false;   // its final event is queued
};

// Gives an engine call its line and id (kept until the engine releases it).
void TagCall(LinphoneCall* call, int line, CallId id);
// The call's tag; false for a call that has none.
bool FindCallTag(LinphoneCall* call, CallTag* tag);
// Notes that the call was connected.
void MarkConnected(LinphoneCall* call);
// Notes that the call's final event is queued; false when it already was.
bool MarkFinished(LinphoneCall* call);
// The engine released the call: its tag goes.
void UntagCall(LinphoneCall* call);

// The line's engine call, or null.
LinphoneCall* LineCall(int line);
// Puts a call (or none, for an attempt the engine refused) with its id on
// the line; the line's state starts again.
void SetLineCall(int line, LinphoneCall* call, CallId id);
// Gives line 6 to an incoming call when the line has no call; true when
// it did.
bool ClaimIncomingLine(LinphoneCall* call, CallId id);
// Clears the line's call entry when it holds `call`; true when it did.
bool ForgetLineCall(int line, LinphoneCall* call);
// Empties every line, tag and the event queue (engine start and shutdown).
void ResetLines();

}  // namespace qv
