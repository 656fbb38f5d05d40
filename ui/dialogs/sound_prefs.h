// The sound settings as the settings file keeps them, and applying them to
// the SIP engine: devices for capture, playback and ringing, speaker and
// microphone volume, and how key presses are sent.
//
// Keys in "config.conf": "captureDevice", "playbackDevice", "ringerDevice"
// (the engine's device names, with ',', '=', '%' and non-ASCII bytes
// written as %XX so that the one-line file stays readable), "speakerVolume"
// and "micVolume" (0..100), "dtmfMode" ("rfc4733" or "info"). A missing or
// unreadable value means the default.
//
// User-interface thread only.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sip/media.h"

namespace qv {

struct SoundPrefs {
  // Indexed by SoundRole; "" is the engine's default device.
  std::array<std::string, 3> devices;
  int speakerVolume = kDefaultVolume;
  int micVolume = kDefaultVolume;
  DtmfMode dtmfMode = DtmfMode::kRfc4733;
};

// The settings file's key of a role's device.
std::u16string_view SoundDeviceKey(SoundRole role);

// Device names in the settings file and back; an undecodable text decodes
// to "" (the default device).
std::u16string EncodeDeviceName(std::string_view id);
std::string DecodeDeviceName(std::u16string_view text);

SoundPrefs ReadSoundPrefs();
void SaveSoundDevice(SoundRole role, const std::string& id);
void SaveVolumes(int speaker, int mic);
void SaveDtmfMode(DtmfMode mode);

// Hands the settings to the engine. A chosen device that the engine does
// not list is not used: the role gets the default device. Returns the
// roles that fell back so.
std::vector<SoundRole> ApplySoundPrefs(const SoundPrefs& settings);

// What the subscriber is told when a chosen device is not there.
std::u16string DeviceGoneNotice(const std::string& id);

// Watches the chosen devices while the phone runs: a chosen device that
// disappears gives way to the default (once, with a notice); when it comes
// back it is used again.
class SoundDeviceWatch {
 public:
  // Applies the chosen devices to the engine's list as it is now (not
  // during a call); returns the notices for devices that went away since
  // the last look.
  std::vector<std::u16string> Check();
  // Forgets what was noticed (after the settings changed).
  void Reset() { missing_ = {}; }

 private:
  std::array<bool, 3> missing_{};
};

}  // namespace qv
