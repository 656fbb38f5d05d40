// The few threads every service request of the phone runs on. A window
// hands its request here and goes on; however many requests are asked
// for at once (a slow service, a person clicking on), no more than
// kRequestThreads connections are open and no more threads are made.
#pragma once

#include <chrono>
#include <functional>

namespace qv {

inline constexpr int kRequestThreads = 3;

// Queues `job` for the next free request thread; any thread may call.
// Jobs start in the order they were queued. The threads are started with
// the first job and live until the process ends.
void RunOnRequestThread(std::function<void()> job);

// True once every job queued so far has finished; false when some are
// still queued or running after `limit` (for tests and an orderly end).
bool WaitForRequestThreads(std::chrono::milliseconds limit);

}  // namespace qv
