// The command pipe: a local stream socket in the abstract namespace named
// "veltophone", or "veltophone-" + $USER when USER is set. The first process
// of a user serves it; a later one finds it served, sends one empty command
// (256 zero bytes) and gives up. No command is defined: what arrives is read
// and dropped. Abstract names vanish with the process, so a crash leaves
// nothing stale behind.
//
// An abstract name has no owner and no permissions: any local user can bind
// it first or connect to it. Both sides therefore ask the kernel who is at
// the other end (SO_PEERCRED): the server drops clients of other users
// unread, and a starting process treats a name served by another user as
// taken, not as a second instance of its own. The server serves one client
// at a time, each for at most a second, and its stop never waits on a
// client or on a connect.
#pragma once

#include <string>

namespace qv {

enum class PipeStart {
  kServing,          // this process serves the pipe (or runs without it when it could not be made)
  kSecondInstance,   // a process of the same user serves it
  kHeldByOtherUser,  // a process of another user serves the name
  kNotAnswering,     // the name is served but takes no connection: its owner cannot be told
};

// The pipe's name (without the leading zero byte of the abstract namespace).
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
