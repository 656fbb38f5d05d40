// QVUI: window messages, title-bar buttons, the tray icon and its menu,
// and the exit confirmation.
#include "sip/sip.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/paint_manager.h"
#include "web/service_hosts.h"

namespace {

std::u16string SiteUrl(std::string_view path) {
  std::string url = qv::ServiceBase(qv::Service::Site) + std::string(path);
  return std::u16string(url.begin(), url.end());
}

}  // namespace

tk::LRESULT QVUI::HandleMessage(tk::UINT uMsg, tk::WPARAM wParam, tk::LPARAM lParam) {
  switch (uMsg) {
    case tk::WM_ACTIVATE:
    case tk::WM_NCLBUTTONDBLCLK:
      return 0;
    case tk::WM_KEYDOWN:
      // Only key codes from 8 to 105 reach KeyboardDial: Backspace through numpad 9 in the Win32
      // key codes, a range that also holds 'M' (77) and 'D' (68) for Ctrl+M and Ctrl+D. Any other
      // key in that range is passed over there, and the message is taken here either way.
      if (wParam >= 8 && wParam <= 105) KeyboardDial(static_cast<tk::UINT>(wParam));
      return 0;
    case tk::WM_CHAR:
      // The keyboard's '*' and '#' are keys of the call in progress.
      if ((wParam == u'*' || wParam == u'#') && CurrentLineTalking()) {
        const char16_t key = static_cast<char16_t>(wParam);
        DialPadKey(std::u16string_view(&key, 1));
        return 0;
      }
      // Other characters, and '*' or '#' while no line is talking, go to the base handler
      // unchanged.
      return tk::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    case kTrayMessage:
      // An event of any other icon id is dropped, and the message still counts as handled.
      if (wParam == kTrayIconId) {
        if (lParam == tk::WM_LBUTTONDOWN) {
          TrayLeftClick();
        } else if (lParam == tk::WM_RBUTTONDOWN) {
          // Run outside the tray icon's own event: choosing "退出" removes
          // the icon, which must not happen while it is still dispatching.
          PostCall([this] { TrayMenu(); });
        }
      }
      return 0;
    default:
      return tk::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
  }
}

// There are three cases: a shown but minimized window is restored and stays marked shown, a shown
// window is hidden, and a hidden one is shown and brought forward. windowShown is also cleared by
// the close button.
void QVUI::TrayLeftClick() {
  if (windowShown) {
    if (tk::IsIconic(mainHwnd)) {
      tk::ShowWindow(mainHwnd, tk::SW_SHOWNORMAL);
    } else {
      tk::ShowWindow(mainHwnd, tk::SW_HIDE);
      windowShown = false;
    }
  } else {
    tk::ShowWindow(mainHwnd, tk::SW_SHOW);
    tk::SetForegroundWindow(mainHwnd);
    windowShown = true;
  }
}

void QVUI::TrayMenu() {
  tk::PopupMenu menu;
  menu.AppendMenu(tk::MF_STRING, kMenuSettings, u"设置菜单");
  menu.AppendMenu(tk::MF_STRING, kMenuWebSite, u"Velto官方网");
  menu.AppendMenu(tk::MF_STRING, kMenuExit, u"退出");
  const tk::Point cursor = tk::GetCursorPos();
  // The window must be in front before the menu is tracked, or the popup may not close when the
  // user clicks elsewhere. With TPM_RETURNCMD, Track returns the chosen id instead of posting it.
  // Dismissing the menu returns 0, which falls to default.
  tk::SetForegroundWindow(mainHwnd);
  const tk::UINT command = menu.Track(mainHwnd, cursor, tk::TPM_BOTTOMALIGN | tk::TPM_RETURNCMD);
  switch (command) {
    case kMenuWebSite:
      tk::ShellOpen(SiteUrl("/"));
      break;
    case kMenuExit:
      ConfirmExit();
      break;
    case kMenuSettings:
      OpenAccountCentre(u"");
      break;
    default:
      break;
  }
}

void QVUI::ConfirmExit() {
  const int answer = tk::MessageBox(mainHwnd, u"你确定要退出Velto网络电话软件吗？", u"提示", tk::MB_YESNO);
  if (answer != tk::IDYES) return;
  // The icon is removed and the SIP engine shut down before the quit is posted, so the message
  // loop ends with neither left behind.
  tk::Shell_NotifyIcon(tk::NIM_DELETE, &trayIcon);
  qv::ShutdownSipEngine(0);
  if (callTimerContainer != nullptr) m_PaintManager.KillTimer(callTimerContainer);
  tk::PostQuitMessage(0);
}

void QVUI::HandleTitleButton(tk::TNotifyUI& msg) {
  if (msg.sType != tk::kNotifyClick || msg.pSender == nullptr) return;
  const std::u16string& name = msg.pSender->GetName();
  // The close button only hides the window into the tray. The quit is posted from the tray menu's
  // "退出".
  if (name == u"closebtn") {
    tk::ShowWindow(mainHwnd, tk::SW_HIDE);
    windowShown = false;
  } else {
    HandleSizeButton(name);
  }
}
