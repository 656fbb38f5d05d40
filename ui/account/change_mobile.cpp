// MainMeun::ChangeMobile: rebinding the account to a new mobile number,
// and the switch of the whole client to that number on success.
#include <filesystem>
#include <system_error>

#include "sip/sip.h"
#include "storage/config.h"
#include "storage/text.h"
#include "ui/account/main_meun.h"
#include "ui/main/qvui.h"
#include "ui/main/worker_task.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/shell.h"
#include "ui/shared/reply_texts.h"
#include "ui/shared/service_call.h"
#include "web/service_client.h"

namespace {

// The call log is kept per number: the old number's history goes with the
// account, so the records view is not empty after the change. A log the
// new number already has is left as it is (it is that number's history).
void MoveCallLog(QVUI& main) {
  const std::u16string target = qv::DataFolder() + u"/calledLog" + main.phone + u".called";
  if (target == main.callLogPath) return;
  std::error_code error;
  const std::filesystem::path from(qv::ToUtf8(main.callLogPath));
  const std::filesystem::path to(qv::ToUtf8(target));
  if (!main.callLogPath.empty() && std::filesystem::exists(from, error) && !std::filesystem::exists(to, error)) {
    std::filesystem::rename(from, to, error);
  }
  main.callLogPath = target;
}

}  // namespace

bool MainMeun::RefuseDuringCall(std::u16string_view what) {
  if (mainWindow == nullptr) return false;
  // A line keeps its number from the attempt to the end of the call.
  for (const auto& line : mainWindow->lineInfo) {
    if (!line[kLineNumber].empty()) {
      tk::MessageBox(nullptr, what, u"提示", tk::MB_OK);
      return true;
    }
  }
  return false;
}

void MainMeun::ChangeMobile() {
  if (mainWindow == nullptr) return;
  QVUI& main = *mainWindow;
  tk::CControlUI* edit = m_PaintManager.FindControl(u"newmobile");
  const std::u16string number = edit != nullptr ? edit->GetText() : std::u16string();
  if (number.empty()) {
    tk::MessageBox(nullptr, u"请输入新手机号码", u"提示", tk::MB_OK);
    FocusControl(edit);
    return;
  }
  // The SIP account moves to the new number: a call on the old one would
  // lose its registration halfway through.
  if (RefuseDuringCall(u"正在通话中，请结束通话后再改绑手机号")) return;

  // The old number's registration goes while its credentials still hold:
  // once the service has moved the account, the SIP server refuses the
  // old number's un-registration, and calls for that number would go on
  // ringing here until the registration expires.
  qv::RemoveSipAccount();
  HoldButton(u"save_changeBtn", true);
  // The reply belongs to the main window: the service moves the account
  // whether or not the centre is still open, and the client must follow.
  // The centre's own part (its box, its button, closing it) is done only
  // while it is there.
  qv::ReplyToken centre = replyGuard_.Token();
  qv::CallService(
      main.RepliesToken(), [account = main.RequestAccount(), number] { return qv::api::ChangeMobile(account, number); },
      [this, &main, centre, number](qv::api::ChangeMobileCode code) {
        const bool centreOpen = !centre.expired();
        HoldButton(u"save_changeBtn", false);
        if (code != qv::api::ChangeMobileCode::kBound) {
          if (centreOpen) Tell(qv::ReplyText(code));
          qv::RegisterSipAccount(main.phone, main.password, true);
          return;
        }
        tk::MessageBox(centreOpen ? GetHWND() : main.mainHwnd, qv::ReplyText(code), u"提示", tk::MB_OK);
        // The number changes first, so everything below already works with it.
        main.phone = number;
        qv::SetConfigValue(u"user", number);
        MoveCallLog(main);
        main.BuildCallRecordList(u"");
        StartWorkerTask(WorkerCommand::kShowSubscriberKind);
        qv::RegisterSipAccount(main.phone, main.password, true);
        if (centreOpen) CloseAccountCentre();
      });
}
