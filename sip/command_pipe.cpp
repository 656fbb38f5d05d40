#include "command_pipe.h"

#include "config_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

int serverEnd = -1;
int wakeEnd = -1;    // an eventfd, readable once the stop has begun
int folderEnd = -1;  // the pipe's folder, held open while serving
std::string pipeName;        // the socket's name in that folder
dev_t socketDevice = 0;      // the socket file this process made
ino_t socketInode = 0;
std::thread serverThread;
std::atomic<bool> pipeRunning{true};

// The runtime folder when the base directory rules hold for it: the
// user's own and closed to everyone else.
bool PrivateRuntimeFolder(const char* path) {
  struct stat st {};
  return path && *path == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

std::string PipeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (PrivateRuntimeFolder(runtime)) return runtime;
  const std::string cache = XdgFolder("XDG_CACHE_HOME", ".cache");
  return cache.empty() ? std::string() : cache + "/veltophone";
}

// "veltophone-$USER", a name in one folder whatever USER holds.
std::string PipeName() {
  const char* user = std::getenv("USER");
  if (!user) return "veltophone";
  std::string name = std::string("veltophone-") + user;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  if (name.size() > 64) name.resize(64);
  return name;
}

// The socket address of `name` in the folder open as `folder`: its full
// path when that fits the address, else the same path through the
// process's descriptor of the folder.
socklen_t PipeAddress(const std::string& folderPath, int folder, const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::string path = folderPath + "/" + name;
  if (path.size() >= sizeof addr.sun_path) path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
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
// queue is full refuses with EAGAIN instead of making connect() wait. A
// socket file nobody serves (left by a crash) refuses the connection: that
// is nobody.
Probe ProbeName(const sockaddr_un& addr, socklen_t length, int& connected) {
  connected = -1;
  const long long end = NowMs() + kBusyWaitMs;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Probe::kNobody;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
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

std::string CommandPipeName() { return PipeFolder() + "/" + PipeName(); }

PipeStart StartCommandPipe() {
  if (serverEnd >= 0) return PipeStart::kServing;
  const std::string folderPath = PipeFolder();
  switch (folderPath.empty() ? FolderState::kNoHome : MakePrivateFolder(folderPath)) {
    case FolderState::kPrivate: break;
    case FolderState::kNotAFolder:
    case FolderState::kOtherOwner:
    case FolderState::kWritableByOthers:
      // Whoever controls the folder controls the name.
      return PipeStart::kHeldByOtherUser;
    case FolderState::kNoHome:
    case FolderState::kCannotCreate:
      // Runs without the single-instance guard.
      return PipeStart::kServing;
  }
  const int folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return PipeStart::kServing;
  const std::string name = PipeName();
  sockaddr_un addr;
  const socklen_t length = PipeAddress(folderPath, folder, name, addr);
  // Starts of this user take turns from the probe to the listen, so that a
  // socket one of them has just bound is never taken for a stale one.
  const int turn = openat(folder, (name + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (turn >= 0) {
    while (flock(turn, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  auto finish = [&](PipeStart result) {
    if (turn >= 0) close(turn);
    if (result != PipeStart::kServing || serverEnd < 0) close(folder);
    return result;
  };
  int client = -1;
  switch (ProbeName(addr, length, client)) {
    case Probe::kSameUser: {
      char empty[kCommandSize] = {};
      WriteAll(client, empty, sizeof empty);
      close(client);
      return finish(PipeStart::kSecondInstance);
    }
    case Probe::kOtherUser:
      // Nothing is sent to a stranger.
      close(client);
      return finish(PipeStart::kHeldByOtherUser);
    case Probe::kBusy:
      return finish(PipeStart::kNotAnswering);
    case Probe::kNobody:
      break;
  }
  // What is left in the name's place is this user's own (the folder is):
  // a socket nobody serves any more.
  unlinkat(folder, name.c_str(), 0);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct stat made {};
  if (fd < 0 || wake < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 || listen(fd, 64) != 0 ||
      fstatat(folder, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
    // Runs without the single-instance guard; no server thread.
    if (fd >= 0) close(fd);
    if (wake >= 0) close(wake);
    return finish(PipeStart::kServing);
  }
  serverEnd = fd;
  wakeEnd = wake;
  folderEnd = folder;
  pipeName = name;
  socketDevice = made.st_dev;
  socketInode = made.st_ino;
  pipeRunning = true;
  serverThread = std::thread(CommandPipeServer);
  return finish(PipeStart::kServing);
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
  // The name goes with the server, unless a later start has already put
  // a socket of its own there.
  struct stat now {};
  if (fstatat(folderEnd, pipeName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == socketDevice &&
      now.st_ino == socketInode) {
    unlinkat(folderEnd, pipeName.c_str(), 0);
  }
  close(serverEnd);
  close(wakeEnd);
  close(folderEnd);
  serverEnd = -1;
  wakeEnd = -1;
  folderEnd = -1;
  pipeName.clear();
}

}  // namespace qv
