#include "sip/sound_events.h"

#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <sys/inotify.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv {

namespace {

constexpr std::chrono::milliseconds kRetryFirst{1000};

}  // namespace

struct SoundEventCallbacks {
  static SoundDeviceEvents& Self(void* self) { return *static_cast<SoundDeviceEvents*>(self); }

  static void ContextState(pa_context* context, void* self) {
    SoundDeviceEvents& events = Self(self);
    std::lock_guard lock(events.mutex_);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY: {
        pa_context_set_subscribe_callback(context, ServerEvent, self);
        // Sinks and sources are the devices the engine lists; a card's
        // events come with a device plugged in before its sinks do.
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                              PA_SUBSCRIPTION_MASK_CARD);
        if (pa_operation* op = pa_context_subscribe(context, mask, Subscribed, self)) {
          pa_operation_unref(op);
        } else {
          pa_context_disconnect(context);  // ends as terminated, and is tried again
        }
        break;
      }
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        if (events.up_) {
          events.up_ = false;
          events.serverSubscribed_ = false;
          events.Heard(SoundEvent::kServerDown);
        }
        events.RetryLater();
        break;
      default:
        break;
    }
  }

  static void Subscribed(pa_context* context, int success, void* self) {
    SoundDeviceEvents& events = Self(self);
    std::lock_guard lock(events.mutex_);
    if (!success) {
      pa_context_disconnect(context);
      return;
    }
    events.up_ = true;
    events.upSince_ = std::chrono::steady_clock::now();
    events.serverSubscribed_ = true;
    events.Heard(SoundEvent::kServerUp);
  }

  static void ServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
    // A sink's "change" comes with every stream started or stopped, every
    // volume turned and every suspend: only devices that come or go count.
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) Self(self).Heard(SoundEvent::kDevices);
  }

  static void Retry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
    SoundDeviceEvents& events = Self(self);
    std::lock_guard lock(events.mutex_);
    api->time_free(event);
    events.retry_ = nullptr;
    events.Connect();
  }

  static void DeviceNodes(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
    SoundDeviceEvents& events = Self(self);
    std::lock_guard lock(events.mutex_);
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          changed = true;  // lost count: look anyway
        } else if (e->wd == events.sndWatch_) {
          changed = true;
          if (e->mask & IN_IGNORED) {
            events.sndWatch_ = -1;
            events.alsaWatched_ = events.devWatch_ >= 0;
          }
        } else if (e->wd == events.devWatch_ && e->len > 0 && std::strcmp(e->name, "snd") == 0) {
          // The first sound card of a machine that had none.
          events.WatchSoundNodes();
          changed = true;
        }
      }
    }
    if (changed) events.Heard(SoundEvent::kDevices);
  }
};

SoundDeviceEvents::SoundDeviceEvents(std::function<void(SoundEvent)> heard)
    : heard_(std::move(heard)), retryAfter_(kRetryFirst) {}

SoundDeviceEvents::~SoundDeviceEvents() { Stop(); }

void SoundDeviceEvents::Start() {
  std::unique_lock lock(mutex_);
  if (loop_) return;
  stopping_ = false;
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return;
  api_ = pa_threaded_mainloop_get_api(loop_);
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ >= 0) {
    devWatch_ = inotify_add_watch(inotify_, "/dev", IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    WatchSoundNodes();
    nodes_ = api_->io_new(api_, inotify_, PA_IO_EVENT_INPUT, SoundEventCallbacks::DeviceNodes, this);
    if (!nodes_) alsaWatched_ = false;
  }
  Connect();
  pa_threaded_mainloop_set_name(loop_, "qv-sound-events");
  if (pa_threaded_mainloop_start(loop_) < 0) {
    lock.unlock();
    Stop();
  }
}

void SoundDeviceEvents::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Not with mutex_ held: a callback may be waiting for it.
  if (loop_) pa_threaded_mainloop_stop(loop_);
  std::lock_guard lock(mutex_);
  if (loop_) {
    // The thread has ended: what it served is undone here.
    DropContext();
    if (retry_) api_->time_free(retry_);
    retry_ = nullptr;
    if (nodes_) api_->io_free(nodes_);
    nodes_ = nullptr;
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    api_ = nullptr;
  }
  if (inotify_ >= 0) close(inotify_);
  inotify_ = devWatch_ = sndWatch_ = -1;
  serverSubscribed_ = false;
  alsaWatched_ = false;
  up_ = false;
}

void SoundDeviceEvents::Connect() {
  DropContext();
  context_ = pa_context_new(api_, "sound device watch");
  if (!context_) {
    RetryLater();
    return;
  }
  pa_context_set_state_callback(context_, SoundEventCallbacks::ContextState, this);
  // Never starts a server of its own: one that is not there is waited for.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) RetryLater();
}

void SoundDeviceEvents::DropContext() {
  if (!context_) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void SoundDeviceEvents::RetryLater() {
  if (retry_ || stopping_ || !api_) return;
  // A server that stayed a while and went is looked for soon again; one
  // that is not there, or fails at once, ever more rarely.
  if (upSince_ != std::chrono::steady_clock::time_point{} &&
      std::chrono::steady_clock::now() - upSince_ >= kRetryAtMost)
    retryAfter_ = kRetryFirst;
  upSince_ = {};
  timeval at{};
  gettimeofday(&at, nullptr);
  pa_timeval_add(&at, static_cast<pa_usec_t>(std::chrono::microseconds(retryAfter_).count()));
  retry_ = api_->time_new(api_, &at, SoundEventCallbacks::Retry, this);
  retryAfter_ = std::min<std::chrono::milliseconds>(retryAfter_ * 2, kRetryAtMost);
}

void SoundDeviceEvents::WatchSoundNodes() {
  if (sndWatch_ < 0) {
    // Nodes made, removed or given to the user (udev sets their access
    // after making them).
    sndWatch_ = inotify_add_watch(inotify_, "/dev/snd",
                                  IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                      IN_ONLYDIR);
  }
  alsaWatched_ = devWatch_ >= 0 || sndWatch_ >= 0;
}

void SoundDeviceEvents::Heard(SoundEvent event) {
  if (!stopping_) heard_(event);
}

}  // namespace qv
