// Limits password guessing without handing anyone a way to keep an owner
// out of an account. Wrong passwords are counted per account and client
// address: too many for one account from one address lock that address out
// of that account, too many from one address over all accounts lock the
// address; while locked, a password is answered as a wrong one at once,
// and the lock runs out by itself. Over all addresses, an account's wrong
// passwords only slow down the answers for it, longer with each one, so
// that guesses spread over many addresses come slowly while the owner,
// from an address of its own, still logs in with the right password.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv::service {

struct LoginGuardPolicy {
  int pairFailures = 5;     // wrong passwords for one account from one address ...
  int addressFailures = 30; // ... or from one address over all accounts, within
                            // `window`, lock that pair or that address for `lock`
  std::chrono::seconds window{900};
  std::chrono::seconds lock{900};
  // Wrong passwords for one account, from any address within `window`,
  // before its answers wait: `firstDelay` after this many, doubled with
  // each further one, at most `maxDelay` (below the phone's 10 s limit for
  // a reply, so that the owner's login still arrives).
  int slowAfter = 5;
  std::chrono::milliseconds firstDelay{250};
  std::chrono::milliseconds maxDelay{4000};
};

class LoginGuard {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LoginGuard(LoginGuardPolicy policy) : policy_(policy) {}

  // Before a password for `uid` from `address` is checked. False when the
  // pair or the address is locked: answer as to a wrong password, at once.
  // Otherwise waits while the account is slowed, then true. Never call it
  // holding a lock others need: the wait can last seconds.
  bool Admit(long long uid, const std::string& address);

  // The verdict on a checked password (`right`): true when it is accepted,
  // false when it is wrong or the pair or the address was locked meanwhile.
  // A wrong one counts; a right one clears the account's and the pair's
  // counts (the address keeps its count, or one's own account would hide
  // guesses at others).
  bool Settle(long long uid, const std::string& address, bool right);

  // How long a password for `uid` would wait now.
  std::chrono::milliseconds Delay(long long uid);

  // Forgets every count and lock and takes a new policy.
  void Reset(LoginGuardPolicy policy);

  // Ends every wait at once, for good (the service stops).
  void Stop();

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
  // With mutex_ held.
  bool LockedLocked(const std::string& pair, const std::string& address, Clock::time_point now) const;
  std::chrono::milliseconds DelayLocked(long long uid, Clock::time_point now) const;
  void NoteSize() {
    tracked_.store(pairs_.size() + addresses_.size() + accounts_.size(), std::memory_order_release);
  }

  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  // Entries in the maps: while there are none (no wrong password lately,
  // the usual case), a right password needs no lock.
  std::atomic<size_t> tracked_{0};
  LoginGuardPolicy policy_;
  std::unordered_map<std::string, Entry> pairs_;  // "uid address"
  std::unordered_map<std::string, Entry> addresses_;
  std::unordered_map<long long, Entry> accounts_;  // counts only, never locked
  // Expired entries go when a map grows past this; it doubles when nothing
  // could go, so that a flood costs a sweep now and then, not one per try.
  static constexpr size_t kPruneFirst = 4096;
  size_t pairsPruneAt_ = kPruneFirst;
  size_t addressesPruneAt_ = kPruneFirst;
  size_t accountsPruneAt_ = kPruneFirst;
};

}  // namespace qv::service
