// MainMeun: the account centre. The subscriber sees the account data
// (number, balance, validity, monthly package) as they were when the
// window opened, changes the bound mobile number or the password,
// recharges by card or online, and reads the service's pages in an
// embedded browser.
//
// One window at a time per main window (QVUI::accountCentreOpen); a new
// object for every opening, kept until the process ends like every window
// object (request threads never hold it, but the main window's close path
// may still name it). Everything runs on the user-interface thread; the
// change and card requests run on the request threads, the window stays
// usable meanwhile and the button that sent one waits for its reply.
#pragma once

#include <string>
#include <string_view>

#include "ui/shared/service_call.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/container.h"
#include "ui/toolkit/web_browser.h"
#include "ui/toolkit/window.h"

class QVUI;

class MainMeun : public tk::WindowImplBase {
 public:
  // Page indexes of "MeunTabLayoutUI" the code relies on.
  static constexpr int kInfoPage = 0;
  static constexpr int kRechargePage = 1;
  static constexpr int kChangeMobilePage = 2;
  static constexpr int kChangePasswordPage = 3;
  static constexpr int kWebPage = 12;
  static constexpr int kPageCount = 13;

  MainMeun();
  ~MainMeun() override;

  // Opens the account centre of `main` (no-op while one is open); returns
  // the new window object, or null when none was opened.
  static MainMeun* Open(QVUI* main, std::u16string_view argument);
  // The open account centre of `main`, or null.
  static MainMeun* OpenFor(const QVUI* main);
  // Lets every main window open its account centre through Open.
  static void Install();

  // ---- WindowImplBase ----
  std::u16string GetWindowClassName() const override;
  std::u16string GetSkinFolder() override;
  std::u16string GetSkinFile() override;
  void InitWindow() override;
  void OnFinalMessage(tk::HWND hWnd) override;
  tk::LRESULT HandleMessage(tk::UINT uMsg, tk::WPARAM wParam, tk::LPARAM lParam) override;
  void Notify(tk::TNotifyUI& msg) override;
  const char16_t* GetItemText(tk::CControlUI* list, int item, int subItem) override;

  // ---- Window and pages ----
  void HandleTitleButton(tk::TNotifyUI& msg);
  void LoadTabPage(std::u16string_view skinFile, std::u16string_view containerName);
  void ShowInfoPage();
  void ShowWebPage(std::u16string_view optionName);
  void CloseAccountCentre();
  // The address ShowWebPage opens for an option of the page list (empty
  // for a name without one).
  std::u16string WebPageAddress(std::u16string_view optionName) const;

  // ---- Account operations ----
  void ChangeMobile();
  void ChangePassword();
  void SubmitRecharge();
  std::u16string ControlText(std::u16string_view name);

  // ---- Members, in declaration order ----
  QVUI* mainWindow = nullptr;
  std::u16string openArgument;
  tk::COptionUI* infoOption = nullptr;
  tk::CTabLayoutUI* pageLayout = nullptr;
  tk::CControlUI* userLabel = nullptr;
  tk::CControlUI* balanceLabel = nullptr;
  tk::CControlUI* validityLabel = nullptr;
  tk::CControlUI* packageLabel = nullptr;
  tk::CControlUI* monthLeftLabel = nullptr;
  tk::CControlUI* packageDateLabel = nullptr;
  tk::CWebBrowserUI* browser = nullptr;
  tk::CControlUI* oldPasswordEdit = nullptr;
  tk::CControlUI* newPasswordEdit = nullptr;
  tk::CControlUI* confirmPasswordEdit = nullptr;
  tk::CControlUI* cardNumberEdit = nullptr;
  tk::CControlUI* cardPasswordEdit = nullptr;
  tk::CControlUI* amountEdit = nullptr;
  tk::COptionUI* mobileCardOption = nullptr;
  tk::COptionUI* unicomCardOption = nullptr;
  tk::COptionUI* quovaCardOption = nullptr;
  tk::COptionUI* alipayOption = nullptr;
  tk::COptionUI* tenpayOption = nullptr;
  tk::COptionUI* unionPayOption = nullptr;
  tk::COptionUI* accountRechargeOption = nullptr;
  tk::COptionUI* monthRechargeOption = nullptr;
  std::u16string monthAmount, cardCode, payType, goodsType;

 private:
  // Replies to the centre's own requests; dropped when its window is gone.
  qv::ReplyGuard replyGuard_;
  // A message box owned by the centre while its window is there.
  void Tell(std::u16string_view text);
  // Disables or enables a button of the centre while its request runs.
  void HoldButton(std::u16string_view name, bool hold);
  // The values of the main window at the moment of opening.
  void ShowAccountValues();
  // Builds a page skin into a container; false when either is missing.
  bool AddPage(std::u16string_view skinFile, std::u16string_view containerName);
  void OnSelectChanged(tk::COptionUI* option);
  void OnRechargeOption(std::u16string_view name);
  // True (after telling the user) while a call is up: the account's SIP
  // registration must not move under it.
  bool RefuseDuringCall(std::u16string_view what);
  void FocusControl(tk::CControlUI* control);
};
