// Hears sound devices come and go without asking the sound systems over and
// over: the PulseAudio server's sink, source and card events, and ALSA's
// device nodes in /dev/snd (inotify). Both are served by one libpulse
// event-loop thread that sleeps until something happens.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

struct pa_context;
struct pa_io_event;
struct pa_mainloop_api;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace qv {

enum class SoundEvent {
  kDevices,     // a device appeared or went away
  kServerUp,    // the PulseAudio server is listened to (again)
  kServerDown,  // the PulseAudio server went away
};

class SoundDeviceEvents {
 public:
  // `heard` is called on the event-loop thread; it must return quickly and
  // must not call back into this object.
  explicit SoundDeviceEvents(std::function<void(SoundEvent)> heard);
  ~SoundDeviceEvents();
  SoundDeviceEvents(const SoundDeviceEvents&) = delete;
  SoundDeviceEvents& operator=(const SoundDeviceEvents&) = delete;

  // Starts listening. A PulseAudio server that is not there (or goes away)
  // is tried again, less and less often, up to every kRetryAtMost.
  void Start();
  // Ends the thread; `heard` is not called after it returns.
  void Stop();

  // True while some change is sure to be heard: the server's events are
  // subscribed, or /dev/snd (or /dev, for its appearance) is watched.
  bool Listening() const { return serverSubscribed_ || alsaWatched_; }

  static constexpr std::chrono::seconds kRetryAtMost{30};

 private:
  // libpulse's callbacks, in the source file.
  friend struct SoundEventCallbacks;

  // All on the event-loop thread (or before it starts / after it ends).
  void Connect();
  void DropContext();
  void RetryLater();
  void WatchSoundNodes();
  void Heard(SoundEvent event);

  std::function<void(SoundEvent)> heard_;
  // Guards what follows between the loop thread's callbacks and Start and
  // Stop. The loop's own lock would do, but the thread checker cannot see
  // inside libpulse; recursive, as libpulse calls back from inside calls
  // the callbacks make.
  std::recursive_mutex mutex_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_mainloop_api* api_ = nullptr;
  pa_context* context_ = nullptr;
  pa_time_event* retry_ = nullptr;
  std::chrono::milliseconds retryAfter_;
  std::chrono::steady_clock::time_point upSince_{};
  bool up_ = false;
  int inotify_ = -1;
  int devWatch_ = -1;  // /dev, for /dev/snd being made
  int sndWatch_ = -1;  // /dev/snd
  pa_io_event* nodes_ = nullptr;
  std::atomic<bool> serverSubscribed_{false};
  std::atomic<bool> alsaWatched_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace qv
