// LoginWin: the window, its controls and its notifications.
#include "ui/login/login_win.h"

#include <thread>

#include "sip/sip.h"
#include "storage/config.h"
#include "storage/hooks.h"
#include "storage/reply_field.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/shell.h"
#include "web/service_hosts.h"

// Nothing to set up or tear down: members carry their own initial values, and the object is only
// dropped at process exit.
LoginWin::LoginWin() = default;
LoginWin::~LoginWin() = default;

std::u16string LoginWin::GetWindowClassName() const { return u"LoginWin"; }
std::u16string LoginWin::GetSkinFolder() { return u"Skins/"; }
std::u16string LoginWin::GetSkinFile() { return u"LoginWin.xml"; }
void LoginWin::OnFinalMessage(tk::HWND) {}
const char16_t* LoginWin::GetItemText(tk::CControlUI*, int, int) { return nullptr; }

LoginWin* LoginWin::Open(LoggedInHandler handler, bool changed) {
  // Kept even when the window cannot be made: its threads may hold it.
  auto* login = tk::KeepUntilExit(new LoginWin());
  // When Create fails, the caller gets null and no handler is stored.
  if (login->Create(nullptr, u"登录", tk::WS_VISIBLE | tk::WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 550) == nullptr) {
    return nullptr;
  }
  if (!login->GetSkinError().empty()) {
    // Without its skin the window would be an empty frame that nothing can
    // close: say so and end, as the close button would.
    tk::MessageBox(nullptr, u"程序运行错误，请联系客服反馈", u"错误", tk::MB_OK);
    login->DestroyWindow();
    qv::ShutdownSipEngine(0);
    tk::PostQuitMessage(0);
    return nullptr;
  }
  login->onLoggedIn = std::move(handler);
  // The caller's flag can only turn userChanged on, never clear it.
  login->userChanged = login->userChanged || changed;
  login->CenterWindow();
  login->ShowWindow(tk::SW_SHOW);
  login->SetForeground();
  return login;
}

tk::LRESULT LoginWin::HandleMessage(tk::UINT uMsg, tk::WPARAM wParam, tk::LPARAM lParam) {
  if (uMsg == tk::WM_NCLBUTTONDBLCLK) return 0;
  return tk::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void LoginWin::InitWindow() {
  tk::CPaintManagerUI& pm = m_PaintManager;
  // The data folder is made before the settings file is read below.
  if (tk::CControlUI* title = pm.FindControl(qv::kTitleLabel)) title->SetText(qv::LoginWindowTitle());
  qv::CreateDataFolder();

  loginButton = pm.FindControl(u"login_btn");
  registerButton = pm.FindControl(u"registerBtn");
  confirmBox = pm.FindControl(u"ContainerPwd2");
  userEdit = pm.FindControl(u"user");
  passwordEdit = pm.FindControl(u"password");
  password2Edit = pm.FindControl(u"password2");
  // The registration-only second password row starts hidden, since the window opens in the login
  // view.
  if (confirmBox != nullptr) confirmBox->SetVisible(false);

  const std::u16string config = qv::ReadConfig();
  if (userEdit != nullptr && !config.empty()) {
    userEdit->SetText(qv::ReplyField(config, u"user", u',', u'='));
    if (passwordEdit != nullptr) {
      const std::u16string pwd = qv::ReplyField(config, u"pwd", u',', u'=');
      if (!pwd.empty()) {
        // The box is ticked only when a password is remembered; otherwise it keeps the state the
        // skin gives it.
        if (auto* check = dynamic_cast<tk::CCheckBoxUI*>(pm.FindControl(u"check_pwd"))) check->SetCheck(true);
      }
      passwordEdit->SetText(pwd);
    }
  }

  // The detached thread gets this raw pointer; Open keeps the object until exit, so the pointer
  // outlives the window.
  std::thread(UpdateNoticeThread, this).detach();
  // The start timer shares TimerTick with the login timer; Notify routes any timer from the "user"
  // box there.
  if (userEdit != nullptr) pm.SetTimer(userEdit, kStartTimerId, 1000);
}

void LoginWin::Notify(tk::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::u16string& name = msg.pSender->GetName();
  if (msg.sType == tk::kNotifyClick) {
    if (name == u"closebtn") {
      // Closing the login window ends the process.
      qv::ShutdownSipEngine(0);
      tk::PostQuitMessage(0);
    } else if (HandleSizeButton(name)) {
      // minimise, maximise or restore
    } else if (name == u"reset_password") {
      OpenPasswordRetrieval();
    } else if (name == u"registerBtn") {
      // The same two buttons serve both views: in the login view "registerBtn" switches to
      // registration, and in the registration view it submits; "login_btn" does the opposite.
      if (viewMode == LoginView::kLogin) {
        ShowRegisterView();
      } else {
        Register();
      }
    } else if (name == u"login_btn") {
      if (viewMode == LoginView::kLogin) {
        LoginClick();
      } else {
        ShowLoginView();
      }
    }
  } else if (msg.sType == tk::kNotifyTimer && name == u"user") {
    TimerTick();
  } else if (msg.sType == tk::kNotifyReturn && (name == u"user" || name == u"password")) {
    // Return in a box of the login view does what the login button does.
    if (viewMode == LoginView::kLogin && loginButton != nullptr && loginButton->IsEnabled()) LoginClick();
  }
}

void LoginWin::EnableLoginButton() {
  if (loginButton != nullptr) loginButton->SetEnabled(true);
}

void LoginWin::TimerTick() {
  // The success flag is cleared first, so a later tick cannot finish the same login twice.
  if (loginSucceeded) {
    loginSucceeded = false;
    FinishLogin();
    if (userEdit != nullptr) m_PaintManager.KillTimer(userEdit);
  } else if (updateWanted.exchange(false)) {
    std::string site = qv::ServiceBase(qv::Service::Site) + "/";
    // Each byte of the address becomes one UTF-16 unit, which fits an ASCII address.
    tk::ShellOpen(std::u16string(site.begin(), site.end()));
    qv::ShutdownSipEngine(0);
    tk::PostQuitMessage(0);
  }
}
