// Start-up and shutdown of the engine, its private files, the command pipe
// guard and the shutdown signals, without a SIP server.
#include "sip/command_pipe.h"
#include "sip/config_paths.h"
#include "sip/sip.h"
#include "sip_test_support.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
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

// XDG_RUNTIME_DIR for one test (unset for ""), put back after.
class RuntimeFolder {
 public:
  explicit RuntimeFolder(const std::string& value) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (had_) setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// A private runtime folder inside the temporary home.
std::string MakeRuntime(const TempHome& home) {
  const std::string path = home.Path() + "/run";
  mkdir(path.c_str(), 0700);
  return path;
}

socklen_t SocketAddress(const std::string& path, sockaddr_un& addr, bool abstract = false) {
  addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.data(), path.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size() + 1);
}

// Connects to the pipe's socket; -1 when nobody serves it.
int ConnectTo(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr;
  const socklen_t length = SocketAddress(path, addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int Mode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

struct PipePlace {
  const char* name;
  // Makes the runtime folder (returns XDG_RUNTIME_DIR, "" to unset it).
  std::string (*runtime)(const TempHome& home);
  const char* expected;  // the pipe's folder under the temporary home
  bool needsRoot;
};

const PipePlace kPipePlaces[] = {
    {"private_runtime_folder", MakeRuntime, "/run", false},
    {"no_runtime_folder", [](const TempHome&) { return std::string(); }, "/.cache/veltophone", false},
    {"runtime_folder_open_to_reading",
     [](const TempHome& home) {
       const std::string path = MakeRuntime(home);
       chmod(path.c_str(), 0755);
       return path;
     },
     "/.cache/veltophone", false},
    {"runtime_folder_of_another_user",
     [](const TempHome& home) {
       const std::string path = MakeRuntime(home);
       chown(path.c_str(), 65534, 65534);
       return path;
     },
     "/.cache/veltophone", true},
};

class CommandPipePlace : public ::testing::TestWithParam<PipePlace> {};

TEST_P(CommandPipePlace, InAFolderOnlyTheUserCanWriteTo) {
  const PipePlace& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempHome home;
  RuntimeFolder runtime(c.runtime(home));
  setenv("USER", "alice", 1);
  const std::string folder = home.Path() + c.expected;
  EXPECT_EQ(qv::CommandPipeName(), folder + "/veltophone-alice");
  ASSERT_EQ(qv::StartCommandPipe(), qv::PipeStart::kServing);
  EXPECT_EQ(Mode(folder), 0700);
  const int client = ConnectTo(qv::CommandPipeName());
  EXPECT_GE(client, 0);
  if (client >= 0) close(client);
  qv::StopCommandPipe();
  // Gone with the server.
  EXPECT_EQ(Mode(folder + "/veltophone-alice"), -1);
  unsetenv("USER");
  EXPECT_EQ(qv::CommandPipeName(), folder + "/veltophone");
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandPipePlace, ::testing::ValuesIn(kPipePlaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandPipe, SecondProcessOfTheSameUserIsRefused) {
  TempHome home;
  RuntimeFolder runtime(MakeRuntime(home));
  ASSERT_EQ(qv::StartSipEngine(), 0);
  EXPECT_EQ(RunHelper("start"), 10 - 1);
  // The first one goes on unaffected and still serves the pipe.
  EXPECT_TRUE(qv::SipEngineRunning());
  EXPECT_EQ(RunHelper("start"), 10 - 1);
  // Another user name gets an instance of its own.
  std::string user = std::getenv("USER");
  setenv("USER", (user + "-other").c_str(), 1);
  EXPECT_EQ(RunHelper("start"), 10 + 0);
  setenv("USER", user.c_str(), 1);
  qv::ShutdownSipEngine();
  // Once the first has ended, the next start is allowed.
  EXPECT_EQ(RunHelper("start"), 10 + 0);
}

TEST(CommandPipe, ASocketLeftByACrashIsReplaced) {
  TempHome home;
  RuntimeFolder runtime(MakeRuntime(home));
  // Bound, never served: what a process that died leaves behind.
  const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr;
  const socklen_t length = SocketAddress(qv::CommandPipeName(), addr);
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&addr), length), 0);
  close(dead);
  struct stat left {};
  ASSERT_EQ(lstat(qv::CommandPipeName().c_str(), &left), 0);
  ASSERT_TRUE(S_ISSOCK(left.st_mode));
  ASSERT_EQ(qv::StartCommandPipe(), qv::PipeStart::kServing);
  EXPECT_EQ(RunHelper("start"), 10 - 1);
  qv::StopCommandPipe();
  EXPECT_EQ(RunHelper("start"), 10 + 0);
}

TEST(CommandPipe, ClientGetsNoAnswerAndSilentClientDoesNotBlockStop) {
  TempHome home;
  RuntimeFolder runtime(MakeRuntime(home));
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
  RuntimeFolder runtime(MakeRuntime(home));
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

// Another user takes the pipe's name first wherever it can: in the abstract
// namespace (where the name once lived) and in a shared folder the user's
// XDG_RUNTIME_DIR wrongly names. The phone starts all the same, its pipe in
// a private folder, and sends the squatter nothing.
TEST(CommandPipe, ANameTakenByAnotherUserDoesNotStopThePhone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempHome home;
  chmod(home.Path().c_str(), 0711);  // the squatter may pass through, not look
  const std::string shared = home.Path() + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  chmod(shared.c_str(), 01777);
  RuntimeFolder runtime(shared);
  const std::string name = "veltophone-" + std::string(std::getenv("USER"));
  const std::string inShared = shared + "/" + name;
  int ready = -1, go = -1;
  const pid_t squatter = AsOtherUser(
      [&name, &inShared](int report, int goOn) {
        int fds[2] = {socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0), socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0)};
        sockaddr_un addr[2];
        const socklen_t length[2] = {SocketAddress(name, addr[0], true), SocketAddress(inShared, addr[1])};
        for (int i = 0; i < 2; ++i) {
          if (bind(fds[i], reinterpret_cast<sockaddr*>(&addr[i]), length[i]) != 0 || listen(fds[i], 8) != 0) return 91 + i;
        }
        char one = 'r';
        if (write(report, &one, 1) != 1) return 93;
        char wait;
        if (read(goOn, &wait, 1) < 0) return 94;
        for (int fd : fds) {
          int client = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
          char buffer[256];
          if (client >= 0 && recv(client, buffer, sizeof buffer, 0) > 0) return 1;
        }
        return 0;
      },
      ready, go);
  ASSERT_GT(squatter, 0);
  char got = 0;
  ASSERT_EQ(read(ready, &got, 1), 1) << "the squatter could not take the names";
  EXPECT_EQ(qv::CommandPipeName(), home.Path() + "/.cache/veltophone/" + name);
  EXPECT_EQ(qv::StartCommandPipe(), qv::PipeStart::kServing);
  EXPECT_EQ(RunHelper("start"), 10 - 1);  // and the phone's own second start still finds it
  qv::StopCommandPipe();
  EXPECT_EQ(RunHelper("start"), 10 + 0);
  close(go);
  close(ready);
  EXPECT_EQ(WaitChild(squatter), 0) << "the squatter received a command";
}

// Another user cannot reach the pipe at all; were it reached, the server
// would drop it unread.
TEST(CommandPipe, AnotherUserCannotTalkToThePipe) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempHome home;
  chmod(home.Path().c_str(), 0711);
  RuntimeFolder runtime(MakeRuntime(home));
  ASSERT_EQ(qv::StartCommandPipe(), qv::PipeStart::kServing);
  const std::string path = qv::CommandPipeName();
  int ready = -1, go = -1;
  // 0 when the stranger cannot connect, or is closed on unanswered.
  const pid_t stranger = AsOtherUser(
      [&path](int, int) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr;
        const socklen_t length = SocketAddress(path, addr);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) return errno == EACCES ? 0 : 94;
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
  qv::ShutdownSipEngine();
  EXPECT_FALSE(qv::SipEngineRunning());
  qv::ShutdownSipEngine();
  EXPECT_FALSE(qv::SipEngineRunning());
  // Operations after shutdown do nothing.
  EXPECT_FALSE(qv::InviteOnLine(0, u"13800000000"));
  qv::TerminateLine(0);
  qv::AcceptIncomingCall();
  EXPECT_FALSE(qv::ResumeLine(0));
  EXPECT_EQ(qv::LineState(0), qv::CallState::kNone);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another user planted an engine configuration and factory file in a
// folder the phone is started in: the engine neither reads them nor writes
// the account into them; its own files are the user's alone.
TEST(EngineLifecycle, PlantedFilesInTheWorkingFolderAreIgnored) {
  TempHome home;
  const std::string planted = "[sip]\nplanted_setting=1\n[proxy_0]\nreg_proxy=<sip:203.0.113.9;transport=tcp>\n";
  for (const char* name : {"veltophonerc", "veltophonerc.factory"}) {
    std::ofstream(home.Path() + "/" + name) << planted;
  }
  ASSERT_EQ(qv::StartSipEngine(), 0);
  qv::RegisterSipAccount(u"13800000009", u"Planted-Test-1", true);
  qv::ShutdownSipEngine();
  for (const char* name : {"veltophonerc", "veltophonerc.factory"}) {
    EXPECT_EQ(FileText(home.Path() + "/" + name), planted) << name;
  }
  const std::string folder = home.Path() + "/config/Linphone";
  const std::string own = FileText(folder + "/veltophonerc");
  EXPECT_NE(own.find("13800000009"), std::string::npos);
  EXPECT_EQ(own.find("planted_setting"), std::string::npos);
  EXPECT_EQ(own.find("203.0.113.9"), std::string::npos);
  // The engine's folders and every file in them, the user's alone.
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(folder + "/plugins"), 0700);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(Mode(entry.path()), 0600) << entry.path();
    }
  }
}

// A folder others may write to stops the start before the engine or the
// command pipe exists; the phone says why (EngineFolderRefusal).
TEST(EngineLifecycle, RefusedEngineFolderStopsTheStart) {
  TempHome home;
  RuntimeFolder runtime(MakeRuntime(home));
  const std::string folder = home.Path() + "/config/Linphone";
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0777);
  EXPECT_EQ(qv::StartSipEngine(), -5);
  EXPECT_FALSE(qv::SipEngineRunning());
  EXPECT_LT(ConnectTo(qv::CommandPipeName()), 0);
  EXPECT_EQ(RunHelper("start"), 10 - 5);
  EXPECT_NE(qv::EngineFolderRefusal().find("可被其他用户写入"), std::string::npos);
  // Once the folder is the user's alone the phone starts, and it is left
  // closed to others.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(RunHelper("start"), 10 + 0);
  EXPECT_EQ(Mode(folder), 0700);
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
