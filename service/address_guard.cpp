/*
 * Limits what one client address may use: ConnectionCounter counts open connections per address on
 * one server, and RequestRate keeps a token bucket per address. Each class guards its map with its
 * own mutex. Every successful Open must be matched by one Close. Buckets refill lazily on each
 * Take, and full ones are pruned when the map grows.
 */
#include "address_guard.h"

#include <algorithm>

namespace qv::service {

bool ConnectionCounter::Open(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& open = open_[address];
  if (open >= limit_) {
    // A zero count can only mean a limit of 0 or below; erasing it keeps refused addresses out of
    // the map.
    if (open == 0) open_.erase(address);
    return false;
  }
  ++open;
  return true;
}

void ConnectionCounter::Close(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(address);
  if (it == open_.end()) return;
  // Closing an address that is not counted is ignored.
  if (--it->second <= 0) open_.erase(it);
}

void ConnectionCounter::SetLimit(int limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = limit;
}

bool RequestRate::Take(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (limits_.requestsPerSecond <= 0) return true;
  const Clock::time_point now = Clock::now();
  if (buckets_.size() >= pruneAt_) Prune(now);
  auto [it, added] = buckets_.try_emplace(address);
  Bucket& bucket = it->second;
  // The burst is at least one token, and a new address starts with a full bucket.
  const double burst = std::max(1, limits_.burst);
  if (added) {
    bucket.tokens = burst;
  } else {
    const double seconds = std::chrono::duration<double>(now - bucket.filled).count();
    // Refill is computed from elapsed time, e.g. at 1000 per second, 0.5 ms after the last request
    // adds half a token, capped at the burst.
    bucket.tokens = std::min(burst, bucket.tokens + seconds * limits_.requestsPerSecond);
  }
  bucket.filled = now;
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

void RequestRate::Prune(Clock::time_point now) {
  const double burst = std::max(1, limits_.burst);
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const double seconds = std::chrono::duration<double>(now - it->second.filled).count();
    // A bucket that would be full by now answers exactly like a new one, so dropping it changes no
    // result.
    if (it->second.tokens + seconds * limits_.requestsPerSecond >= burst) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
  // Survivors double the threshold, never below kPruneFirst: 3000 left gives 6000.
  pruneAt_ = std::max(kPruneFirst, buckets_.size() * 2);
}

void RequestRate::Reset(AddressLimits limits) {
  std::lock_guard<std::mutex> lock(mutex_);
  limits_ = limits;
  buckets_.clear();
  // The column order fixes the indexes ReadAccount reads, 0 for uid through 10 for agent_id, so a
  // column added here must be added there at the same position.
  pruneAt_ = kPruneFirst;
}

}  // namespace qv::service
