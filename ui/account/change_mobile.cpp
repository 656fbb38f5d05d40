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
#include "web/http_get.h"
#include "storage/reply_field.h"
#include "web/service_hosts.h"
#include "web/sign.h"
#include "web/url.h"

namespace {

std::u16string_view ChangeMobileMessage(std::u16string_view result) {
  if (result == u"0") return u"绑定成功";
  if (result == u"-2") return u"密码错误";
  if (result == u"-3") return u"新手机号错误";
  if (result == u"-4") return u"新手机号已被注册绑定";
  if (result == u"-5") return u"账户余额不足，不允许改绑";
  if (result == u"-6") return u"Sign错误";
  if (result == u"-10") return u"后台程序错误";
  return u"未知错误，请联系客服";
}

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
  const std::string url = qv::BuildUrl(qv::ServiceBase(qv::Service::Api), "/change_phone",
                                       {{"old_phone", main.phone},
                                        {"new_phone", number},
                                        {"pwd", qv::ScramblePassword(main.password)},
                                        {"sign", qv::SignText(main.phone + main.salt)}});
  const std::u16string result = qv::ReplyField(qv::HttpGet(url, ""), u"result");
  tk::MessageBox(nullptr, ChangeMobileMessage(result), u"提示", tk::MB_OK);
  if (result != u"0") {
    qv::RegisterSipAccount(main.phone, main.password, true);
    return;
  }

  // The number changes first, so everything below already works with it.
  main.phone = number;
  qv::SetConfigValue(u"user", number);
  MoveCallLog(main);
  main.BuildCallRecordList(u"");
  StartWorkerTask(u"setUserName", "", 0);
  qv::RegisterSipAccount(main.phone, main.password, true);
  CloseAccountCentre();
}
