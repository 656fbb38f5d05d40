// What one client address may take of the service: connections open at
// once on one server, and requests per second over all servers. A client
// that holds connections open (idle, or sending its request a byte at a
// time) then holds a bounded share of the workers, and the other addresses
// are still served.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv::service {

struct AddressLimits {
  // Connections open at once from one address on one server (a server with
  // fewer workers allows half of them); 0: as many as the workers.
  int connections = 64;
  // Requests per second from one address, over every server, and the burst
  // allowed above that rate; 0: no limit on the rate.
  int requestsPerSecond = 1000;
  int burst = 2000;
};

// The open connections of one server, counted per client address.
class ConnectionCounter {
 public:
  explicit ConnectionCounter(int limit) : limit_(limit) {}

  // A connection from `address` opens: false (and not counted) when the
  // address already has as many open as allowed.
  bool Open(const std::string& address);
  void Close(const std::string& address);
  void SetLimit(int limit);

 private:
  std::mutex mutex_;
  int limit_;
  std::unordered_map<std::string, int> open_;
};

// Requests per client address: a bucket of `burst` tokens per address,
// refilled at the rate, one token per request.
class RequestRate {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RequestRate(AddressLimits limits) : limits_(limits) {}

  // False when the address has used up its requests for now.
  bool Take(const std::string& address);
  // New limits; every address starts with a full bucket.
  void Reset(AddressLimits limits);

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point filled{};
  };
  void Prune(Clock::time_point now);

  std::mutex mutex_;
  AddressLimits limits_;
  std::unordered_map<std::string, Bucket> buckets_;
  // Full buckets are dropped when the map grows past this; it doubles when
  // none could go, so that many addresses cost a sweep now and then.
  static constexpr size_t kPruneFirst = 4096;
  size_t pruneAt_ = kPruneFirst;
};

}  // namespace qv::service
