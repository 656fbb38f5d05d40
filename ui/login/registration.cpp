// LoginWin: the registration view and the registration request.
#include "storage/hooks.h"
#include "storage/reply_field.h"
#include "storage/text.h"
#include "ui/login/login_win.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/foreground.h"
#include "ui/toolkit/shell.h"
#include "ui/shared/reply_texts.h"
#include "web/service_client.h"
#include "web/sign.h"

namespace {

// A missing control reads as empty text, so the checks in Register treat it like an empty field.
std::u16string TextOf(tk::CControlUI* control) { return control != nullptr ? control->GetText() : std::u16string(); }

}  // namespace

// This sets the shared buttons to their register texts and shows the second-password box;
// ShowLoginView undoes each of these steps.
void LoginWin::ShowRegisterView() {
  viewMode = LoginView::kRegister;
  if (loginButton != nullptr) loginButton->SetText(u"返回登录");
  if (registerButton != nullptr) registerButton->SetText(u"提交注册");
  if (confirmBox != nullptr) confirmBox->SetVisible(true);
}

void LoginWin::ShowLoginView() {
  viewMode = LoginView::kLogin;
  if (loginButton != nullptr) loginButton->SetText(u"登  录");
  if (registerButton != nullptr) registerButton->SetText(u"注  册");
  if (confirmBox != nullptr) confirmBox->SetVisible(false);
}

// The checks run in order, and the first failure shows its message and stops. Nothing is sent
// unless the number passes IsAllDigits, is not empty, and both passwords are given and equal.
void LoginWin::Register() {
  const std::u16string number = TextOf(userEdit);
  const std::u16string first = TextOf(passwordEdit);
  const std::u16string second = TextOf(password2Edit);
  if (!qv::IsAllDigits(number)) {
    tk::MessageBox(nullptr, u"用户名有非法字符！只能是数字组成", u"提示", tk::MB_OK);
    return;
  }
  if (number.empty()) {
    tk::MessageBox(nullptr, u"请输入用户名", u"提示", tk::MB_OK);
    return;
  }
  if (first.empty() || second.empty()) {
    qv::ShowMessage(nullptr, u"请输入密码");
    return;
  }
  if (first != second) {
    qv::ShowMessage(nullptr, u"输入的两次密码不一样，请重新输入");
    return;
  }
  // Only the scrambled form of the password goes to the request, and the lambda captures copies of
  // both strings.
  const std::u16string scrambled = qv::ScramblePassword(first);
  // The window waits for the service's answer without freezing: it keeps
  // painting while its input is held.
  const tk::HWND window = GetHWND();
  tk::RunTypedInForeground(
      window, [number, scrambled] { return qv::api::Register(number, scrambled); },
      [this, window](qv::api::RegisterCode code) {
        // Every reply code, failure or success, has its text shown.
        qv::ShowMessage(nullptr, qv::ReplyText(code));
        // The handle is checked again because the window may be gone while the request runs; only
        // when FromHandle still gives this object does a successful registration set userChanged
        // and start the login.
        if (code == qv::api::RegisterCode::kRegistered && tk::CWindowWnd::FromHandle(window) == this) {
          userChanged = true;
          StartLogin();
        }
      });
}
