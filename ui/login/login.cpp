// LoginWin: the login attempt, its thread and the hand-over to the main
// window.
#include "sip/sip.h"
#include "storage/config.h"
#include "storage/hooks.h"
#include "storage/reply_field.h"
#include "ui/login/login_win.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/shell.h"
#include "ui/shared/reply_texts.h"
#include "web/request_pool.h"
#include "web/service_client.h"
#include "web/sign.h"

void LoginWin::LoginClick() {
  if (tk::CControlUI* button = m_PaintManager.FindControl(u"login_btn")) button->SetEnabled(false);
  if (userEdit != nullptr && passwordEdit != nullptr) {
    if (userEdit->GetText().empty()) {
      qv::ShowMessage(nullptr, u"请输入用户名");
      EnableLoginButton();
      return;
    }
    if (passwordEdit->GetText().empty()) {
      qv::ShowMessage(nullptr, u"请输入密码");
      EnableLoginButton();
      return;
    }
  }
  StartLogin();
}

void LoginWin::StartLogin() {
  if (userEdit == nullptr || passwordEdit == nullptr) {
    tk::MessageBox(nullptr, u"程序运行错误，请联系客服反馈", u"错误", tk::MB_OK);
    return;
  }
  phone = userEdit->GetText();
  password = passwordEdit->GetText();
  auto* check = dynamic_cast<tk::CCheckBoxUI*>(m_PaintManager.FindControl(u"check_pwd"));
  const bool remember = check == nullptr || check->GetCheck();

  const std::u16string config = qv::ReadConfig();
  std::u16string rememberedPassword, rememberedUser;
  if (!config.empty()) {
    rememberedPassword = qv::ReplyField(config, u"pwd", u',', u'=');
    rememberedUser = qv::ReplyField(config, u"user", u',', u'=');
  } else {
    userChanged = true;
  }
  // The box shows the remembered password already scrambled; anything
  // typed is scrambled here, so the request always carries that form.
  if (password != rememberedPassword) password = qv::ScramblePassword(password);
  if (phone != rememberedUser) userChanged = true;

  qv::SetConfigValue(u"user", phone);
  qv::SetConfigValue(u"pwd", remember ? std::u16string_view(password) : std::u16string_view());

  sign = qv::SignAnsiText(phone + salt);

  // The login request on a request thread: the request, its one message,
  // then the result handed to this window on the user-interface thread.
  qv::RunOnRequestThread([this, phone = phone, password = password, sign = sign] {
    const qv::api::LoginReply reply = qv::api::LogIn(phone, password, sign);
    const std::u16string_view message = qv::ReplyText(reply.code);
    if (!message.empty()) tk::MessageBox(nullptr, message, u"提示", tk::MB_OK);
    PostCall([this, text = reply.text] { OnLoginReply(text); });
  });

  if (userEdit != nullptr) m_PaintManager.SetTimer(userEdit, kLoginTimerId, 1000);
}

void LoginWin::OnLoginReply(const std::u16string& reply) {
  if (reply.empty()) {
    EnableLoginButton();
    return;
  }
  uid = qv::ReplyField(reply, u"uid");
  if (qv::ReplyField(reply, u"result") == u"0") {
    // The button stays disabled. The login is finished now, by the timer's
    // own handler: the reply is in, nothing is left to wait a tick for.
    loginSucceeded = true;
    TimerTick();
  } else {
    EnableLoginButton();
  }
}

void LoginWin::FinishLogin() {
  password = qv::ScramblePassword(password);  // plain again
  qv::RegisterSipAccount(phone, password, userChanged);
  if (!onLoggedIn) return;
  onLoggedIn(LoginAccount{phone, uid, password, GetWindowRect()});
  Close(1);
}
