#include "command_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qv {

namespace {

constexpr size_t kCommandSize = 256;
// One client at a time, each for at most this long: a client that connects
// and says nothing cannot hold the server, and the others wait their turn
// in the listen queue.
constexpr int kClientDeadlineMs = 1000;
// A full listen queue drains at one client per deadline at worst; a starting
// process gives the queue this long before it calls the name unanswering.
constexpr int kBusyWaitMs = 2500;

std::string commandPipeName;
int serverEnd = -1;
int wakeEnd = -1;  // an eventfd, readable once the stop has begun
std::thread serverThread;
std::atomic<bool> pipeRunning{true};

socklen_t AbstractAddress(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace. Longer names are cut.
  size_t length = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool PeerIsThisUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == geteuid();
}

enum class Probe { kNobody, kSameUser, kOtherUser, kBusy };

// Connects to the name without ever blocking: a served name whose listen
// queue is full refuses with EAGAIN instead of making connect() wait.
Probe ProbeName(const std::string& name, int& connected) {
  connected = -1;
  sockaddr_un addr;
  const socklen_t length = AbstractAddress(name, addr);
  const long long end = NowMs() + kBusyWaitMs;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Probe::kNobody;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0) {
      const bool same = PeerIsThisUser(fd);
      connected = fd;
      return same ? Probe::kSameUser : Probe::kOtherUser;
    }
    const int error = errno;
    close(fd);
    if (error != EAGAIN && error != EINTR) return Probe::kNobody;
    if (NowMs() >= end) return Probe::kBusy;
    poll(nullptr, 0, 50);
  }
}

void WriteAll(int fd, const char* data, size_t size) {
  const long long end = NowMs() + kClientDeadlineMs;
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      const long long left = end - NowMs();
      pollfd p{fd, POLLOUT, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return;
      continue;
    }
    if (n <= 0) return;  // a failed write is ignored
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Reads and drops at most one command from a client of this user, for at
// most the deadline, and leaves early when the stop begins. Clients of
// other users are closed unread.
void ServeClient(int client) {
  if (PeerIsThisUser(client)) {
    char buffer[kCommandSize];
    size_t got = 0;
    const long long end = NowMs() + kClientDeadlineMs;
    while (got < sizeof buffer && pipeRunning) {
      const long long left = end - NowMs();
      if (left <= 0) break;
      pollfd p[2] = {{client, POLLIN, 0}, {wakeEnd, POLLIN, 0}};
      const int ready = poll(p, 2, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || p[1].revents != 0) break;
      const ssize_t n = recv(client, buffer + got, sizeof buffer - got, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  close(client);
}

}  // namespace

std::string CommandPipeName() {
  const char* user = std::getenv("USER");
  if (!user) return "veltophone";
  std::string name = std::string("veltophone-") + user;
  if (name.size() > 1023) name.resize(1023);
  return name;
}

PipeStart StartCommandPipe() {
  if (serverEnd >= 0) return PipeStart::kServing;
  commandPipeName = CommandPipeName();
  int client = -1;
  switch (ProbeName(commandPipeName, client)) {
    case Probe::kSameUser: {
      char empty[kCommandSize] = {};
      WriteAll(client, empty, sizeof empty);
      close(client);
      commandPipeName.clear();
      return PipeStart::kSecondInstance;
    }
    case Probe::kOtherUser:
      // Nothing is sent to a stranger.
      close(client);
      commandPipeName.clear();
      return PipeStart::kHeldByOtherUser;
    case Probe::kBusy:
      commandPipeName.clear();
      return PipeStart::kNotAnswering;
    case Probe::kNobody:
      break;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un addr;
  socklen_t length = AbstractAddress(commandPipeName, addr);
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0 || wake < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 || listen(fd, 64) != 0) {
    // Runs without the single-instance guard; no server thread.
    if (fd >= 0) close(fd);
    if (wake >= 0) close(wake);
    commandPipeName.clear();
    return PipeStart::kServing;
  }
  serverEnd = fd;
  wakeEnd = wake;
  pipeRunning = true;
  serverThread = std::thread(CommandPipeServer);
  return PipeStart::kServing;
}

int CommandPipeServer() {
  while (pipeRunning) {
    pollfd p[2] = {{serverEnd, POLLIN, 0}, {wakeEnd, POLLIN, 0}};
    const int ready = poll(p, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents != 0 || !pipeRunning) break;
    if ((p[0].revents & (POLLERR | POLLNVAL)) != 0) {
      // The end is broken: wait for the stop rather than spin.
      pollfd wake{wakeEnd, POLLIN, 0};
      poll(&wake, 1, -1);
      break;
    }
    const int client = accept4(serverEnd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client >= 0) ServeClient(client);
  }
  return 0;
}

void StopCommandPipe() {
  if (serverEnd < 0) return;
  pipeRunning = false;
  // No connect here: a full listen queue would make it wait for good. The
  // eventfd wakes the server wherever it waits; the shutdown turns away
  // whoever is still queued.
  const uint64_t one = 1;
  ssize_t ignored = write(wakeEnd, &one, sizeof one);
  (void)ignored;
  shutdown(serverEnd, SHUT_RDWR);
  if (serverThread.joinable()) serverThread.join();
  close(serverEnd);
  close(wakeEnd);
  serverEnd = -1;
  wakeEnd = -1;
  commandPipeName.clear();
}

}  // namespace qv
