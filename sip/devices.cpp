#include "sip/media.h"

#include "config_paths.h"
#include "engine_state.h"
#include "sound_events.h"

#include <linphone/player.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace qv {

namespace {

// The meter's scale: this many dB below full scale reads 0.
constexpr float kMeterFloorDb = 60.0f;
// The meter's scratch recording is started afresh after this long (about
// 2 MB of sound).
constexpr int kMeterFileMs = 60000;

// Both with sipLock held.
LinphoneRecorder* meter = nullptr;
std::string meterFile;
LinphonePlayer* tone = nullptr;

std::atomic<unsigned> generation{0};

// The device watch.
std::mutex watchMutex;
std::condition_variable watchWake;
// Never destroyed: a thread object must not be destroyed while it runs,
// and the watch ends with the engine, not with the process.
std::thread& watchThread = *new std::thread();
// How often the devices are looked at when no change can be heard.
std::chrono::milliseconds watchEvery{30000};
bool watchStop = false;
bool watchNow = false;
// A change was heard and not looked at yet: since when, and lately.
bool watchHeard = false;
std::chrono::steady_clock::time_point heardFirst;
std::chrono::steady_clock::time_point heardLast;
// Whether the sound server is listened to; how often it came up, and the
// count the last look came after.
bool serverUp = false;
unsigned serverUps = 0;
unsigned serverUpsLooked = 0;
// The sound server went or came since the engine last reloaded its devices.
// The engine's cards of a server that went are dead (playing a ring on one
// ends the process), so the iteration reloads them the moment no call holds
// them, without waiting for the watch's next look.
std::atomic<bool> reloadPending{false};

// A burst of events (a headset brings a card, sinks, sources and device
// nodes in a row) is looked at once, when it has been quiet this long...
constexpr std::chrono::milliseconds kSettle{300};
// ...or this long after it began, whichever comes first.
constexpr std::chrono::milliseconds kSettleAtMost{2000};
// A change heard during a call or the test tone is looked at when it ends;
// this is how often the watch checks.
constexpr std::chrono::milliseconds kBusyRetry{1000};

bool Fits(const SoundDevice& device, SoundRole role) {
  return role == SoundRole::kCapture ? device.capture : device.playback;
}

// With sipLock held.
std::vector<SoundDevice> ListDevices() {
  std::vector<SoundDevice> devices;
  if (!sipCore) return devices;
  bctbx_list_t* list = linphone_core_get_extended_audio_devices(sipCore);
  for (bctbx_list_t* it = list; it; it = it->next) {
    auto* device = static_cast<LinphoneAudioDevice*>(it->data);
    SoundDevice d;
    const char* id = linphone_audio_device_get_id(device);
    const char* name = linphone_audio_device_get_device_name(device);
    const char* driver = linphone_audio_device_get_driver_name(device);
    d.id = id ? id : "";
    d.name = name ? name : d.id;
    d.driver = driver ? driver : "";
    d.capture = linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityRecord);
    d.playback = linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityPlay);
    if (!d.id.empty()) devices.push_back(std::move(d));
  }
  bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
  return devices;
}

// With sipLock held.
std::string InUse(SoundRole role) {
  if (!sipCore) return {};
  const char* id = nullptr;
  switch (role) {
    case SoundRole::kCapture: id = linphone_core_get_capture_device(sipCore); break;
    case SoundRole::kPlayback: id = linphone_core_get_playback_device(sipCore); break;
    case SoundRole::kRinger: id = linphone_core_get_ringer_device(sipCore); break;
  }
  return id ? id : "";
}

// With sipLock held. The level of the capture device in use, in dB of full
// scale.
float MeterDb() {
  if (LinphoneCall* call = linphone_core_get_current_call(sipCore)) {
    if (linphone_call_get_state(call) == LinphoneCallStateStreamsRunning) return linphone_call_get_record_volume(call);
  }
  if (!meter) return -kMeterFloorDb;
  const float linear = linphone_recorder_get_capture_volume(meter);
  return linear > 0.0f ? 20.0f * std::log10(linear) : -kMeterFloorDb;
}

void CloseMeter() {
  if (!meter) return;
  linphone_recorder_close(meter);
  linphone_recorder_unref(meter);
  meter = nullptr;
  if (!meterFile.empty()) std::remove(meterFile.c_str());
  meterFile.clear();
}

void CloseTone() {
  if (!tone) return;
  linphone_player_close(tone);
  linphone_player_unref(tone);
  tone = nullptr;
}

}  // namespace

void CloseSoundChecks() {
  CloseMeter();
  CloseTone();
}

std::vector<SoundDevice> SoundDevices() {
  std::lock_guard lock(sipLock);
  return ListDevices();
}

namespace {

bool TonePlaying() {
  if (!tone || linphone_player_get_state(tone) != LinphonePlayerPlaying) return false;
  const int duration = linphone_player_get_duration(tone);
  return duration <= 0 || linphone_player_get_current_position(tone) < duration;
}

bool OpenMeter();

// With sipLock held.
bool Reload() {
  if (!sipCore || linphone_core_get_calls_nb(sipCore) > 0) return false;
  auto ids = [](const std::vector<SoundDevice>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d.id + (d.capture ? "+c" : "") + (d.playback ? "+p" : ""));
    return out;
  };
  const auto before = ids(ListDevices());
  // The meter and the tone hold devices of the old list; a running meter
  // starts again on the new one.
  const bool metering = meter != nullptr;
  CloseMeter();
  CloseTone();
  linphone_core_reload_sound_devices(sipCore);
  if (metering) OpenMeter();
  const bool changed = ids(ListDevices()) != before;
  if (changed) ++generation;
  return changed;
}

// With sipLock held. A call's streams and the test tone hold devices the
// reload would pull away.
bool MayReload() { return sipCore && linphone_core_get_calls_nb(sipCore) == 0 && !TonePlaying(); }

void Hear(SoundEvent event) {
  {
    std::lock_guard lock(watchMutex);
    if (event == SoundEvent::kServerUp) {
      serverUp = true;
      ++serverUps;
      reloadPending = true;
    } else if (event == SoundEvent::kServerDown) {
      serverUp = false;
      reloadPending = true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!watchHeard) heardFirst = now;
    heardLast = now;
    watchHeard = true;
  }
  watchWake.notify_all();
}

void WatchLoop() {
  using Clock = std::chrono::steady_clock;
  // Its own libpulse thread calls Hear, which takes watchMutex: it is
  // started and stopped without watchMutex held.
  SoundDeviceEvents events(Hear);
  events.Start();
  std::unique_lock lock(watchMutex);
  Clock::time_point lastLook = Clock::now();
  Clock::time_point busyUntil{};
  while (!watchStop) {
    const Clock::time_point now = Clock::now();
    Clock::time_point due = Clock::time_point::max();
    if (watchNow) {
      due = now;
    } else {
      if (watchHeard) due = std::max(std::min(heardLast + kSettle, heardFirst + kSettleAtMost), busyUntil);
      // Nothing would tell of a change: look now and then.
      if (!events.Listening()) due = std::min(due, lastLook + watchEvery);
    }
    if (due > now) {
      if (due == Clock::time_point::max()) {
        watchWake.wait(lock);
      } else {
        watchWake.wait_until(lock, due);
      }
      continue;
    }
    const bool asked = watchNow || watchHeard;
    const unsigned ups = serverUps;
    watchNow = false;
    watchHeard = false;
    lock.unlock();
    bool looked = false;
    {
      std::lock_guard engine(sipLock);
      if (MayReload()) {
        Reload();
        looked = true;
      }
    }
    lock.lock();
    lastLook = Clock::now();
    if (looked) {
      serverUpsLooked = ups;
      busyUntil = {};
    } else if (asked && !watchHeard) {
      // Kept for when the call or the tone ends.
      watchHeard = true;
      heardFirst = heardLast = lastLook;
      busyUntil = lastLook + kBusyRetry;
    } else if (asked) {
      busyUntil = lastLook + kBusyRetry;
    }
  }
  serverUp = false;
  lock.unlock();
  events.Stop();
}

}  // namespace

void ReloadSoundDevicesIfPending() {
  if (!reloadPending.load() || !MayReload()) return;
  reloadPending = false;
  Reload();
  std::lock_guard lock(watchMutex);
  if (serverUp) serverUpsLooked = serverUps;
}

bool ReloadSoundDevices() {
  std::lock_guard lock(sipLock);
  return Reload();
}

void StartSoundDeviceWatch(std::chrono::milliseconds every) {
  {
    std::lock_guard engine(sipLock);
    if (!sipCore) return;
  }
  std::lock_guard lock(watchMutex);
  watchEvery = std::max(every, std::chrono::milliseconds(100));
  if (watchThread.joinable()) {
    watchWake.notify_all();
    return;
  }
  watchStop = false;
  watchNow = false;
  watchHeard = false;
  serverUp = false;
  watchThread = std::thread(WatchLoop);
}

void StopSoundDeviceWatch() {
  {
    std::lock_guard lock(watchMutex);
    if (!watchThread.joinable()) return;
    watchStop = true;
  }
  watchWake.notify_all();
  watchThread.join();
}

void LookForSoundDevicesNow() {
  {
    std::lock_guard lock(watchMutex);
    watchNow = true;
  }
  watchWake.notify_all();
}

unsigned SoundDevicesGeneration() { return generation.load(); }

bool SoundServerWatched() {
  std::lock_guard lock(watchMutex);
  return serverUp && serverUpsLooked == serverUps && !watchHeard;
}

std::string SoundDeviceInUse(SoundRole role) {
  std::lock_guard lock(sipLock);
  return InUse(role);
}

bool SoundDeviceAvailable(SoundRole role, const std::string& id) {
  std::lock_guard lock(sipLock);
  const auto devices = ListDevices();
  return std::any_of(devices.begin(), devices.end(),
                     [&](const SoundDevice& d) { return d.id == id && Fits(d, role); });
}

bool UseSoundDevice(SoundRole role, const std::string& id) {
  std::lock_guard lock(sipLock);
  if (!sipCore) return false;
  const auto devices = ListDevices();
  // The engine takes any name without complaint and then has no sound:
  // only names it lists are handed over. Its default is the first device
  // able to do the role.
  auto found = std::find_if(devices.begin(), devices.end(), [&](const SoundDevice& d) {
    return (id.empty() || d.id == id) && Fits(d, role);
  });
  if (found == devices.end()) return false;
  const char* chosen = found->id.c_str();
  switch (role) {
    case SoundRole::kCapture:
      if (meter) CloseMeter();
      return linphone_core_set_capture_device(sipCore, chosen) == 0;
    case SoundRole::kPlayback:
      if (tone) CloseTone();
      return linphone_core_set_playback_device(sipCore, chosen) == 0;
    case SoundRole::kRinger:
      return linphone_core_set_ringer_device(sipCore, chosen) == 0;
  }
  return false;
}

namespace {

// With sipLock held.
bool OpenMeter() {
  if (!sipCore) return false;
  CloseMeter();
  const std::string capture = InUse(SoundRole::kCapture);
  // Only the level is wanted; the recording is a scratch file, started
  // afresh every minute and removed at the stop.
  const std::string folder = EngineFolder();
  meterFile = (folder.empty() ? std::string(".") : folder) + "/meter.wav";
  LinphoneRecorderParams* params = linphone_core_create_recorder_params(sipCore);
  linphone_recorder_params_set_file_format(params, LinphoneRecorderFileFormatWav);
  LinphoneAudioDevice* device = nullptr;
  bctbx_list_t* list = linphone_core_get_extended_audio_devices(sipCore);
  for (bctbx_list_t* it = list; it; it = it->next) {
    auto* d = static_cast<LinphoneAudioDevice*>(it->data);
    const char* id = linphone_audio_device_get_id(d);
    if (id && capture == id) device = d;
  }
  if (device) linphone_recorder_params_set_audio_device(params, device);
  meter = linphone_core_create_recorder(sipCore, params);
  bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
  linphone_recorder_params_unref(params);
  if (!meter) return false;
  if (linphone_recorder_open(meter, meterFile.c_str()) != 0 || linphone_recorder_start(meter) != 0) {
    CloseMeter();
    return false;
  }
  return true;
}

}  // namespace

bool StartMicrophoneMeter() {
  std::lock_guard lock(sipLock);
  return OpenMeter();
}

int MicrophoneLevel() {
  static std::atomic<int> lastLevel{0};
  // Read many times a second by a window: while the device watch has the
  // engine, the last level stands rather than the window waiting.
  std::unique_lock lock(sipLock, std::try_to_lock);
  if (!lock.owns_lock()) return lastLevel.load();
  if (!sipCore || (!meter && !linphone_core_get_current_call(sipCore))) return lastLevel = 0;
  if (meter && linphone_recorder_get_duration(meter) > kMeterFileMs) OpenMeter();
  const float db = std::clamp(MeterDb(), -kMeterFloorDb, 0.0f);
  return lastLevel = static_cast<int>(std::lround((db + kMeterFloorDb) * 100.0f / kMeterFloorDb));
}

void StopMicrophoneMeter() {
  std::lock_guard lock(sipLock);
  CloseMeter();
}

bool PlayTestTone(const std::string& wavPath) {
  std::lock_guard lock(sipLock);
  if (!sipCore) return false;
  CloseTone();
  const std::string playback = InUse(SoundRole::kPlayback);
  tone = linphone_core_create_local_player(sipCore, playback.empty() ? nullptr : playback.c_str(), nullptr, nullptr);
  if (!tone) return false;
  if (linphone_player_open(tone, wavPath.c_str()) != 0 || linphone_player_start(tone) != 0) {
    CloseTone();
    return false;
  }
  return true;
}

void StopTestTone() {
  std::lock_guard lock(sipLock);
  CloseTone();
}

bool TestTonePlaying() {
  std::lock_guard lock(sipLock);
  return sipCore && TonePlaying();
}

}  // namespace qv
