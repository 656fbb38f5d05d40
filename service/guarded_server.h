// The HTTP layer's server with its connections kept in bounds. The HTTP
// layer gives each connection a worker for as long as it lasts and times
// only single reads, so a client that sends its request a byte every few
// seconds kept a worker for good, and a few hundred such clients took a
// server down. Here every connection runs under fixed totals that a
// trickle cannot extend: a while to begin each request, a while to send all
// of it (request line, headers and body), a while to take the whole reply.
// A client address holds at most a set number of connections on the server
// (more are answered 503 and closed at once) and sends at most a set number
// of requests per second (more are answered 503).
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

#include "address_guard.h"

namespace qv::service {

struct ConnectionTimes {
  // For a connection's first request, and each next one, to begin.
  std::chrono::milliseconds idle{5000};
  // For the whole request once its first byte is in.
  std::chrono::milliseconds request{10000};
  // For the whole reply once its first byte is sent.
  std::chrono::milliseconds reply{10000};
};

class GuardedServer : public httplib::Server {
 public:
  // `connections` and `rate` may be null (no limit); they outlive the server.
  GuardedServer(ConnectionTimes times, ConnectionCounter* connections, RequestRate* rate);
  ~GuardedServer() override;

  // Ends every wait for a request or for the client at once, then stops
  // accepting as Server::stop does.
  void Stop();

 private:
  bool process_and_close_socket(socket_t sock) override;

  const ConnectionTimes times_;
  ConnectionCounter* const connections_;
  RequestRate* const rate_;
  int wake_ = -1;  // an eventfd, readable once the stop has begun
};

}  // namespace qv::service
