// The phone's entry point: the SIP engine first (it also refuses a second
// instance for the same user), then the toolkit, the flow of login and main
// windows (app/phone_flow.h), and the message loop.
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include <thread>

#include "app/phone_flow.h"
#include "app/start_up.h"
#include "sip/sip.h"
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

}  // namespace

int main() {
  // The engine holds the per-user instance lock, so a second start ends
  // here, silently, before any window exists.
  if (qv::StartSipEngine() != 0) return 0;
  // Message boxes and sounds must reach the desktop before the first window
  // can ask for them.
  InstallDesktopPlatform();
  tk::InstallStorageHooks();
  tk::CPaintManagerUI::SetInstance(nullptr);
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
