#include "web/request_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace qv {

namespace {

struct Pool {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable idle;
  std::deque<std::function<void()>> queue;
  int busy = 0;
  int threads = 0;

  void Serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return !queue.empty(); });
      std::function<void()> job = std::move(queue.front());
      queue.pop_front();
      ++busy;
      lock.unlock();
      job();
      job = nullptr;  // what the job holds goes before it counts as done
      lock.lock();
      --busy;
      if (busy == 0 && queue.empty()) idle.notify_all();
    }
  }
};

// Never destroyed: its threads may be in the middle of a fetch while the
// process ends, and they must not find the queue gone.
Pool& ThePool() {
  static Pool* pool = new Pool();
  return *pool;
}

}  // namespace

void RunOnRequestThread(std::function<void()> job) {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  pool.queue.push_back(std::move(job));
  // A thread more only while every one there is has work.
  if (pool.threads < kRequestThreads && pool.busy + static_cast<int>(pool.queue.size()) > pool.threads) {
    ++pool.threads;
    std::thread([&pool] { pool.Serve(); }).detach();
  }
  pool.work.notify_one();
}

bool WaitForRequestThreads(std::chrono::milliseconds limit) {
  Pool& pool = ThePool();
  std::unique_lock lock(pool.mutex);
  return pool.idle.wait_for(lock, limit, [&] { return pool.busy == 0 && pool.queue.empty(); });
}

}  // namespace qv
