// QVUI::ChangeUser: log out and hand the desktop back for the next login.
// The main window does not open the login window itself: whoever made the
// window (onUserChanged) does, so the two windows never name each other.
#include "sip/sip.h"
#include "ui/main/qvui.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/shell.h"

void QVUI::ChangeUser(std::u16string_view) {
  // One option per active call line: a call is in progress.
  callingOptions = m_PaintManager.GetOptionGroup(qv::kCallLineGroup);
  if (callingOptions != nullptr && !callingOptions->empty()) {
    tk::MessageBox(nullptr, u"正在通话中，无法切换", u"提示", tk::MB_OK);
    return;
  }
  qv::RemoveSipAccount();
  if (onUserChanged) onUserChanged();
  tk::Shell_NotifyIcon(tk::NIM_DELETE, &trayIcon);
  theMainWindow = nullptr;
  // The windows this one owns (account centre, contact editor, chat) act
  // for this subscriber: they close with it.
  Close(1);
}
