// New accounts per client address: each comes with trial credit and a SIP
// account, so one address may create only a few within an hour.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv::service {

class RegistrationLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::hours kWindow{1};

  // `perHour` accounts per address within the last hour; 0: no limit.
  explicit RegistrationLimit(int perHour) : perHour_(perHour) {}

  // Whether `address` may create an account now.
  bool Allowed(const std::string& address);
  // An account was created for `address`.
  void Created(const std::string& address);

  // Forgets every address and takes a new limit.
  void Reset(int perHour);

 private:
  // With mutex_ held: the address's creations within the window.
  std::deque<Clock::time_point>* Recent(const std::string& address, Clock::time_point now);

  std::mutex mutex_;
  int perHour_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> created_;
};

}  // namespace qv::service
