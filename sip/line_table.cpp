/*
 * Keeps, for each of the kCallLines lines, the engine call it holds, that call's id and its latest
 * reported state, and tags each known call with its line, its id and whether it connected or
 * finished. Callers tag or claim a call, mark it as its states arrive, forget it from its line
 * when it ends and untag it on release. Events are queued under lineLock, then taken in one swap,
 * and a registered notice is run after each queue. lineLock guards the table state; noticeLock
 * guards only the notice.
 */
#include "line_table.h"

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace qv {

namespace {

std::mutex lineLock;
std::array<LinphoneCall*, kCallLines> lineCalls{};
std::array<CallId, kCallLines> lineCallIds{};
std::array<CallState, kCallLines> lineStates{};
// Keyed by the call pointer: a tag outlives the call's place on its line, because ForgetLineCall
// clears only lineCalls.
std::unordered_map<const LinphoneCall*, CallTag> callTags;
std::vector<CallEvent> callEvents;

// Kept apart from lineLock: the notice may post to another thread, whose
// lock must never nest inside the line table's.
std::mutex noticeLock;
std::function<void()> eventNotice;

// Atomic, so ids are drawn without lineLock; the first id drawn is 1, which leaves 0 as the value
// ResetLines and LineCallId use for no call.
std::atomic<CallId> lastCallId{0};

bool ValidLine(int line) { return line >= 0 && line < kCallLines; }

}  // namespace

CallId NewCallId() { return ++lastCallId; }

void TagCall(LinphoneCall* call, int line, CallId id) {
  std::lock_guard lock(lineLock);
  callTags[call] = CallTag{line, id, false, false};
}

bool FindCallTag(LinphoneCall* call, CallTag* tag) {
  std::lock_guard lock(lineLock);
  auto it = callTags.find(call);
  if (it == callTags.end()) return false;
  *tag = it->second;
  return true;
}

void MarkConnected(LinphoneCall* call) {
  std::lock_guard lock(lineLock);
  if (auto it = callTags.find(call); it != callTags.end()) it->second.connected = true;
}

// True only the first time for a tagged call, so a call that reaches both Error and End is
// reported once.
bool MarkFinished(LinphoneCall* call) {
  std::lock_guard lock(lineLock);
  auto it = callTags.find(call);
  if (it == callTags.end() || it->second.finished) return false;
  it->second.finished = true;
  return true;
}

void UntagCall(LinphoneCall* call) {
  std::lock_guard lock(lineLock);
  callTags.erase(call);
}

LinphoneCall* LineCall(int line) {
  if (!ValidLine(line)) return nullptr;
  std::lock_guard lock(lineLock);
  return lineCalls[line];
}

void SetLineCall(int line, LinphoneCall* call, CallId id) {
  if (!ValidLine(line)) return;
  std::lock_guard lock(lineLock);
  lineCalls[line] = call;
  lineCallIds[line] = id;
  lineStates[line] = CallState::kNone;
}

// The check and the claim happen under one lock, so two incoming calls can never both take the
// line.
bool ClaimIncomingLine(LinphoneCall* call, CallId id) {
  std::lock_guard lock(lineLock);
  if (lineCalls[kIncomingLine] != nullptr) return false;
  lineCalls[kIncomingLine] = call;
  lineCallIds[kIncomingLine] = id;
  lineStates[kIncomingLine] = CallState::kNone;
  callTags[call] = CallTag{kIncomingLine, id, false, false};
  return true;
}

// Clears the line only if it still holds this call, so a late end of an older call cannot drop a
// newer call on the same line.
bool ForgetLineCall(int line, LinphoneCall* call) {
  if (!ValidLine(line)) return false;
  std::lock_guard lock(lineLock);
  if (lineCalls[line] != call) return false;
  lineCalls[line] = nullptr;
  return true;
}

void ResetLines() {
  std::lock_guard lock(lineLock);
  lineCalls.fill(nullptr);
  lineCallIds.fill(0);
  lineStates.fill(CallState::kNone);
  callTags.clear();
  callEvents.clear();
}

void QueueCallEvent(CallEvent event) {
  {
    std::lock_guard lock(lineLock);
    // The line's state follows its latest call only.
    if (ValidLine(event.line) && event.call == lineCallIds[event.line]) lineStates[event.line] = event.state;
    callEvents.push_back(std::move(event));
  }
  // The notice is copied out and run with neither lock held, so it may post elsewhere or call
  // TakeCallEvents without deadlock.
  std::function<void()> notice;
  {
    std::lock_guard lock(noticeLock);
    notice = eventNotice;
  }
  if (notice) notice();
}

std::vector<CallEvent> TakeCallEvents() {
  std::vector<CallEvent> events;
  std::lock_guard lock(lineLock);
  events.swap(callEvents);
  return events;
}

void SetCallEventNotice(std::function<void()> notice) {
  std::lock_guard lock(noticeLock);
  eventNotice = std::move(notice);
}

CallState LineState(int line) {
  if (!ValidLine(line)) return CallState::kNone;
  std::lock_guard lock(lineLock);
  return lineStates[line];
}

CallId LineCallId(int line) {
  if (!ValidLine(line)) return 0;
  std::lock_guard lock(lineLock);
  return lineCallIds[line];
}

bool LineHasCall(int line) { return LineCall(line) != nullptr; }

// Unlike ForgetLineCall, this clears whatever call the line holds and keeps its id and state.
void ClearLineCall(int line) {
  if (!ValidLine(line)) return;
  std::lock_guard lock(lineLock);
  lineCalls[line] = nullptr;
}

}  // namespace qv
