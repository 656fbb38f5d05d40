// The command pipe: a local stream socket named "veltophone-" + $USER (or
// "veltophone" when USER is not set) in the user's runtime folder,
// $XDG_RUNTIME_DIR, or, when that is not set or not the user's alone, in a
// folder of the user's own, "<XDG_CACHE_HOME or ~/.cache>/veltophone"
// (0700). The first process of a user serves it; a later one finds it
// served, sends one empty command (256 zero bytes) and gives up. No command
// is defined: what arrives is read and dropped.
//
// Only the user can make a name in either folder, so no other user can take
// the name first and keep the phone from starting (a name in the abstract
// namespace, which anyone can bind, allowed that). A socket left behind by
// a crash takes no connection and is replaced; starts of the same user take
// turns through a lock file beside it, so two never both replace it. Both
// sides still ask the kernel who is at the other end (SO_PEERCRED): the
// server drops clients of other users unread, and a name served by another
// user is no second instance of one's own. The server serves one client at
// a time, each for at most a second, and its stop never waits on a client
// or on a connect.
#pragma once

#include <string>

namespace qv {

enum class PipeStart {
  kServing,          // this process serves the pipe (or runs without it when it could not be made)
  kSecondInstance,   // a process of the same user serves it
  kHeldByOtherUser,  // a process of another user serves the name, or the folder is another user's
  kNotAnswering,     // the name is served but takes no connection: its owner cannot be told
};

// The pipe's path: its folder (see above) and name.
std::string CommandPipeName();

PipeStart StartCommandPipe();

// Stops serving; returns once the server thread has ended, which takes at
// most a few milliseconds whatever the clients do. Nothing when the pipe is
// not served.
void StopCommandPipe();

// The server thread's body: accepts clients one at a time and drops what
// they send.
int CommandPipeServer();

}  // namespace qv
