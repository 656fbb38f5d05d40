// The phone's entry point: the SIP engine first (it also refuses a second
// instance for the same user), then the toolkit, the flow of login and main
// windows (app/phone_flow.h), and the message loop.
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include <thread>

#include "app/phone_flow.h"
#include "app/start_up.h"
#include "sip/command_pipe.h"
#include "sip/config_paths.h"
#include "sip/sip.h"
#include "storage/config.h"
#include "storage/text.h"
#include "web/http_get.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/platform.h"
#include "ui/toolkit/shell.h"

namespace {

// SIGINT and SIGTERM are only noted by the engine's handlers; this thread
// waits for the note and lets the user-interface thread shut down.
void WatchShutdownSignal() {
  const int fd = qv::ShutdownSignalFd();
  if (fd < 0) return;
  std::thread([fd] {
    pollfd watch{fd, POLLIN, 0};
    while (poll(&watch, 1, -1) < 0 || (watch.revents & POLLIN) == 0) {
      if (watch.revents & (POLLNVAL | POLLERR)) return;
    }
    tk::PostToUiThread([] {
      qv::ShutdownSipEngine(qv::PendingShutdownSignal());
      tk::PostQuitMessage(0);
    });
  }).detach();
}

// Says why the phone cannot start, on stderr and in a box, before any
// other window exists.
void Refuse(std::u16string_view text) {
  std::fprintf(stderr, "veltophone: %s\n", qv::ToUtf8(text).c_str());
  std::fflush(stderr);
  tk::MessageBox(nullptr, text, u"提示", tk::MB_OK);
}

// A thread that must end before main returns (static destructors, TLS
// clean-up at exit), unless the process leaves through _exit.
struct JoinedThread {
  std::thread thread;
  ~JoinedThread() {
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

int main() {
  // HTTP and TLS set-up on the other core while the engine starts: the
  // first request (the update question, beside the login window's first
  // paint) then finds it done.
  JoinedThread httpSetUp{std::thread(qv::PrepareHttp)};
  // The engine holds the per-user instance lock, so a second start ends
  // here, silently, before any window exists. A name taken by someone else
  // is no second instance: that is said, and the exit code tells scripts
  // the phone did not run.
  const int started = qv::StartSipEngine();
  if (started == -1 || started == -2) return 0;
  // Message boxes and sounds must reach the desktop before the first window
  // can ask for them.
  InstallDesktopPlatform();
  tk::InstallStorageHooks();
  tk::CPaintManagerUI::SetInstance(nullptr);
  if (started == -5) {
    Refuse(qv::FromUtf8(qv::EngineFolderRefusal()));
    return 1;
  }
  if (started != 0) {
    const std::u16string name = qv::FromUtf8(qv::CommandPipeName());
    Refuse(started == -3 ? u"本机另一个用户的程序占用了本程序的通信通道“" + name +
                               u"”，为安全起见本程序不能启动。请联系该用户或管理员。"
                         : u"本程序的通信通道“" + name + u"”被占用且无应答，本程序无法确认是否已在运行，因此不能启动。");
    return 1;
  }
  // The data folder must be this user's alone before anything is read
  // from it or written to it.
  if (const std::u16string refusal = qv::DataFolderRefusal(); !refusal.empty()) {
    qv::ShutdownSipEngine(0);
    Refuse(refusal);
    return 1;
  }
  if (!ThePhoneFlow().Start()) {
    qv::ShutdownSipEngine(0);
    return 0;
  }
  WatchShutdownSignal();
  // Runs until "退出", the login window's close button or a signal.
  tk::CPaintManagerUI::MessageLoop();
  qv::ShutdownSipEngine(0);
  // Request threads are never waited for and may still be inside the
  // toolkit: end without running static destructors under their feet.
  std::fflush(nullptr);
  _exit(0);
}
