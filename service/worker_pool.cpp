/*
 * Runs the HTTP layer's jobs from one queue under one condition variable. enqueue adds a thread
 * only while queued jobs outnumber idle workers and the cap allows; otherwise it wakes one waiting
 * worker. Each worker takes jobs until shutdown finds the queue empty.
 */
#include "worker_pool.h"

namespace qv::service {

void WorkerPool::enqueue(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  // After shutdown a job is dropped without running.
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  // Idle workers that have not yet taken their job are no help to this one.
  if (jobs_.size() > idle_ && threads_.size() < max_) {
    threads_.emplace_back([this] { Work(); });
  } else {
    wake_.notify_one();
  }
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
}

size_t WorkerPool::threads() {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      // A worker woken for stopping still takes queued jobs, so shutdown's joins return only once
      // the queue is drained.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace qv::service
