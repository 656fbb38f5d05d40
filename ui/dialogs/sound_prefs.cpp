/*
 * Reads and writes the sound settings kept in the one-line settings file, and hands them to the
 * SIP engine. Device names are stored percent-encoded and decoded on reading, and volumes are
 * checked and clamped to 0..100. ApplySoundPrefs applies a whole SoundPrefs at once, falling back
 * to the default device per role. SoundDeviceWatch::Check is meant to be called again and again:
 * its missing_ flags, one per role, remember which chosen devices were already reported gone, so
 * each disappearance gives one notice until the device returns or Reset clears the flags.
 */
#include "ui/dialogs/sound_prefs.h"

#include <algorithm>
#include <cctype>

#include "storage/config.h"
#include "storage/text.h"
#include "storage/reply_field.h"

namespace qv {

namespace {

// Listed in SoundRole order, so that Index(role) matches the slot each role fills in
// SoundPrefs::devices and SoundDeviceWatch::missing_.
constexpr SoundRole kRoles[] = {SoundRole::kCapture, SoundRole::kPlayback, SoundRole::kRinger};

size_t Index(SoundRole role) { return static_cast<size_t>(role); }

std::u16string ConfigValue(const std::u16string& config, std::u16string_view key) {
  return ReplyField(config, key, u',', u'=');
}

// Anything but one to three plain digits gives kDefaultVolume: "abc", "" and "1234" all do. A
// valid value is clamped, so "150" becomes 100. The length limit also keeps ToInt far from
// overflow.
int VolumeValue(const std::u16string& config, std::u16string_view key) {
  const std::u16string text = ConfigValue(config, key);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) ||
      text.size() > 3)
    return kDefaultVolume;
  return std::clamp(ToInt(text), 0, 100);
}

// Only these bytes are written unescaped, and DecodeDeviceName accepts only these outside an
// escape, so the separators ',' and '=' and '%' itself are always escaped.
bool KeptAsIs(unsigned char c) {
  return std::isalnum(c) || c == ' ' || c == '.' || c == '_' || c == '-' || c == ':' || c == '(' || c == ')';
}

// Returns -1 for a character that is not a hex digit, which DecodeDeviceName treats as undecodable
// text.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::u16string_view SoundDeviceKey(SoundRole role) {
  switch (role) {
    case SoundRole::kCapture: return u"captureDevice";
    case SoundRole::kPlayback: return u"playbackDevice";
    case SoundRole::kRinger: return u"ringerDevice";
  }
  // Reached only for a value outside the three enumerators.
  return u"";
}

// Each byte outside KeptAsIs becomes %XX in upper-case hex. For example ',' (0x2C) gives a high
// nibble of 2 and a low nibble of 12, so "%2C".
std::u16string EncodeDeviceName(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  for (char ch : id) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptAsIs(c)) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(u'%');
      out.push_back(static_cast<char16_t>(kHex[c >> 4]));
      out.push_back(static_cast<char16_t>(kHex[c & 15]));
    }
  }
  return out;
}

std::string DecodeDeviceName(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'%') {
      // A '%' needs two more characters after it; a cut-off escape makes the whole name
      // undecodable.
      if (i + 2 >= text.size()) return {};
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return {};
      const auto byte = static_cast<char>(high * 16 + low);
      // An escaped zero byte is refused rather than stored inside the name.
      if (byte == '\0') return {};
      out.push_back(byte);
      i += 2;
    } else if (c < 0x80 && KeptAsIs(static_cast<unsigned char>(c))) {
      out.push_back(static_cast<char>(c));
    } else {
      return {};
    }
  }
  return out;
}

SoundPrefs ReadSoundPrefs() {
  const std::u16string config = ReadConfig();
  SoundPrefs settings;
  for (SoundRole role : kRoles) settings.devices[Index(role)] = DecodeDeviceName(ConfigValue(config, SoundDeviceKey(role)));
  settings.speakerVolume = VolumeValue(config, u"speakerVolume");
  settings.micVolume = VolumeValue(config, u"micVolume");
  settings.dtmfMode = DtmfModeFromName(ConfigValue(config, u"dtmfMode"));
  return settings;
}

void SaveSoundDevice(SoundRole role, const std::string& id) { SetConfigValue(SoundDeviceKey(role), EncodeDeviceName(id)); }

void SaveVolumes(int speaker, int mic) {
  SetConfigValue(u"speakerVolume", Widen(std::to_string(std::clamp(speaker, 0, 100))));
  SetConfigValue(u"micVolume", Widen(std::to_string(std::clamp(mic, 0, 100))));
}

void SaveDtmfMode(DtmfMode mode) { SetConfigValue(u"dtmfMode", DtmfModeName(mode)); }

// A role with no chosen device is set to the default without being reported. A chosen device that
// UseSoundDevice refuses is reported in the result and then replaced by the default too.
std::vector<SoundRole> ApplySoundPrefs(const SoundPrefs& settings) {
  std::vector<SoundRole> fellBack;
  for (SoundRole role : kRoles) {
    const std::string& id = settings.devices[Index(role)];
    if (id.empty() || !UseSoundDevice(role, id)) {
      if (!id.empty()) fellBack.push_back(role);
      UseSoundDevice(role, "");
    }
  }
  SetSpeakerVolume(settings.speakerVolume);
  SetMicrophoneVolume(settings.micVolume);
  SetDtmfMode(settings.dtmfMode);
  return fellBack;
}

std::u16string DeviceGoneNotice(const std::string& id) {
  std::string name = id;
  // The engine's names start with the driver and a kind ("PulseAudio
  // Unknown: "); the subscriber knows the device by the rest.
  if (size_t colon = name.find(": "); colon != std::string::npos) name = name.substr(colon + 2);
  return u"声音设备“" + FromUtf8(name) + u"”已不可用，已改用默认设备。";
}

std::vector<std::u16string> SoundDeviceWatch::Check() {
  std::vector<std::u16string> notices;
  // During a call nothing is switched and no notice is made; the missing_ flags stay as they were
  // for the next look.
  if (AnyCallUp()) return notices;
  const SoundPrefs settings = ReadSoundPrefs();
  for (SoundRole role : kRoles) {
    const std::string& id = settings.devices[Index(role)];
    // A reference, so the flag set below persists into the next Check.
    bool& missing = missing_[Index(role)];
    if (id.empty()) {
      missing = false;
      continue;
    }
    if (SoundDeviceAvailable(role, id)) {
      // A chosen device that is back, or was never lost, is put in use again only when the engine
      // has something else in use.
      if (SoundDeviceInUse(role) != id) UseSoundDevice(role, id);
      missing = false;
    } else {
      // The default is forced when the gone device is still the one in use, or when whatever is in
      // use is not available either.
      if (SoundDeviceInUse(role) == id || !SoundDeviceAvailable(role, SoundDeviceInUse(role))) UseSoundDevice(role, "");
      const std::u16string notice = DeviceGoneNotice(id);
      // Playback and ringing often share a device: one notice for it.
      if (!missing && std::find(notices.begin(), notices.end(), notice) == notices.end()) notices.push_back(notice);
      missing = true;
    }
  }
  return notices;
}

}  // namespace qv
