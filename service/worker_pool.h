// Worker threads for the HTTP layer, made as connections need them, up to
// a limit. The HTTP layer serves one connection per worker for as long as
// the connection lasts, so clients that hold connections open (idle,
// keep-alive, slow) must not use up a small fixed pool while real requests
// wait behind them. Threads stay once made: the count reached is the load
// that came.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::service {

class WorkerPool : public httplib::TaskQueue {
 public:
  explicit WorkerPool(size_t maxThreads) : max_(maxThreads) {}
  ~WorkerPool() override { shutdown(); }

  void enqueue(std::function<void()> job) override;
  // Runs what is queued, then ends every thread.
  void shutdown() override;

  size_t threads();

 private:
  void Work();

  const size_t max_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace qv::service
