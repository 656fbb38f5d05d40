#include "sip/media.h"

#include "engine_state.h"
#include "line_table.h"
#include "sip/sip.h"

#include <array>
#include <chrono>
#include <string>

namespace qv {

namespace {

// Long enough to be heard as a key tone, short enough not to mask the
// far end's answer to the key.
constexpr int kKeyToneMs = 120;

// Keys typed while the engine still sends earlier ones, per line, with the
// call they belong to. The engine takes one sequence at a time and, for
// RFC 4733, silently drops a key that comes while one is still on the
// wire. With sipLock held.
struct PendingKeys {
  LinphoneCall* call = nullptr;
  std::string keys;
  std::chrono::steady_clock::time_point lastSent{};
};
std::array<PendingKeys, kCallLines> pending;

// One key at a time, this far apart: the engine reports a key done while
// its telephone event may still be on the wire, and a key started then is
// lost.
constexpr std::chrono::milliseconds kKeyGap{300};

bool DtmfKey(char16_t key) { return (key >= u'0' && key <= u'9') || key == u'*' || key == u'#'; }

// With sipLock held.
bool Talking(LinphoneCall* call) {
  return call != nullptr && linphone_call_get_state(call) == LinphoneCallStateStreamsRunning;
}

}  // namespace

void SetDtmfMode(DtmfMode mode) {
  std::lock_guard lock(sipLock);
  if (!sipCore) return;
  const bool info = mode == DtmfMode::kSipInfo;
  // One way only: a key must never reach the far end twice.
  linphone_core_set_use_info_for_dtmf(sipCore, info ? TRUE : FALSE);
  linphone_core_set_use_rfc2833_for_dtmf(sipCore, info ? FALSE : TRUE);
}

DtmfMode GetDtmfMode() {
  std::lock_guard lock(sipLock);
  if (sipCore && linphone_core_get_use_info_for_dtmf(sipCore) && !linphone_core_get_use_rfc2833_for_dtmf(sipCore))
    return DtmfMode::kSipInfo;
  return DtmfMode::kRfc4733;
}

const char16_t* DtmfModeName(DtmfMode mode) { return mode == DtmfMode::kSipInfo ? u"info" : u"rfc4733"; }

DtmfMode DtmfModeFromName(std::u16string_view name) {
  return name == u"info" ? DtmfMode::kSipInfo : DtmfMode::kRfc4733;
}

bool LineTalking(int line) {
  std::lock_guard lock(sipLock);
  return sipCore && Talking(LineCall(line));
}

bool SendDtmfOnLine(int line, char16_t key) {
  if (!DtmfKey(key)) return false;
  std::lock_guard lock(sipLock);
  if (!sipCore) return false;
  LinphoneCall* call = LineCall(line);
  if (!Talking(call)) return false;
  PendingKeys& waiting = pending[static_cast<size_t>(line)];
  if (waiting.call != call) waiting = {call, {}};
  waiting.keys.push_back(static_cast<char>(key));
  SendPendingKeys();
  // The engine plays the tone into the call's own playback, so the
  // subscriber hears it on the device the call uses, at once.
  linphone_core_play_dtmf(sipCore, static_cast<char>(key), kKeyToneMs);
  return true;
}

void SendPendingKeys() {
  for (size_t line = 0; line < pending.size(); ++line) {
    PendingKeys& waiting = pending[line];
    if (waiting.keys.empty()) continue;
    // Keys of a call that ended, or went on hold, are not sent later.
    if (LineCall(static_cast<int>(line)) != waiting.call || !Talking(waiting.call)) {
      waiting = {};
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - waiting.lastSent < kKeyGap) continue;
    if (linphone_call_send_dtmf(waiting.call, waiting.keys.front()) == 0) {
      waiting.keys.erase(0, 1);
      waiting.lastSent = now;
    }
  }
}

void DropPendingKeys() { pending.fill({}); }

}  // namespace qv
