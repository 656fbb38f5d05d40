// The SIP engine adapter: the one liblinphone engine of the process, the
// per-line call status table the windows poll, and the account and call
// operations. No window code and no liblinphone types in this header.
//
// Threads: every operation here is called from the user-interface thread
// (the thread that called StartSipEngine), except the call-event queue and
// the line readers, which any thread may call. The engine is iterated every
// 23 ms on a thread of its own; engine notifications never reach the
// windows directly: they queue typed call events, in order, which the main
// window drains.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// ---- Engine lifecycle -------------------------------------------------------

// Starts the engine: the command pipe guard, the engine with its
// configuration files, the 23 ms iteration and the SIGINT/SIGTERM notice.
//   0  started, or already running
//  -1  another instance serves the command pipe for this user
//  -2  the engine could not be created
//  -3  a process of another user serves this user's command pipe name
//  -4  the command pipe name is served but takes no connection
//  -5  the engine's folder or files are another user's, open to others'
//      writing, or cannot be made (EngineFolderRefusal in
//      sip/config_paths.h says which and why)
int StartSipEngine();

// Ends the engine (call history of the engine, command pipe, iteration,
// engine). Waits for a running iteration to finish. A second call does
// nothing. Call it on the thread that called StartSipEngine, never from a
// signal handler. The argument (a signal number) is ignored.
void ShutdownSipEngine(int signal = 0);

// True between a successful StartSipEngine and ShutdownSipEngine.
bool SipEngineRunning();

// SIGINT and SIGTERM only note the signal. The user-interface loop polls
// PendingShutdownSignal() (the signal number, 0 when none) or watches
// ShutdownSignalFd() (readable once a signal has arrived; -1 before start)
// and then shuts the engine down itself and ends the process.
int PendingShutdownSignal();
int ShutdownSignalFd();

// Files in place of the sound card: the engine sends `wavPath` (16-bit mono
// WAV, looped) as the call's audio and plays nothing. An empty path returns
// to the sound card. The environment variable QV_SIP_USE_FILES=/path.wav
// turns this on at start-up (tests run without a sound card).
void UseSoundFiles(const std::string& wavPath);

// ---- Engine configuration files ---------------------------------------------

struct ConfigFile {
  std::string path;      // the engine's configuration file
  bool present = false;  // an earlier run left a configuration there
};

// "<config>/Linphone/veltophonerc" where <config> is XDG_CONFIG_HOME, else
// ~/.config (the folders are made 0700; present when the file is larger
// than 250 bytes); never a file of the current directory. An empty path
// when that folder is refused (see sip/config_paths.h).
ConfigFile ConfigFilePath();

// "<config>/Linphone/veltophonerc.factory" when that file is not empty,
// otherwise "" (no factory file).
std::string FactoryFilePath();

// ---- Call lines and their events --------------------------------------------

// Lines 0..5 carry outgoing calls, line 6 the incoming call.
inline constexpr int kCallLines = 7;
inline constexpr int kIncomingLine = 6;

// Names one call on a line; 0 is no call. Every call the adapter puts on a
// line gets a new id, so an event of a call that has already left its line
// is told apart from the events of the line's next call.
using CallId = std::uint64_t;

// What happened to a call, in the order the engine reported it.
enum class CallState : std::uint8_t {
  kNone,      // nothing yet (LineState of a line without events)
  kIncoming,  // a new incoming call on line 6; the event carries the caller
  kProgress,  // the outgoing call is under way
  kRinging,   // the far end rings
  kAnswered,  // connected
  kFailed,    // the call failed, or the far end declined it
  kMissed,    // ended unanswered: the caller gave up, the engine timed the
              // incoming call out, or the far end did not answer in time
  kEnded,     // ended after it was connected (either side hung up)
};

// Why the engine ended a call, as far as it said.
enum class CallEndReason : std::uint8_t {
  kNone,         // not an end
  kNormal,       // hung up
  kNotAnswered,  // nobody answered while it rang
  kBusy,         // busy; the engine's own time-out of an incoming call says so too
  kDeclined,     // the far end declined
  kNotFound,     // no such number
  kUnreachable,  // no answer from the server or the far end
  kOther,
};

struct CallEvent {
  int line = -1;
  CallId call = 0;
  CallState state = CallState::kNone;
  CallEndReason reason = CallEndReason::kNone;
  // kIncoming: who calls, from the URI of the caller's address (never from
  // the display name), cleaned (see caller_identity.h).
  std::u16string callerNumber;
  std::u16string callerName;  // the display name the caller sent, cleaned
};

// The events queued since the last call, oldest first; the queue is empty
// afterwards. Any thread (the main window drains it on its own thread).
std::vector<CallEvent> TakeCallEvents();

// Called each time an event is queued, on the thread that queued it (the
// engine's, or the caller of an operation), with the adapter's locks held:
// it may only hand work to another thread, never call into this adapter.
// Pass nullptr to stop.
void SetCallEventNotice(std::function<void()> notice);

// Queues an event as the engine bridge does (and notifies). The bridge is
// its one caller in the phone; window tests script the engine with it.
void QueueCallEvent(CallEvent event);
// A new call id.
CallId NewCallId();

// The state of the line's latest event (kNone before any); kept while the
// events are drained, for tools and tests that watch a line.
CallState LineState(int line);
// The id of the latest call put on the line (0 before any).
CallId LineCallId(int line);
// True while the line has an engine call.
bool LineHasCall(int line);
// Forgets the line's engine call (the line is free again).
void ClearLineCall(int line);

// ---- Account and call operations --------------------------------------------

// Registers "sip:<user>@<SIP domain>:10090" with `password` (over TCP to
// the server, refreshed every 300 s).
// With force false and a configuration present from an earlier run, an
// account already stored for the same user and password is kept as it is.
void RegisterSipAccount(std::u16string_view user, std::u16string_view password, bool force);
// Removes the default account and the first authentication entry.
void RemoveSipAccount();
// True when the default account is registered with the server.
bool SipAccountRegistered();

// The account's registration as the user should see it. kFailed when the
// server refused it or does not answer at all (found within a few seconds,
// also while the engine still counts an older registration as valid); the
// reason is a short text for the user. kNone without an account or engine.
// Any thread.
enum class SipRegistration { kNone, kRegistering, kRegistered, kFailed };
struct SipRegistrationStatus {
  SipRegistration state = SipRegistration::kNone;
  std::u16string reason;
};
SipRegistrationStatus CurrentSipRegistration();
// "已注册", "正在注册…", "未注册：" + reason, or "" for kNone.
std::u16string SipRegistrationText(const SipRegistrationStatus& status);

// Calls `destination` (digits; the engine completes it with the account's
// domain) on line 0..5 when that line has no call. Returns true when the
// engine placed the call; when it refuses, a kFailed event is queued at
// once. `id` receives the call's id (also when the engine refuses, or does
// not run: then no event will ever come). A bad or busy line sends
// nothing, returns false and leaves `id` 0.
bool InviteOnLine(int line, std::u16string_view destination, CallId* id = nullptr);

// Answers the incoming call of line 6 (the call that had the sound is held).
void AcceptIncomingCall();

// Ends the call of a line at once. Line 6 is ended on the calling thread;
// a line 0..5 on a thread of the adapter, so the caller does not wait for
// the engine, and the line keeps its call (LineHasCall) until it is ended.
// Nothing for a line without a call.
void TerminateLine(int line);
// Waits until no line is being ended (tests and shutdown).
void WaitForTerminations();

// Takes a held call of a line off hold; the call that had the sound is put
// on hold. Returns true when the engine resumes it; false when the line has
// no call or its call is not on hold by us.
bool ResumeLine(int line);

}  // namespace qv
