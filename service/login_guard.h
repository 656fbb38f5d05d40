// Limits password guessing: after too many wrong passwords for one account,
// or from one client address, within a while, every password is refused
// for that account or from that address until the lock runs out by itself.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv::service {

struct LoginGuardPolicy {
  int accountFailures = 5;    // wrong passwords for one account ...
  int addressFailures = 30;   // ... or from one address, within `window`,
  std::chrono::seconds window{900};
  std::chrono::seconds lock{900};  // lock the account or the address this long
};

class LoginGuard {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LoginGuard(LoginGuardPolicy policy) : policy_(policy) {}

  // True while the account or the address is locked.
  bool Locked(long long uid, const std::string& address);
  // A wrong password for the account from the address; not counted while
  // locked, so retries inside a lock never lengthen it.
  void Failed(long long uid, const std::string& address);
  // The right password: the account's count starts again (the address keeps
  // its count, or one's own account would hide guesses at others).
  void Succeeded(long long uid);

  // Forgets every count and lock and takes a new policy.
  void Reset(LoginGuardPolicy policy);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point first{};
    Clock::time_point lockedUntil{};
  };
  template <typename Map>
  void Count(Map& map, size_t* pruneAt, const typename Map::key_type& key, int limit, Clock::time_point now);
  template <typename Map>
  void Prune(Map& map, size_t* pruneAt, Clock::time_point now);

  // Called with mutex_ held after any change to the maps.
  void NoteSize() { tracked_.store(accounts_.size() + addresses_.size(), std::memory_order_release); }

  std::mutex mutex_;
  // Entries in the maps: while there are none (no wrong password lately,
  // the usual case), a right password needs no lock.
  std::atomic<size_t> tracked_{0};
  LoginGuardPolicy policy_;
  std::unordered_map<long long, Entry> accounts_;
  std::unordered_map<std::string, Entry> addresses_;
  // Expired entries go when a map grows past this; it doubles when nothing
  // could go, so that a flood costs a sweep now and then, not one per try.
  static constexpr size_t kPruneFirst = 4096;
  size_t accountsPruneAt_ = kPruneFirst;
  size_t addressesPruneAt_ = kPruneFirst;
};

}  // namespace qv::service
