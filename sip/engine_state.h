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

// True while TerminateLine asks the engine to end a call.
extern std::atomic<bool> terminating;

// Ends the waits of TerminateLine at once, without ending their calls, and
// waits for their threads (shutdown; sipLock not held).
void CancelTerminations();

}  // namespace qv
