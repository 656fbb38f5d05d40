// A second process for the SIP tests.
//   qv-sip-test-helper start    StartSipEngine; prints its result; exits 10 + result
//                               after shutting down (so -1 gives 9, 0 gives 10)
//   qv-sip-test-helper signal   StartSipEngine, SIGTERM to itself, then the UI loop's
//                               part: notice it, shut down; exit 0 when all went well
//   qv-sip-test-helper stuck    StartSipEngine, SIGTERM to itself, then never shuts down
//                               (the signal's last resort must end it)
//   qv-sip-test-helper phone NUMBER PASSWORD
//                               a phone without windows for tests that play the SIP
//                               server themselves: registers, prints "pid N", then each
//                               call event as "event LINE STATE <number>|<name>" (UTF-8)
//                               and "registered" once, "sound watched" / "sound changed"
//                               as the sound server is followed; reads commands from stdin:
//                               "answer", "hangup LINE", "call LINE NUMBER", "sound?" (answers
//                               "sound now watched|changed"), "quit"
#include "sip/media.h"
#include "sip/sip.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "storage/text.h"

namespace {

// Prints the call events as they come, until `stop`.
void PrintEvents(const std::atomic<bool>& stop) {
  bool registered = false;
  bool watched = false;
  while (!stop) {
    for (const qv::CallEvent& event : qv::TakeCallEvents()) {
      std::printf("event %d %d %s|%s\n", event.line, static_cast<int>(event.state),
                  qv::ToUtf8(event.callerNumber).c_str(), qv::ToUtf8(event.callerName).c_str());
    }
    if (!registered && qv::SipAccountRegistered()) {
      registered = true;
      std::printf("registered\n");
    }
    const bool nowWatched = qv::SoundServerWatched();
    if (nowWatched != watched) std::printf("sound %s\n", nowWatched ? "watched" : "changed");
    watched = nowWatched;
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int RunPhone(const char* number, const char* password) {
  if (qv::StartSipEngine() != 0) return 3;
  qv::RegisterSipAccount(qv::Widen(number), qv::Widen(password), true);
  // As the main window does: the sound devices follow the sound server.
  qv::StartSoundDeviceWatch(std::chrono::seconds(30));
  std::printf("pid %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  std::atomic<bool> stop{false};
  std::thread printer(PrintEvents, std::cref(stop));
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    if (line == "answer") {
      qv::AcceptIncomingCall();
    } else if (line.rfind("hangup ", 0) == 0) {
      qv::TerminateLine(std::atoi(line.c_str() + 7));
    } else if (line == "sound?") {
      std::printf("sound now %s\n", qv::SoundServerWatched() ? "watched" : "changed");
      std::fflush(stdout);
    } else if (line.rfind("call ", 0) == 0) {
      const int callLine = std::atoi(line.c_str() + 5);
      const size_t space = line.find(' ', 5);
      if (space != std::string::npos) qv::InviteOnLine(callLine, qv::Widen(line.substr(space + 1)));
    }
  }
  stop = true;
  printer.join();
  qv::WaitForTerminations();
  qv::ShutdownSipEngine();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::strcmp(argv[1], "start") == 0) {
    int result = qv::StartSipEngine();
    std::printf("%d\n", result);
    std::fflush(stdout);
    qv::ShutdownSipEngine();
    return 10 + result;
  }
  if (std::strcmp(argv[1], "signal") == 0) {
    if (qv::StartSipEngine() != 0) return 3;
    if (qv::PendingShutdownSignal() != 0) return 4;
    int fd = qv::ShutdownSignalFd();
    if (fd < 0) return 5;
    kill(getpid(), SIGTERM);
    // Still alive: the handler only noted the signal.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return 6;
    if (qv::PendingShutdownSignal() != SIGTERM) return 7;
    if (!qv::SipEngineRunning()) return 8;
    qv::ShutdownSipEngine(qv::PendingShutdownSignal());
    if (qv::SipEngineRunning()) return 9;
    return 0;
  }
  if (std::strcmp(argv[1], "stuck") == 0) {
    // Asked to stop, but the shutdown never comes: the last resort must end
    // the process (exit 0 here would mean it did not).
    if (qv::StartSipEngine() != 0) return 3;
    kill(getpid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (std::strcmp(argv[1], "phone") == 0 && argc >= 4) return RunPhone(argv[2], argv[3]);
  return 2;
}
