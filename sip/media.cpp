#include "sip/media.h"

#include "engine_state.h"
#include "line_table.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The engine's usual playback gain, which the middle of the speaker scale
// stands for.
constexpr float kUsualPlaybackGainDb = 5.0f;
// What volume 0 stands for: far below anything audible.
constexpr float kSilenceDb = -100.0f;

// Volume as amplitude relative to the middle of the scale.
float RelativeGainDb(int volume) {
  volume = std::clamp(volume, 0, 100);
  if (volume == 0) return kSilenceDb;
  return 20.0f * std::log10(static_cast<float>(volume) / static_cast<float>(kDefaultVolume));
}

}  // namespace

float SpeakerGainDb(int volume) {
  const float relative = RelativeGainDb(volume);
  return relative <= kSilenceDb ? kSilenceDb : kUsualPlaybackGainDb + relative;
}

float MicrophoneGainDb(int volume) { return RelativeGainDb(volume); }

void SetSpeakerVolume(int volume) {
  std::lock_guard lock(sipLock);
  if (sipCore) linphone_core_set_playback_gain_db(sipCore, SpeakerGainDb(volume));
}

void SetMicrophoneVolume(int volume) {
  std::lock_guard lock(sipLock);
  if (sipCore) linphone_core_set_mic_gain_db(sipCore, MicrophoneGainDb(volume));
}

bool SetLineMuted(int line, bool muted) {
  std::lock_guard lock(sipLock);
  if (!sipCore) return false;
  LinphoneCall* call = LineCall(line);
  if (!call) return false;
  linphone_call_set_microphone_muted(call, muted ? TRUE : FALSE);
  return true;
}

bool LineMuted(int line) {
  std::lock_guard lock(sipLock);
  if (!sipCore) return false;
  LinphoneCall* call = LineCall(line);
  return call && linphone_call_get_microphone_muted(call);
}

bool AnyCallUp() {
  std::lock_guard lock(sipLock);
  return sipCore && linphone_core_get_calls_nb(sipCore) > 0;
}

}  // namespace qv
