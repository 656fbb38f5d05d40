/*
 * Counts account creations per client address over a sliding hour. Allowed prunes and reads an
 * address's timestamps, Created appends one, and Reset drops them all; each takes the mutex, so
 * Recent only ever runs under it.
 */
#include "registration_limit.h"

namespace qv::service {

std::deque<RegistrationLimit::Clock::time_point>* RegistrationLimit::Recent(const std::string& address,
                                                                           Clock::time_point now) {
  auto it = created_.find(address);
  if (it == created_.end()) return nullptr;
  auto& times = it->second;
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
  if (times.empty()) {
    created_.erase(it);
    return nullptr;
  }
  return &times;
}

bool RegistrationLimit::Allowed(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (perHour_ <= 0) return true;
  const auto* recent = Recent(address, Clock::now());
  return !recent || recent->size() < static_cast<size_t>(perHour_);
}

void RegistrationLimit::Created(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (perHour_ <= 0) return;
  const Clock::time_point now = Clock::now();
  // Addresses whose hour has passed go now and then, not one by one.
  if (created_.size() > 4096) {
    for (auto it = created_.begin(); it != created_.end();) {
      // back() is the newest time and no stored deque is empty, so an address goes only once all
      // its creations are an hour old.
      it = now - it->second.back() >= kWindow ? created_.erase(it) : std::next(it);
    }
  }
  created_[address].push_back(now);
}

void RegistrationLimit::Reset(int perHour) {
  std::lock_guard<std::mutex> lock(mutex_);
  perHour_ = perHour;
  created_.clear();
}

}  // namespace qv::service
