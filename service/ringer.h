// A callback for real: the demo phone of the local stack (the service's
// number), which reads commands on a FIFO, is told to ring the subscriber's
// mobile and, once that answers, to call the number asked for and keep both
// legs up. The mobile is a SIP user apart from the softphone's account
// (MobileAddress): the softphone itself never rings for its callback.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qv::service {

struct RingRecord {
  std::string subscriber;  // the subscriber whose mobile is rung
  std::string called;      // the number the subscriber asked for
  bool delivered = false;  // the demo phone took the command
};

class Ringer {
 public:
  explicit Ringer(std::string fifoPath) : fifoPath_(std::move(fifoPath)) {}

  // Never blocks: without a demo phone listening, the ring is only noted.
  // Digits only reach the phone's command line.
  bool Ring(const std::string& subscriber, const std::string& called);

  std::vector<RingRecord> Records() const;
  void Clear();

 private:
  static constexpr size_t kMaxRecords = 1000;
  std::string fifoPath_;
  mutable std::mutex mutex_;
  std::deque<RingRecord> records_;
};

}  // namespace qv::service
