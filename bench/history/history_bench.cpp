// Rebuild times of the call-records page (10,000 and 20,000 records) and of
// the contacts page (1,000 and 2,000 contacts, a synthetic reply: the
// service keeps at most 500), median of several rebuilds each, and how the
// time grows when the size doubles. The first rebuild of the records page
// is printed on its own: it is what the subscriber waits for when the page
// is first opened, in memory the process has not used yet.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/call_log.h"
#include "storage/config.h"
#include "storage/files.h"
#include "storage/text.h"
#include "ui/main/qvui.h"
#include "ui/main/worker_task.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/headless/driver.h"
#include "ui/toolkit/headless/headless_platform.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/platform.h"

namespace {

// Milliseconds of one run of fn, the median of `runs`.
double MedianMs(int runs, const std::function<void()>& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

std::u16string History(int records) {
  std::u16string log;
  log.reserve(static_cast<size_t>(records) * 110);
  const std::u16string_view types[] = {u"callOut", u"callIn", u"callIn"};
  const std::u16string_view states[] = {u"Call terminated", u"answered", u"missed"};
  for (int i = 0; i < records; ++i) {
    // About one number in ten repeats: a few hundred groups per thousand calls.
    const std::u16string phone = u"139" + qv::IntText(10000000 + (i * 7919) % (records / 10 + 1));
    log += qv::FormatCallRecord(i % 4 == 0 ? u"张三" : u"", phone, u"2026-12-12 10:00:00", u"1分5秒", types[i % 3],
                                states[i % 3], i + 1);
  }
  return log;
}

std::u16string Book(int contacts) {
  std::u16string reply;
  for (int i = 0; i < contacts; ++i) {
    if (i > 0) reply += u',';
    reply += u"联系人" + qv::IntText(i) + u":1391234" + qv::IntText(1000 + i) + u":" + qv::IntText(1000 + i) + u":" +
             qv::IntText(i + 1);
  }
  return reply;
}

}  // namespace

int main() {
  // No service: the window's start-up requests fail at once.
  for (const char* host : {"QV_HOST_API", "QV_HOST_LOOKUP", "QV_HOST_CONTACTS"}) setenv(host, "127.0.0.9", 1);
  char pattern[] = "/tmp/qv-history-bench.XXXXXX";
  const std::string work = mkdtemp(pattern);
  std::filesystem::current_path(work);
  tk::headless::HeadlessPlatform& platform = tk::headless::InstallHeadless();
  platform.SetMessageBoxHandler([](const tk::headless::MessageBoxRecord&) { return tk::IDOK; });
  tk::InstallStorageHooks();
  tk::CPaintManagerUI::SetInstancePath(qv::Widen(QV_BIN_DIR "/"));
  qv::CreateDataFolder();

  auto* w = tk::KeepUntilExit(new QVUI());
  w->phone = u"13800000001";
  theMainWindow = w;
  w->mainHwnd = w->Create(nullptr, u"Velto网络电话", tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 0, 0, 300, 550);
  if (w->callRecordList == nullptr || w->contactsList == nullptr) {
    std::fprintf(stderr, "the main window has no records or contacts list\n");
    return 1;
  }
  // The window's start-up requests fail and say so in message boxes that
  // only this thread answers: let them end before measuring, so that
  // nothing of theirs runs during a rebuild or is still running at exit.
  auto requestsEnded = [&platform] {
    return platform.PumpUntil([] { return WaitForWorkerTasks(std::chrono::milliseconds(0)); }, 60000);
  };
  if (!requestsEnded()) {
    std::fprintf(stderr, "the window's start-up requests did not end\n");
    return 1;
  }

  std::printf("call-records page, rebuild from the call log (first rebuild; median of 9 after it):\n");
  double history[2] = {};
  for (int k = 0; k < 2; ++k) {
    const int n = (getenv("QV_N") ? atoi(getenv("QV_N")) : 10000) << k;
    qv::WriteTextFile(w->callLogPath, History(n), qv::WriteMode::Replace);
    const double first = MedianMs(1, [&] { w->BuildCallRecordList(u""); });
    history[k] = MedianMs(getenv("QV_RUNS") ? atoi(getenv("QV_RUNS")) : 9, [&] { w->BuildCallRecordList(u""); });
    std::printf("  %6d records: first %8.1f ms, then %8.1f ms  (%d items)\n", n, first, history[k],
                w->callRecordList->GetCount());
  }
  std::printf("  doubling the records: x%.2f\n", history[1] / history[0]);

  std::printf("contacts page, rebuild from a reply (median of 5):\n");
  double contacts[2] = {};
  for (int k = 0; k < 2; ++k) {
    const int n = 1000 << k;
    const std::u16string reply = Book(n);
    w->UpdateContactList(reply);  // warm
    contacts[k] = MedianMs(5, [&] { w->UpdateContactList(reply); });
    std::printf("  %6d contacts: %7.1f ms  (%d items)\n", n, contacts[k], w->contactsList->GetCount());
  }
  std::printf("  doubling the contacts: x%.2f\n", contacts[1] / contacts[0]);

  w->DestroyWindow();
  if (!requestsEnded()) {
    std::fprintf(stderr, "requests of the window still run at exit\n");
    return 1;
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(work);
  return 0;
}
