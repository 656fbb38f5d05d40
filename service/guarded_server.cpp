#include "guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "html.h"

namespace qv::service {
namespace {

using Clock = std::chrono::steady_clock;

// Set while the request being served on this thread came over its
// address's rate: the pre-routing handler answers it.
thread_local bool overRate = false;

const std::string& BusyPage() {
  static const std::string page =
      Page("服务器繁忙", "<h1>503 服务器繁忙</h1><p>来自您的地址的连接或请求过多，请稍后再试。</p>");
  return page;
}

// The whole answer to a connection over its address's limit, sent before
// its request is read.
const std::string& BusyResponse() {
  static const std::string response =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html; charset=utf-8\r\nRetry-After: 5\r\n"
      "Connection: close\r\nContent-Length: " +
      std::to_string(BusyPage().size()) + "\r\n\r\n" + BusyPage();
  return response;
}

std::string AddressText(const sockaddr_storage& addr, int* port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    *port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    *port = ntohs(in6.sin6_port);
  }
  return text;
}

int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// One connection's bytes with the totals of the current request: reads are
// buffered (the HTTP layer reads its lines a byte at a time) and every wait
// ends at the request's or the reply's deadline, or at the server's stop.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, int wake, std::string address, int port)
      : sock_(sock), wake_(wake), address_(std::move(address)), port_(port) {}

  // Waits for the first byte of the next request: false when none came in
  // time or the server stops.
  bool WaitForRequest(std::chrono::milliseconds idle) {
    return begin_ < end_ || Wait(POLLIN, Clock::now() + idle);
  }

  void BeginRequest(const ConnectionTimes& times) {
    readDeadline_ = Clock::now() + times.request;
    replyTime_ = times.reply;
    writing_ = false;
  }

  bool is_readable() const override { return begin_ < end_ || Wait(POLLIN, readDeadline_); }

  bool is_writable() const override { return Wait(POLLOUT, WriteDeadline()); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ < end_) {
      const size_t n = std::min(size, end_ - begin_);
      std::memcpy(ptr, buffer_ + begin_, n);
      begin_ += n;
      return static_cast<ssize_t>(n);
    }
    // Large reads go straight to the caller; small ones fill the buffer.
    const bool direct = size >= sizeof buffer_;
    for (;;) {
      const ssize_t n = recv(sock_, direct ? ptr : buffer_, direct ? size : sizeof buffer_, MSG_DONTWAIT);
      if (n > 0) {
        if (direct) return n;
        begin_ = 0;
        end_ = static_cast<size_t>(n);
        return read(ptr, size);
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Wait(POLLIN, readDeadline_)) return -1;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    const Clock::time_point deadline = WriteDeadline();
    for (;;) {
      const ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Wait(POLLOUT, deadline)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = address_;
    port = port_;
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    if (localPort_ < 0) {
      sockaddr_storage addr{};
      socklen_t length = sizeof addr;
      if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        localAddress_ = AddressText(addr, &localPort_);
      }
    }
    ip = localAddress_;
    port = localPort_;
  }

  socket_t socket() const override { return sock_; }

 private:
  // The reply's total starts with its first byte.
  Clock::time_point WriteDeadline() const {
    if (!writing_) {
      writing_ = true;
      writeDeadline_ = Clock::now() + replyTime_;
    }
    return writeDeadline_;
  }

  // True once the socket is ready for `events` (or has failed: the next
  // call says how); false at the deadline or the stop.
  bool Wait(short events, Clock::time_point deadline) const {
    for (;;) {
      pollfd p[2] = {{sock_, events, 0}, {wake_, POLLIN, 0}};
      const int ready = poll(p, 2, MillisecondsUntil(deadline));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0 && p[1].revents == 0 && p[0].revents != 0;
    }
  }

  const int sock_;
  const int wake_;
  const std::string address_;
  const int port_;
  mutable std::string localAddress_;
  mutable int localPort_ = -1;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
  Clock::time_point readDeadline_{};
  std::chrono::milliseconds replyTime_{0};
  mutable bool writing_ = false;
  mutable Clock::time_point writeDeadline_{};
};

// Sends the 503 without waiting, takes what the client sent so that the
// close does not turn into a reset before it reads the answer, and closes.
void RefuseConnection(int sock) {
  const std::string& response = BusyResponse();
  ssize_t ignored = send(sock, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
  char scratch[4096];
  while (recv(sock, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

GuardedServer::GuardedServer(ConnectionTimes times, ConnectionCounter* connections, RequestRate* rate)
    : times_(times), connections_(connections), rate_(rate), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (!overRate) return HandlerResponse::Unhandled;
    res.status = 503;
    res.set_header("Retry-After", "1");
    res.set_content(BusyPage(), "text/html; charset=utf-8");
    return HandlerResponse::Handled;
  });
}

GuardedServer::~GuardedServer() {
  if (wake_ >= 0) close(wake_);
}

void GuardedServer::Stop() {
  const uint64_t one = 1;
  ssize_t ignored = ::write(wake_, &one, sizeof one);
  (void)ignored;
  stop();
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  int port = -1;
  std::string address;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length) == 0) address = AddressText(peer, &port);
  bool ret = false;
  if (connections_ && !connections_->Open(address)) {
    RefuseConnection(sock);
  } else {
    ConnectionStream stream(sock, wake_, address, port);
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
      if (!stream.WaitForRequest(times_.idle)) break;
      stream.BeginRequest(times_);
      const bool over = rate_ && !rate_->Take(address);
      overRate = over;
      bool closed = false;
      ret = process_request(stream, left == 1 || over, closed, nullptr);
      overRate = false;
      if (!ret || closed || over) break;
    }
    if (connections_) connections_->Close(address);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ret;
}

}  // namespace qv::service
