// getPwd: the password-retrieval window. Its content is its skin; the
// window only sets its title and handles the title-bar buttons.
#include "ui/login/login_win.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/paint_manager.h"

namespace {

class getPwd : public tk::WindowImplBase {
 public:
  std::u16string GetWindowClassName() const override { return u"getPwd"; }
  std::u16string GetSkinFolder() override { return u"Skins/"; }
  std::u16string GetSkinFile() override { return u"getPwd.xml"; }
  void OnFinalMessage(tk::HWND) override {}
  const char16_t* GetItemText(tk::CControlUI*, int, int) override { return nullptr; }

  tk::LRESULT HandleMessage(tk::UINT uMsg, tk::WPARAM wParam, tk::LPARAM lParam) override {
    // Returning 0 keeps a title-bar double click from reaching the base handler; every other
    // message goes on to it.
    if (uMsg == tk::WM_NCLBUTTONDBLCLK) return 0;
    return tk::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
  }

  void InitWindow() override {
    // The title is set only when the skin has a "mainTitle" control; otherwise the window keeps
    // what the skin gives it.
    if (tk::CControlUI* title = m_PaintManager.FindControl(u"mainTitle")) title->SetText(u"找回密码");
  }

  void Notify(tk::TNotifyUI& msg) override {
    // Only click notices with a sender are handled; every other notice is ignored.
    if (msg.sType != tk::kNotifyClick || msg.pSender == nullptr) return;
    const std::u16string& name = msg.pSender->GetName();
    if (name == u"closebtn") {
      Close(1);
    } else {
      // Any other clicked control is passed to HandleSizeButton by its name.
      HandleSizeButton(name);
    }
  }
};

}  // namespace

void LoginWin::OpenPasswordRetrieval() {
  // The object goes through KeepUntilExit, and OnFinalMessage does nothing, so closing the window
  // does not delete it here.
  auto* window = tk::KeepUntilExit(new getPwd());
  // If Create fails, the window is never centred; on success its 300 by 150 frame starts at the
  // origin until CenterWindow moves it.
  if (window->Create(nullptr, u"找回密码", tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 0, 0, 300, 150) == nullptr) {
    return;
  }
  window->CenterWindow();
}
