// Start-up and shutdown of the engine, the command pipe guard and the
// shutdown signals, without a SIP server.
#include "sip/command_pipe.h"
#include "sip/sip.h"
#include "sip_test_support.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <vector>

extern char** environ;

namespace {

using qvtest::TempHome;

// Runs the helper program; returns its exit code (-1 when it did not exit).
int RunHelper(const char* mode) {
  const char* argv[] = {QV_SIP_TEST_HELPER_PATH, mode, nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Connects to an abstract-namespace stream socket; -1 when nobody serves it.
int ConnectTo(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(CommandPipe, NameFollowsUser) {
  TempHome home;
  setenv("USER", "alice", 1);
  EXPECT_EQ(qv::CommandPipeName(), "veltophone-alice");
  unsetenv("USER");
  EXPECT_EQ(qv::CommandPipeName(), "veltophone");
}

TEST(CommandPipe, SecondProcessOfTheSameUserIsRefused) {
  TempHome home;
  ASSERT_EQ(qv::StartSipEngine(), 0);
  EXPECT_EQ(RunHelper("start"), 10 - 1);
  // The first one goes on unaffected and still serves the pipe.
  EXPECT_TRUE(qv::SipEngineRunning());
  EXPECT_EQ(RunHelper("start"), 10 - 1);
  // Another user gets an instance of its own.
  std::string user = std::getenv("USER");
  setenv("USER", (user + "-other").c_str(), 1);
  EXPECT_EQ(RunHelper("start"), 10 + 0);
  setenv("USER", user.c_str(), 1);
  qv::ShutdownSipEngine();
  // Once the first has ended, the next start is allowed.
  EXPECT_EQ(RunHelper("start"), 10 + 0);
}

TEST(CommandPipe, ClientGetsNoAnswerAndSilentClientDoesNotBlockStop) {
  TempHome home;
  ASSERT_EQ(qv::StartCommandPipe(), qv::PipeStart::kServing);
  int client = ConnectTo(qv::CommandPipeName());
  ASSERT_GE(client, 0);
  char zeros[256] = {};
  ASSERT_EQ(write(client, zeros, sizeof zeros), 256);
  char reply[16];
  EXPECT_EQ(read(client, reply, sizeof reply), 0);  // dropped, no answer
  close(client);

  // A client that connects and says nothing must not keep the stop waiting.
  int silent = ConnectTo(qv::CommandPipeName());
  ASSERT_GE(silent, 0);
  qv::StopCommandPipe();
  close(silent);
  EXPECT_LT(ConnectTo(qv::CommandPipeName()), 0);
  qv::StopCommandPipe();  // no server end: returns at once
}

// Clients that connect and never send or close: the server serves them one
// at a time and the stop neither connects nor waits for them.
TEST(CommandPipe, HeldConnectionsDelayNeitherASecondStartNorTheStop) {
  TempHome home;
  ASSERT_EQ(qv::StartSipEngine(), 0);
  std::vector<int> held;
  for (int i = 0; i < 40; ++i) {
    const int fd = ConnectTo(qv::CommandPipeName());
    ASSERT_GE(fd, 0) << "connection " << i;
    held.push_back(fd);
  }
  EXPECT_EQ(RunHelper("start"), 10 - 1);  // still refused as a second instance
  auto stopped = std::async(std::launch::async, [] { qv::ShutdownSipEngine(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  stopped.wait();
  EXPECT_FALSE(qv::SipEngineRunning());
  for (int fd : held) close(fd);
  EXPECT_EQ(RunHelper("start"), 10 + 0);
}

// Runs body(report, go) in a child process that has become the
// unprivileged user "nobody": it writes to `report` (read from readyFd) and
// reads end-of-file from `go` once the test closes goFd. Returns its pid;
// its exit code is its answer.
template <typename Body>
pid_t AsOtherUser(Body body, int& readyFd, int& goFd) {
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(go[1]);
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(90);
    _exit(body(ready[1], go[0]));
  }
  close(ready[1]);
  close(go[0]);
  readyFd = ready[0];
  goFd = go[1];
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(CommandPipe, NameHeldByAnotherUserIsNotASecondInstance) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempHome home;
  const std::string name = qv::CommandPipeName();
  // The squatter listens first and never accepts; it reports whether
  // anything was sent to it.
  int ready = -1, go = -1;
  const pid_t squatter = AsOtherUser(
      [&name](int report, int goOn) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 || listen(fd, 8) != 0) return 91;
        char one = 'r';
        if (write(report, &one, 1) != 1) return 92;
        char wait;
        if (read(goOn, &wait, 1) < 0) return 93;
        int client = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
        if (client < 0) return 0;
        char buffer[256];
        return recv(client, buffer, sizeof buffer, 0) > 0 ? 1 : 0;
      },
      ready, go);
  ASSERT_GT(squatter, 0);
  char got = 0;
  ASSERT_EQ(read(ready, &got, 1), 1);
  EXPECT_EQ(qv::StartCommandPipe(), qv::PipeStart::kHeldByOtherUser);
  EXPECT_EQ(RunHelper("start"), 10 - 3);
  EXPECT_FALSE(qv::SipEngineRunning());
  close(go);
  close(ready);
  EXPECT_EQ(WaitChild(squatter), 0) << "the squatter received a command";
  // Once the name is free again the phone starts.
  EXPECT_EQ(RunHelper("start"), 10 + 0);
}

TEST(CommandPipe, ClientsOfAnotherUserAreDroppedUnread) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempHome home;
  ASSERT_EQ(qv::StartCommandPipe(), qv::PipeStart::kServing);
  const std::string name = qv::CommandPipeName();
  int ready = -1, go = -1;
  // The stranger connects, sends a command and waits for the server to
  // close: 0 when it did, within the time a client of ours would be given.
  const pid_t stranger = AsOtherUser(
      [&name](int, int) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) return 94;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) return 95;
        char buffer[16];
        return recv(fd, buffer, sizeof buffer, 0) <= 0 ? 0 : 96;
      },
      ready, go);
  ASSERT_GT(stranger, 0);
  EXPECT_EQ(WaitChild(stranger), 0);
  close(ready);
  close(go);
  qv::StopCommandPipe();
}

TEST(EngineLifecycle, StartCreatesFoldersAndShutdownTwiceIsHarmless) {
  TempHome home;
  ASSERT_EQ(qv::StartSipEngine(), 0);
  EXPECT_EQ(qv::StartSipEngine(), 0);  // already running
  EXPECT_TRUE(qv::SipEngineRunning());
  EXPECT_TRUE(std::filesystem::is_directory(home.Path() + "/config/Linphone/plugins"));
  qv::ShutdownSipEngine();
  EXPECT_FALSE(qv::SipEngineRunning());
  qv::ShutdownSipEngine();
  EXPECT_FALSE(qv::SipEngineRunning());
  // The engine wrote its configuration where ConfigFilePath said.
  EXPECT_TRUE(std::filesystem::exists(home.Path() + "/config/Linphone/veltophonerc"));
  // Operations after shutdown do nothing.
  EXPECT_FALSE(qv::InviteOnLine(0, u"13800000000"));
  qv::TerminateLine(0);
  qv::AcceptIncomingCall();
  EXPECT_FALSE(qv::ResumeLine(0));
  EXPECT_EQ(qv::LineState(0), qv::CallState::kNone);
}

TEST(EngineLifecycle, ShutdownWhileIterating) {
  TempHome home;
  // Shut down at once and after a few ticks, so that the shutdown meets an
  // iteration in progress; it waits for it and destroys the engine after.
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(qv::StartSipEngine(), 0);
    if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(23 * i));
    qv::ShutdownSipEngine();
    EXPECT_FALSE(qv::SipEngineRunning());
  }
}

TEST(EngineLifecycle, SignalIsOnlyNotedAndTheLoopShutsDown) {
  TempHome home;
  EXPECT_EQ(RunHelper("signal"), 0);
}

// A shutdown that hangs (the engine stuck on a sound server that went
// away) does not keep the process: it ends a few seconds after the signal,
// as a process ended by that signal would.
TEST(EngineLifecycle, ShutdownThatHangsStillEndsTheProcess) {
  TempHome home;
  EXPECT_EQ(RunHelper("stuck"), 128 + SIGTERM);
}

TEST(EngineLifecycle, LineTableEdges) {
  for (int bad : {-1, 7, 100}) {
    EXPECT_EQ(qv::LineState(bad), qv::CallState::kNone);
    EXPECT_EQ(qv::LineCallId(bad), 0u);
    EXPECT_FALSE(qv::LineHasCall(bad));
    qv::ClearLineCall(bad);
    qv::TerminateLine(bad);
  }
}

}  // namespace
