// In-call media of the SIP adapter: key presses sent on a call (DTMF), the
// microphone mute of a call, speaker and microphone volume, and the sound
// devices the engine uses for capture, playback and ringing, with a level
// meter and a test tone for the settings window. No liblinphone types here.
//
// Threads: called from the user-interface thread, like the operations of
// sip/sip.h; every function takes the engine lock itself. All of them do
// nothing (and report false or empty) while the engine is not running.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qv {

// ---- Key presses on a call ---------------------------------------------------

// How key presses travel: RFC 4733 telephone events in the media stream
// (what nearly every server and gateway understands), or SIP INFO requests
// for servers that want them.
enum class DtmfMode { kRfc4733, kSipInfo };

void SetDtmfMode(DtmfMode mode);
DtmfMode GetDtmfMode();

// The setting's text in the settings file ("rfc4733", "info") and back; an
// unknown text reads as RFC 4733.
const char16_t* DtmfModeName(DtmfMode mode);
DtmfMode DtmfModeFromName(std::u16string_view name);

// True when the line's call is talking: connected, its media running, and
// neither held by us nor by the far end. Ringing, held and ended lines are
// not talking.
bool LineTalking(int line);

// Sends one key ('0'..'9', '*', '#') on the line's call when it is talking
// and plays the key's tone to the subscriber. Keys pressed faster than the
// engine sends them (one at a time, with a pause between) wait their turn,
// in order; keys still waiting when the call stops talking are dropped.
// Any other key or a line that is not talking sends and plays nothing.
// True when the key was taken.
bool SendDtmfOnLine(int line, char16_t key);

// ---- Microphone mute ----------------------------------------------------------

// Mutes or unmutes the microphone of the line's call. The state belongs to
// the call: it stays while the call is held and resumed, and another line's
// call is not affected. False when the line has no call.
bool SetLineMuted(int line, bool muted);
// True when the line's call has its microphone muted.
bool LineMuted(int line);

// ---- Volume ----------------------------------------------------------------

// Volumes are 0..100 (values outside are clamped); 50 is the engine's usual
// level (speaker +5 dB, microphone 0 dB), 0 is silence, 100 is about 6 dB
// above the usual level. Applied at once, also to the call in progress.
inline constexpr int kDefaultVolume = 50;
void SetSpeakerVolume(int volume);
void SetMicrophoneVolume(int volume);
// The gain in dB that a volume stands for (the speaker's includes the
// engine's usual +5 dB).
float SpeakerGainDb(int volume);
float MicrophoneGainDb(int volume);

// ---- Sound devices -------------------------------------------------------------

// One sound device as the engine reports it. `id` is the engine's name for
// it ("PulseAudio Unknown: Headset", "ALSA Unknown: default"), which is
// what the settings file keeps; `name` is the device's own name.
struct SoundDevice {
  std::string id;
  std::string name;
  std::string driver;  // "PulseAudio", "ALSA", ...
  bool capture = false;
  bool playback = false;
};

enum class SoundRole { kCapture, kPlayback, kRinger };

// The engine's devices, in its order.
std::vector<SoundDevice> SoundDevices();
// Asks the engine to look for devices again (plugged in or gone). Skipped
// while a call is up, whose streams hold the devices; true when the list
// changed. It blocks for as long as the sound systems take to answer
// (tens to hundreds of ms): windows use the watch below instead.
bool ReloadSoundDevices();

// A thread of the adapter that looks for devices when the PulseAudio server
// or ALSA's device nodes (/dev/snd) tell of a device coming or going (a
// burst of such events gives one look), and at once after
// LookForSoundDevicesNow. Only when neither can be listened to does it look
// every `every` instead. Never during a call or while the test tone plays:
// a change heard then is looked at when they end. Starting it again only
// changes the interval; the engine's shutdown stops it.
void StartSoundDeviceWatch(std::chrono::milliseconds every);
void StopSoundDeviceWatch();
void LookForSoundDevicesNow();
// True while the watch hears the PulseAudio server's device events and has
// looked at the devices since it began to hear them (false without a
// server: the watch then has only ALSA's device nodes).
bool SoundServerWatched();
// Counts the changes of the device list the watch (or a reload) has seen.
unsigned SoundDevicesGeneration();
// True while any call is up (ringing, talking or held).
bool AnyCallUp();

// The id of the device the engine uses for a role ("" when none).
std::string SoundDeviceInUse(SoundRole role);
// Makes the engine use device `id` for a role from now on; "" means the
// engine's default device. False, and nothing changes, when the engine has
// no device with that id able to do the role.
bool UseSoundDevice(SoundRole role, const std::string& id);
// True when the engine lists a device with that id able to do the role.
bool SoundDeviceAvailable(SoundRole role, const std::string& id);

// The level meter of the capture device in use: start, read (0..100, about
// -60 dB to 0 dB of full scale) and stop. Outside a call it records from
// the device into a scratch file of the engine's folder (kept short,
// removed at the stop); during a call it reads the call's own microphone
// level.
bool StartMicrophoneMeter();
int MicrophoneLevel();
void StopMicrophoneMeter();

// Plays `wavPath` once on the playback device in use (the test tone of the
// settings window); a new tone or StopTestTone cuts the last one off.
bool PlayTestTone(const std::string& wavPath);
void StopTestTone();
// True while a test tone plays.
bool TestTonePlaying();

}  // namespace qv
