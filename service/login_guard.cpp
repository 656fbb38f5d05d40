#include "login_guard.h"

#include <algorithm>

namespace qv::service {

bool LoginGuard::Locked(long long uid, const std::string& address) {
  if (tracked_.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = Clock::now();
  auto a = accounts_.find(uid);
  if (a != accounts_.end() && a->second.lockedUntil > now) return true;
  auto b = addresses_.find(address);
  return b != addresses_.end() && b->second.lockedUntil > now;
}

template <typename Map>
void LoginGuard::Count(Map& map, size_t* pruneAt, const typename Map::key_type& key, int limit,
                       Clock::time_point now) {
  if (map.size() >= *pruneAt) Prune(map, pruneAt, now);
  Entry& e = map[key];
  if (e.lockedUntil > now) return;
  if (e.failures == 0 || now - e.first > policy_.window) {
    e.failures = 0;
    e.first = now;
  }
  if (++e.failures >= limit) {
    e.failures = 0;
    e.lockedUntil = now + policy_.lock;
  }
}

template <typename Map>
void LoginGuard::Prune(Map& map, size_t* pruneAt, Clock::time_point now) {
  for (auto it = map.begin(); it != map.end();) {
    const Entry& e = it->second;
    if (e.lockedUntil <= now && now - e.first > policy_.window) {
      it = map.erase(it);
    } else {
      ++it;
    }
  }
  *pruneAt = std::max(kPruneFirst, map.size() * 2);
}

void LoginGuard::Failed(long long uid, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = Clock::now();
  Count(accounts_, &accountsPruneAt_, uid, policy_.accountFailures, now);
  Count(addresses_, &addressesPruneAt_, address, policy_.addressFailures, now);
  NoteSize();
}

void LoginGuard::Succeeded(long long uid) {
  if (tracked_.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto a = accounts_.find(uid);
  if (a != accounts_.end() && a->second.lockedUntil <= Clock::now()) accounts_.erase(a);
  NoteSize();
}

void LoginGuard::Reset(LoginGuardPolicy policy) {
  std::lock_guard<std::mutex> lock(mutex_);
  policy_ = policy;
  accounts_.clear();
  addresses_.clear();
  accountsPruneAt_ = addressesPruneAt_ = kPruneFirst;
  NoteSize();
}

}  // namespace qv::service
