// The flow above the windows: start-up opens the login window, a login
// hands its account to a new main window, and a change of user in the main
// window comes back here for the next login window. The login window and
// the main window know nothing of each other; only this object joins them.
//
// User-interface thread only. One object for the life of the process.
#pragma once

#include "ui/login/login_win.h"
#include "ui/main/qvui.h"

class PhoneFlow {
 public:
  // Constructs the main window object (without a window) and opens the
  // first login window. False when the login window could not be made.
  bool Start();

  // Opens a login window whose successful login comes back to this flow.
  LoginWin* OpenLogin(bool userChanged);

  // A login succeeded: the main window object of this login (a new one
  // after a change of user) gets the account and its window, at the login
  // window's top-left corner.
  QVUI* HandOver(const LoginAccount& account);
};

// The flow of the running program.
PhoneFlow& ThePhoneFlow();
