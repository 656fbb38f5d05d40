/*
 * Counts wrong passwords in three maps, keyed by account-and-address pair, by address and by
 * account, all guarded by one mutex. Admit runs before a password is checked: it refuses a locked
 * pair or address and sleeps out the account's delay. Settle runs after the check and records the
 * verdict. NoteSize mirrors the maps' total into tracked_, so that while nothing is counted both
 * calls skip the lock. Count sweeps a map with Prune whenever it reaches its threshold.
 */
#include "login_guard.h"

#include <algorithm>

namespace qv::service {
namespace {

std::string PairKey(long long uid, const std::string& address) { return std::to_string(uid) + " " + address; }

}  // namespace

template <typename Map>
void LoginGuard::Count(Map& map, size_t* pruneAt, const typename Map::key_type& key, int limit,
                       Clock::time_point now) {
  // Sweeping before the insert keeps the map from growing past its threshold plus one.
  if (map.size() >= *pruneAt) Prune(map, pruneAt, now);
  Entry& e = map[key];
  // While an entry is locked, further failures are not counted, so a lock cannot be stretched by
  // more guesses.
  if (e.lockedUntil > now) return;
  // A first failure, or one after the window has passed, starts a new window at zero.
  if (e.failures == 0 || now - e.first > policy_.window) {
    e.failures = 0;
    e.first = now;
  }
  // A limit of 0 never locks, which is how accounts_ only counts; for example, with a limit of 5
  // the fifth failure in the window locks and resets the count.
  if (++e.failures >= limit && limit > 0) {
    e.failures = 0;
    e.lockedUntil = now + policy_.lock;
  }
}

template <typename Map>
void LoginGuard::Prune(Map& map, size_t* pruneAt, Clock::time_point now) {
  for (auto it = map.begin(); it != map.end();) {
    const Entry& e = it->second;
    // Only entries that are neither locked nor inside their window go.
    if (e.lockedUntil <= now && now - e.first > policy_.window) {
      it = map.erase(it);
    } else {
      ++it;
    }
  }
  *pruneAt = std::max(kPruneFirst, map.size() * 2);
}

bool LoginGuard::LockedLocked(const std::string& pair, const std::string& address, Clock::time_point now) const {
  auto a = pairs_.find(pair);
  if (a != pairs_.end() && a->second.lockedUntil > now) return true;
  auto b = addresses_.find(address);
  return b != addresses_.end() && b->second.lockedUntil > now;
}

std::chrono::milliseconds LoginGuard::DelayLocked(long long uid, Clock::time_point now) const {
  auto it = accounts_.find(uid);
  // Failures older than the window no longer slow anything.
  if (it == accounts_.end() || now - it->second.first > policy_.window) return {};
  const int over = it->second.failures - policy_.slowAfter;
  if (over < 0) return {};
  // Doubling stops at the ceiling long before it could overflow.
  std::chrono::milliseconds delay = policy_.firstDelay;
  // With slowAfter 5, firstDelay 250 ms and maxDelay 4000 ms: 5 failures give 250 ms, 7 give 1000
  // ms, 10 give 4000 ms.
  for (int i = 0; i < over && delay < policy_.maxDelay; ++i) delay *= 2;
  return std::min(delay, policy_.maxDelay);
}

bool LoginGuard::Admit(long long uid, const std::string& address) {
  // With no entries there is nothing to lock or delay.
  if (tracked_.load(std::memory_order_acquire) == 0) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  if (LockedLocked(PairKey(uid, address), address, now)) return false;
  const std::chrono::milliseconds delay = DelayLocked(uid, now);
  // wait_for releases the mutex while sleeping and ends early once Stop has run; the password is
  // admitted either way.
  if (delay.count() > 0) stopped_.wait_for(lock, delay, [this] { return stopping_; });
  return true;
}

bool LoginGuard::Settle(long long uid, const std::string& address, bool right) {
  // A right password with nothing tracked has nothing to clear; a wrong one always needs the lock
  // to be counted.
  if (right && tracked_.load(std::memory_order_acquire) == 0) return true;
  const std::string pair = PairKey(uid, address);
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  // Wrong passwords sent at once from one address are settled one by one:
  // once they lock the pair, the rest learn nothing, a right one included.
  if (LockedLocked(pair, address, now)) return false;
  if (right) {
    pairs_.erase(pair);
    accounts_.erase(uid);
  } else {
    Count(pairs_, &pairsPruneAt_, pair, policy_.pairFailures, now);
    Count(addresses_, &addressesPruneAt_, address, policy_.addressFailures, now);
    Count(accounts_, &accountsPruneAt_, uid, 0, now);
  }
  NoteSize();
  return right;
}

std::chrono::milliseconds LoginGuard::Delay(long long uid) {
  if (tracked_.load(std::memory_order_acquire) == 0) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return DelayLocked(uid, Clock::now());
}

void LoginGuard::Reset(LoginGuardPolicy policy) {
  std::lock_guard<std::mutex> lock(mutex_);
  policy_ = policy;
  pairs_.clear();
  addresses_.clear();
  accounts_.clear();
  // Thresholds go back to their starting value along with the emptied maps.
  pairsPruneAt_ = addressesPruneAt_ = accountsPruneAt_ = kPruneFirst;
  NoteSize();
}

void LoginGuard::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // stopping_ is never cleared, so any later wait returns at once as well.
  stopped_.notify_all();
}

}  // namespace qv::service
