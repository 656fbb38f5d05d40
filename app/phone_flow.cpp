/*
 * Joins the login and main windows: Start keeps one main window object until exit and opens the
 * first login window, whose success calls HandOver; HandOver reuses that object, or makes one if
 * it is gone, fills in the account and creates its window.
 */
#include "app/phone_flow.h"

#include "ui/account/main_meun.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/shell.h"
#include "web/sign.h"

bool PhoneFlow::Start() {
  MainMeun::Install();
  theMainWindow = tk::KeepUntilExit(new QVUI());
  return OpenLogin(false) != nullptr;
}

LoginWin* PhoneFlow::OpenLogin(bool userChanged) {
  return LoginWin::Open([this](const LoginAccount& account) { HandOver(account); }, userChanged);
}

QVUI* PhoneFlow::HandOver(const LoginAccount& account) {
  QVUI* main = theMainWindow.load();
  if (main == nullptr) {
    main = tk::KeepUntilExit(new QVUI());
    theMainWindow = main;
  }
  main->phone = account.phone;
  main->uid = account.uid;
  main->password = account.password;
  // The sign covers the uid joined with this window's own salt.
  main->sign = qv::SignText(account.uid + main->salt);
  main->onUserChanged = [this] { OpenLogin(true); };
  main->mainHwnd = main->Create(nullptr, qv::kProductName, tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 0, 0, 300, 550);
  // SWP_NOSIZE keeps the 300 by 550 size from Create; only the position follows the login window.
  tk::SetWindowPos(main->mainHwnd, nullptr, account.loginRect.left, account.loginRect.top, 0, 0,
                   tk::SWP_NOSIZE | tk::SWP_NOZORDER | tk::SWP_NOACTIVATE);
  return main;
}

PhoneFlow& ThePhoneFlow() {
  static PhoneFlow flow;
  return flow;
}
