// Process-wide state of the SIP adapter, shared by its source files.
#pragma once

#include <linphone/core.h>

#include <atomic>
#include <mutex>

namespace qv {

// The engine; null before start-up and after shutdown. Read and written
// only with sipLock held.
extern LinphoneCore* sipCore;

// Serialises every call into the engine: held by the iteration thread for
// one iteration and by each account and call operation for its engine
// calls. Engine notifications run with it held (inside an iteration or
// inside the operation that caused them), so the bridge never takes it.
extern std::mutex sipLock;

// True while InviteOnLine is inside the engine's invite (sipLock held): an
// outgoing call that appears at any other time was not placed by us.
extern bool invitingOnLine;

// True while TerminateLine asks the engine to end a call.
extern std::atomic<bool> terminating;

// Skips the ends of TerminateLine not yet started, without ending their
// calls, and waits for their threads (shutdown; sipLock not held).
void CancelTerminations();

// Ends the microphone meter and the test tone of the sound settings, which
// hold devices of the engine. With sipLock held.
void CloseSoundChecks();

// Hands the keys typed faster than the engine sends them to the engine
// as soon as it takes more (after each iteration; sipLock held).
void SendPendingKeys();
// Forgets keys not sent yet (engine shutdown; sipLock held).
void DropPendingKeys();

// Reloads the engine's sound devices when the sound server went or came
// since the last reload and no call holds them (after each iteration;
// sipLock held).
void ReloadSoundDevicesIfPending();

// Ends the device watch thread (not with sipLock held: it takes it).
void StopSoundDeviceWatch();

}  // namespace qv
