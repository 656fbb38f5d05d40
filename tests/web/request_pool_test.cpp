// The request threads: however many requests are queued at once, no more
// than kRequestThreads run together, every one runs, and the wait for them
// ends when the last has.
#include "web/request_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace qv {
namespace {

TEST(RequestPool, RunsEveryJobOnAtMostItsThreads) {
  constexpr int kJobs = 12;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0, most = 0, finished = 0, released = 0;
  for (int i = 0; i < kJobs; ++i) {
    RunOnRequestThread([&] {
      std::unique_lock lock(mutex);
      most = std::max(most, ++running);
      changed.notify_all();
      // Each job holds its thread until the test lets one go.
      changed.wait(lock, [&] { return released > 0; });
      --released;
      --running;
      ++finished;
      changed.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return running == std::min(kRequestThreads, kJobs - i); }));
    ++released;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return finished == i + 1; }));
  }
  lock.unlock();
  EXPECT_TRUE(WaitForRequestThreads(std::chrono::seconds(30)));
  EXPECT_EQ(finished, kJobs);
  EXPECT_EQ(most, kRequestThreads);
}

}  // namespace
}  // namespace qv
