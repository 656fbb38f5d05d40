// MainMeun::ChangePassword: the password change and the switch of the
// client to the new password on success.
#include "sip/sip.h"
#include "storage/config.h"
#include "ui/account/main_meun.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/shell.h"
#include "storage/reply_field.h"
#include "ui/shared/reply_texts.h"
#include "ui/shared/service_call.h"
#include "web/service_client.h"
#include "web/sign.h"

namespace {

constexpr size_t kMinPasswordLength = 5;

std::u16string TextOf(tk::CControlUI* control) { return control != nullptr ? control->GetText() : std::u16string(); }

}  // namespace

void MainMeun::ChangePassword() {
  if (mainWindow == nullptr) return;
  QVUI& main = *mainWindow;
  const std::u16string oldPassword = TextOf(oldPasswordEdit);
  const std::u16string newPassword = TextOf(newPasswordEdit);
  const std::u16string confirmation = TextOf(confirmPasswordEdit);
  auto refuse = [this](std::u16string_view text, tk::CControlUI* focus) {
    tk::MessageBox(nullptr, text, u"提示", tk::MB_OK);
    FocusControl(focus);
  };
  if (oldPassword.empty()) return refuse(u"请输入旧的密码", oldPasswordEdit);
  if (oldPassword.size() < kMinPasswordLength) return refuse(u"旧密码长度不能小于5位", oldPasswordEdit);
  if (newPassword.empty()) return refuse(u"请输入新的密码", newPasswordEdit);
  if (newPassword.size() < kMinPasswordLength) return refuse(u"新密码长度不能小于5位", newPasswordEdit);
  if (confirmation.empty()) return refuse(u"请输入确认密码", confirmPasswordEdit);
  if (confirmation != newPassword) return refuse(u"输入的新密码不一相同，请重新输入", newPasswordEdit);
  // The SIP account registers again with the new password: not under a call.
  if (RefuseDuringCall(u"正在通话中，请结束通话后再修改密码")) return;

  HoldButton(u"submitChangepwdBtn", true);
  // The reply belongs to the main window: once the service has the new
  // password, the client must use it whether or not the centre is open.
  qv::ReplyToken centre = replyGuard_.Token();
  qv::CallService(
      main.RepliesToken(),
      [account = main.RequestAccount(), oldPassword, newPassword] {
        return qv::api::ChangePassword(account, oldPassword, newPassword);
      },
      [this, &main, centre, newPassword](qv::api::ChangePasswordCode code) {
        const bool centreOpen = !centre.expired();
        HoldButton(u"submitChangepwdBtn", false);
        if (code != qv::api::ChangePasswordCode::kChanged) {
          if (centreOpen) Tell(qv::ReplyText(code));
          return;
        }
        tk::MessageBox(centreOpen ? GetHWND() : main.mainHwnd, qv::ReplyText(code), u"提示", tk::MB_OK);
        // A password is remembered only when the subscriber asked for it at
        // login; a change does not start remembering one.
        const std::u16string scrambledNew = qv::ScramblePassword(newPassword);
        const std::u16string remembered = qv::ReplyField(qv::ReadConfig(), u"pwd", u',', u'=');
        if (!remembered.empty()) qv::SetConfigValue(u"pwd", scrambledNew);
        main.password = qv::ScramblePassword(scrambledNew);
        qv::RemoveSipAccount();
        qv::RegisterSipAccount(main.phone, main.password, true);
        if (centreOpen) CloseAccountCentre();
      });
}
