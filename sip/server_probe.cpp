#include "server_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "engine_state.h"
#include "server_connection.h"
#include "web/service_hosts.h"

namespace qv {

namespace {

// Every round looks at the phone's connection to the server (in the
// kernel's socket table: nothing goes on the network). The server is asked
// with an OPTIONS request every round while it is thought away or the
// connection is down, and only once a minute while all is well: a phone
// that is registered and idle costs the server one request a minute, and
// its connection's keep-alives.
constexpr int kPeriodMs = 2000;
constexpr int kQuietAskEveryMs = 60000;
constexpr int kAnswerWaitMs = 1500;
// Two silences in a row: one lost datagram does not make the server gone.
constexpr int kSilencesForUnreachable = 2;

std::atomic<ServerReach> reach{ServerReach::kUnknown};
std::thread probeThread;
int wakeFd = -1;

enum class Answer { kAnswered, kRefused, kSilent, kStopped };

std::string RandomToken() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

// The server's host without a port (the SIP domain setting may carry none).
std::string SipHost() {
  std::string host = ServiceHost(Service::SipDomain);
  if (const size_t colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) host.resize(colon);
  return host;
}

// One OPTIONS request on a connected UDP socket: a closed port comes back
// as ECONNREFUSED through the kernel, an answer of any status as data.
Answer AskOnce(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(kSipPort).c_str(), &hints, &found) != 0 || found == nullptr) {
    return Answer::kSilent;
  }
  const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    freeaddrinfo(found);
    if (fd >= 0) close(fd);
    return Answer::kSilent;
  }
  freeaddrinfo(found);
  sockaddr_storage local{};
  socklen_t localLength = sizeof local;
  char localHost[NI_MAXHOST] = "127.0.0.1";
  char localPort[NI_MAXSERV] = "5060";
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
    getnameinfo(reinterpret_cast<sockaddr*>(&local), localLength, localHost, sizeof localHost, localPort,
                sizeof localPort, NI_NUMERICHOST | NI_NUMERICSERV);
  }
  const std::string localAddress = std::string(localHost).find(':') != std::string::npos
                                       ? "[" + std::string(localHost) + "]"
                                       : std::string(localHost);
  const std::string target = "sip:" + host + ":" + std::to_string(kSipPort);
  const std::string request = "OPTIONS " + target + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP " + localAddress + ":" +
                              localPort + ";branch=z9hG4bK" + RandomToken() + ";rport\r\n" +
                              "Max-Forwards: 70\r\n" + "From: <sip:probe@" + host + ">;tag=" + RandomToken() +
                              "\r\n" + "To: <" + target + ">\r\n" + "Call-ID: " + RandomToken() +
                              "@veltophone\r\n" + "CSeq: 1 OPTIONS\r\n" + "Content-Length: 0\r\n\r\n";
  Answer answer = Answer::kSilent;
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
    answer = errno == ECONNREFUSED ? Answer::kRefused : Answer::kSilent;
  } else {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      const int ready = poll(p, 2, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      if (p[1].revents != 0) {
        answer = Answer::kStopped;
        break;
      }
      char reply[2048];
      const ssize_t n = recv(fd, reply, sizeof reply, 0);
      if (n < 0 && errno == ECONNREFUSED) {
        answer = Answer::kRefused;
        break;
      }
      if (n >= 8 && std::string(reply, 8) == "SIP/2.0 ") {
        answer = Answer::kAnswered;
        break;
      }
    }
  }
  close(fd);
  return answer;
}

// Waits for the next round; false when the stop began.
bool WaitRound(int ms) {
  pollfd p{wakeFd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&p, 1, ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready == 0;
  }
}

void RegisterAgain() {
  std::lock_guard lock(sipLock);
  if (sipCore) linphone_core_refresh_registers(sipCore);
}

// Registers again only when the account is not registered now: a sign that
// something may be wrong, not that it is.
void RegisterAgainUnlessRegistered() {
  std::lock_guard lock(sipLock);
  if (!sipCore) return;
  LinphoneProxyConfig* proxy = linphone_core_get_default_proxy_config(sipCore);
  if (proxy && linphone_proxy_config_register_enabled(proxy) &&
      linphone_proxy_config_get_state(proxy) != LinphoneRegistrationOk) {
    linphone_core_refresh_registers(sipCore);
  }
}

void Probe() {
  const std::string host = SipHost();
  int silences = 0;
  ServerConnection lastConnection = ServerConnection::kNone;
  auto nextAsk = std::chrono::steady_clock::now();
  do {
    // The connection is the only way calls reach the phone. When the
    // server closes it (a restart, which also forgets every registration),
    // the account registers again at once, over a new connection.
    const ServerConnection connection = ConnectionToServer(host, kSipPort);
    const bool lost = lastConnection == ServerConnection::kOpen && connection != ServerConnection::kOpen;
    lastConnection = connection;
    if (lost) RegisterAgain();

    const auto now = std::chrono::steady_clock::now();
    const bool calm = reach.load() == ServerReach::kReachable && connection == ServerConnection::kOpen;
    if (!calm || now >= nextAsk) {
      const Answer answer = AskOnce(host);
      if (answer == Answer::kStopped) return;
      silences = answer == Answer::kSilent ? silences + 1 : 0;
      ServerReach next = reach.load();
      if (answer == Answer::kAnswered) {
        next = ServerReach::kReachable;
      } else if (answer == Answer::kRefused || silences >= kSilencesForUnreachable) {
        next = ServerReach::kUnreachable;
      }
      const ServerReach before = reach.exchange(next);
      // Back after an absence, or answering while the phone has no
      // connection to it (a registration that failed while it restarted):
      // register again now rather than at the engine's next retry.
      if (next == ServerReach::kReachable && !lost) {
        if (before == ServerReach::kUnreachable) {
          RegisterAgain();
        } else if (connection != ServerConnection::kOpen) {
          RegisterAgainUnlessRegistered();
        }
      }
      nextAsk = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuietAskEveryMs);
    }
  } while (WaitRound(kPeriodMs));
}

}  // namespace

void StartServerProbe() {
  if (probeThread.joinable()) return;
  wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) return;
  reach = ServerReach::kUnknown;
  probeThread = std::thread(Probe);
}

void StopServerProbe() {
  if (!probeThread.joinable()) return;
  const uint64_t one = 1;
  ssize_t ignored = write(wakeFd, &one, sizeof one);
  (void)ignored;
  probeThread.join();
  close(wakeFd);
  wakeFd = -1;
  reach = ServerReach::kUnknown;
}

ServerReach SipServerReach() { return reach.load(); }

}  // namespace qv
