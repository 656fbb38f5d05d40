// MainMeun: the window, its pages, its notification dispatch and the web
// pages of the service.
#include "ui/account/main_meun.h"

#include <map>

#include "storage/text.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/dialog_builder.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/shell.h"
#include "web/service_hosts.h"
#include "web/url.h"

namespace {

// The open account centre of each main window. A change of user leaves
// the old main-window object alive, so the key never dangles.
std::map<const QVUI*, MainMeun*>& OpenCentres() {
  // Allocated once and never deleted, so the map is still usable when OnFinalMessage of any window
  // runs late in shutdown.
  static auto* centres = new std::map<const QVUI*, MainMeun*>();  // lives as long as the process
  return *centres;
}

// Options of the page list that show a page of the service in the browser.
constexpr std::u16string_view kWebOptions[] = {
    u"recharge_fare",   u"recommentFriend", u"single_search", u"TariffDescription", u"recharge_search",
    u"RechargeDescription", u"aboutQuova",  u"quovaWebSite",  u"helpCenter",
};

// Options of the recharge form.
constexpr std::u16string_view kRechargeOptions[] = {
    u"mobileCard",       u"unicomCard", u"quovaCard",  u"alipay",      u"tenpay",       u"ChinaUnionPay",
    u"rechargeForMonth", u"rechargeForAccount",        u"monthNum30", u"monthNum50",   u"monthNum100",
    u"monthNum300",
};

// The information pages, each built into its own page of the tab layout.
constexpr std::pair<std::u16string_view, std::u16string_view> kInfoPages[] = {
    {u"single_search.xml", u"tab_single_search"},
    {u"TariffDescription.xml", u"tab_TariffDescription"},
    {u"RechargeDescription.xml", u"tab_RechargeDescription"},
    {u"aboutQuova.xml", u"tab_aboutQuova"},
    {u"quovaWebSite.xml", u"tab_quovaWebSite"},
    {u"recharge_search.xml", u"tab_recharge_search"},
    {u"web.xml", u"tab_web"},
};

// Linear scan comparing name with every entry of the given table; for example, "helpCenter"
// matches the last entry of kWebOptions, while "monthNum30" is found only in kRechargeOptions.
bool IsOneOf(std::u16string_view name, const auto& names) {
  for (std::u16string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// Copies each byte into one UTF-16 unit, so the text is kept unchanged only for ASCII input.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

MainMeun::MainMeun() = default;
MainMeun::~MainMeun() = default;

std::u16string MainMeun::GetWindowClassName() const { return u"MainMeun"; }
std::u16string MainMeun::GetSkinFolder() { return u"Skins/"; }
std::u16string MainMeun::GetSkinFile() { return u"mainMeun.xml"; }
const char16_t* MainMeun::GetItemText(tk::CControlUI*, int, int) { return nullptr; }

// Reads the registry that Open fills and OnFinalMessage empties; returns null for a main window
// with no centre.
MainMeun* MainMeun::OpenFor(const QVUI* main) {
  auto& centres = OpenCentres();
  auto it = centres.find(main);
  return it != centres.end() ? it->second : nullptr;
}

void MainMeun::Install() {
  // The installed hook discards Open's result, so whoever calls it cannot tell whether a window
  // opened.
  QVUI::accountCentreOpener = [](QVUI* main, std::u16string_view argument) { Open(main, argument); };
}

MainMeun* MainMeun::Open(QVUI* main, std::u16string_view argument) {
  // accountCentreOpen is the gate for one centre per main window: while it is set, a second call
  // returns null without making an object.
  if (main == nullptr || main->accountCentreOpen) return nullptr;
  main->accountCentreOpen = true;
  // The object is handed to KeepUntilExit, and OnFinalMessage does not delete it, unlike the
  // dialogs.
  auto* centre = tk::KeepUntilExit(new MainMeun());
  centre->openArgument = argument;
  centre->mainWindow = main;
  // When Create fails, the flag is reset and null is returned before the object is registered.
  if (centre->Create(main->mainHwnd, u"设置菜单", tk::WS_VISIBLE | tk::WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 550) ==
      nullptr) {
    // No window: nothing would ever clear the flag, and the buttons would
    // stay dead for the rest of the login.
    main->accountCentreOpen = false;
    return nullptr;
  }
  // Registered only after Create succeeded, so OpenFor never returns an object without a window.
  OpenCentres()[main] = centre;
  centre->CenterWindow();
  // ShowInfoPage does nothing when the tab layout is already on page 0.
  centre->ShowInfoPage();
  return centre;
}

// Whatever closed the window (its close button, a success, the main
// window going away), the next opening must be possible.
void MainMeun::OnFinalMessage(tk::HWND) {
  // Dropping the guard first turns Tell into an ownerless box and HoldButton into a no-op for
  // replies still arriving.
  replyGuard_.Drop();
  auto& centres = OpenCentres();
  auto it = centres.find(mainWindow);
  // Only the entry that points at this object is erased, so closing a stale window cannot
  // unregister a newer centre of the same main window.
  if (it != centres.end() && it->second == this) {
    centres.erase(it);
    if (mainWindow != nullptr) mainWindow->accountCentreOpen = false;
  }
}

tk::LRESULT MainMeun::HandleMessage(tk::UINT uMsg, tk::WPARAM wParam, tk::LPARAM lParam) {
  // A double-click on the non-client area returns at once without the base handling, so the
  // caption's default double-click behaviour does not run.
  if (uMsg == tk::WM_NCLBUTTONDBLCLK) return 0;
  return tk::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void MainMeun::InitWindow() {
  // Each lookup below may fail and leave its member null; every later use of these members checks
  // for null.
  tk::CPaintManagerUI& pm = m_PaintManager;
  if (tk::CControlUI* title = pm.FindControl(u"mainTitle")) title->SetText(u"菜单");
  infoOption = pm.Find<tk::COptionUI>(u"myInfoOption");
  pageLayout = pm.Find<tk::CTabLayoutUI>(u"MeunTabLayoutUI");
  // Runs before the pages are built, filling the labels of the window's own skin from the main
  // window.
  ShowAccountValues();

  // The change pages are part of the window's own design: a missing one
  // only leaves its page empty.
  AddPage(u"changmobile.xml", u"TabCentOfchangeMobile");
  AddPage(u"changepwd.xml", u"TabCentOfchangepwd");
  // Each entry builds one skin into its own container; for example, "web.xml" goes into "tab_web",
  // the container ShowWebPage falls back to.
  for (const auto& [file, container] : kInfoPages) LoadTabPage(file, container);

  // These lookups come after the pages are built, so controls that a page skin brings in can be
  // found.
  browser = pm.Find<tk::CWebBrowserUI>(u"Web");
  oldPasswordEdit = pm.FindControl(u"oldPwd");
  newPasswordEdit = pm.FindControl(u"newpwd1");
  confirmPasswordEdit = pm.FindControl(u"newpwd2");

  // The month area starts hidden only when the recharge page was built; selecting rechargeForMonth
  // shows it again.
  if (AddPage(u"Meun_TabRechargeFare.xml", u"TabRechargeFare")) {
    if (tk::CControlUI* months = pm.FindControl(u"COforMonthLayout")) months->SetVisible(false);
  }
  cardNumberEdit = pm.FindControl(u"cardNum");
  cardPasswordEdit = pm.FindControl(u"cardpwd");
  amountEdit = pm.FindControl(u"rechargeNum");
  mobileCardOption = pm.Find<tk::COptionUI>(u"mobileCard");
  unicomCardOption = pm.Find<tk::COptionUI>(u"unicomCard");
  quovaCardOption = pm.Find<tk::COptionUI>(u"quovaCard");
  // The card codes are stored as user data; SubmitRecharge reads the selected card's user data
  // into cardCode and looks it up in kCards.
  if (mobileCardOption != nullptr) mobileCardOption->SetUserData(u"29");
  if (unicomCardOption != nullptr) unicomCardOption->SetUserData(u"36");
  if (quovaCardOption != nullptr) quovaCardOption->SetUserData(u"98");
  alipayOption = pm.Find<tk::COptionUI>(u"alipay");
  tenpayOption = pm.Find<tk::COptionUI>(u"tenpay");
  unionPayOption = pm.Find<tk::COptionUI>(u"ChinaUnionPay");
  accountRechargeOption = pm.Find<tk::COptionUI>(u"rechargeForAccount");
  // These values equal kAccountGoods and kMonthGoods in the recharge code.
  if (accountRechargeOption != nullptr) accountRechargeOption->SetUserData(u"2");
  monthRechargeOption = pm.Find<tk::COptionUI>(u"rechargeForMonth");
  if (monthRechargeOption != nullptr) monthRechargeOption->SetUserData(u"1");
}

void MainMeun::ShowAccountValues() {
  tk::CPaintManagerUI& pm = m_PaintManager;
  // With no main window, the labels keep what the skin gives them.
  if (mainWindow == nullptr) return;
  const QVUI& m = *mainWindow;
  userLabel = pm.FindControl(u"meun_user_text");
  balanceLabel = pm.FindControl(u"meun_balance");
  if (userLabel != nullptr) userLabel->SetText(m.phone);
  if (balanceLabel != nullptr) balanceLabel->SetText(m.balance);
  validityLabel = pm.FindControl(u"balanceValidate");
  if (validityLabel != nullptr) validityLabel->SetText(m.validity);
  // An empty package description hides the whole package area instead of filling its three labels.
  if (!m.packageDescription.empty()) {
    packageLabel = pm.FindControl(u"packageSetMeal");
    if (packageLabel != nullptr) packageLabel->SetText(m.packageDescription);
    monthLeftLabel = pm.FindControl(u"month_left_time");
    // The minute count gets a unit suffix, so "120" shows as "120分钟".
    if (monthLeftLabel != nullptr) monthLeftLabel->SetText(m.monthLeftTime + u"分钟");
    packageDateLabel = pm.FindControl(u"packageDate");
    if (packageDateLabel != nullptr) packageDateLabel->SetText(m.expiryTime);
  } else if (tk::CControlUI* area = pm.FindControl(u"packageInfoLayout")) {
    area->SetVisible(false);
  }
}

// The pages fill their page of the tab layout: the window is 300 pixels
// wide, and a fixed 390 x 390 page would be cut off at its right edge.
bool MainMeun::AddPage(std::u16string_view skinFile, std::u16string_view containerName) {
  tk::CDialogBuilder builder;
  // The page is built with the window's own paint manager, so its controls can be found through
  // m_PaintManager.
  tk::CControlUI* page = builder.Create(skinFile, &m_PaintManager);
  auto* container = m_PaintManager.Find<tk::CContainerUI>(containerName);
  // A page that could not be added is not owned by any container, so it is deleted here; deleting
  // a null page is harmless.
  if (page == nullptr || container == nullptr || !container->Add(page)) {
    delete page;
    return false;
  }
  return true;
}

void MainMeun::Tell(std::u16string_view text) {
  // Once the guard is dropped the window is gone, so the box gets no owner instead of a destroyed
  // handle.
  tk::MessageBox(replyGuard_.Dropped() ? nullptr : GetHWND(), text, u"提示", tk::MB_OK);
}

void MainMeun::HoldButton(std::u16string_view name, bool hold) {
  if (replyGuard_.Dropped()) return;
  if (tk::CControlUI* button = m_PaintManager.FindControl(name)) button->SetEnabled(!hold);
}

void MainMeun::LoadTabPage(std::u16string_view skinFile, std::u16string_view containerName) {
  // Each check reports its own failure in an ownerless box and skips the page, so the remaining
  // pages are still built.
  if (skinFile.empty()) {
    tk::MessageBox(nullptr, u"xml文件名为空", u"提示", tk::MB_OK);
    return;
  }
  if (containerName.empty()) {
    tk::MessageBox(nullptr, u"布局控件名为空", u"提示", tk::MB_OK);
    return;
  }
  if (!AddPage(skinFile, containerName)) tk::MessageBox(nullptr, u"从XML文件创建布局失败", u"提示", tk::MB_OK);
}

void MainMeun::Notify(tk::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::u16string& name = msg.pSender->GetName();
  if (msg.sType == tk::kNotifyClick) {
    // Clicks are dispatched by the sender's name; unknown names are ignored.
    if (name == u"closebtn" || name == u"minbtn" || name == u"maxbtn" || name == u"restorebtn") {
      HandleTitleButton(msg);
    } else if (name == u"save_changeBtn") {
      ChangeMobile();
    } else if (name == u"submitChangepwdBtn") {
      ChangePassword();
    } else if (name == u"submitToRechargeNum") {
      SubmitRecharge();
    }
  } else if (msg.sType == tk::kNotifySelectChanged) {
    // dynamic_cast yields null for a sender that is not an option, and OnSelectChanged ignores
    // null.
    OnSelectChanged(dynamic_cast<tk::COptionUI*>(msg.pSender));
  }
}

// An option that loses its selection sends "selectchanged" too; only the
// newly selected one acts, or leaving a page would navigate again and
// leaving a card would undo the choice just made.
void MainMeun::OnSelectChanged(tk::COptionUI* option) {
  if (option == nullptr || !option->IsSelected()) return;
  const std::u16string& name = option->GetName();
  if (name == u"myInfoOption") {
    ShowInfoPage();
    // Page indexes come from the constants in the header: info 0, recharge 1, change mobile 2,
    // change password 3, web 12.
    if (pageLayout != nullptr) pageLayout->SelectItem(kInfoPage);
  } else if (name == u"rechargeCard") {
    if (pageLayout != nullptr) pageLayout->SelectItem(kRechargePage);
  } else if (name == u"changMobil") {
    if (pageLayout != nullptr) pageLayout->SelectItem(kChangeMobilePage);
  } else if (name == u"changePwd") {
    if (pageLayout != nullptr) pageLayout->SelectItem(kChangePasswordPage);
  } else if (IsOneOf(name, kWebOptions)) {
    if (pageLayout != nullptr) pageLayout->SelectItem(kWebPage);
    ShowWebPage(name);
  } else if (IsOneOf(name, kRechargeOptions)) {
    OnRechargeOption(name);
  }
}

void MainMeun::HandleTitleButton(tk::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::u16string& name = msg.pSender->GetName();
  if (name == u"closebtn") {
    // Closing goes through CloseAccountCentre so the flag is cleared; the other title buttons go
    // to the base handler.
    CloseAccountCentre();
  } else {
    HandleSizeButton(name);
  }
}

void MainMeun::CloseAccountCentre() {
  // The flag is cleared before the window closes, and OnFinalMessage clears it again.
  if (mainWindow != nullptr) mainWindow->accountCentreOpen = false;
  Close(1);
}

void MainMeun::ShowInfoPage() {
  // Already on the info page: the option and the layout are left as they are.
  if (pageLayout == nullptr || pageLayout->GetCurSel() == kInfoPage) return;
  if (infoOption != nullptr) infoOption->Selected(true);
  pageLayout->SelectItem(kInfoPage);
}

std::u16string MainMeun::WebPageAddress(std::u16string_view optionName) const {
  // Without a main window, phone and uid are empty but are still placed in the query.
  const std::u16string phone = mainWindow != nullptr ? mainWindow->phone : std::u16string();
  const std::u16string uid = mainWindow != nullptr ? mainWindow->uid : std::u16string();
  const std::string userCentre = qv::ServiceBase(qv::Service::UserCenter);
  const std::string mobile = qv::ServiceBase(qv::Service::Mobile);
  // For example, "single_search" gives the user-centre base with
  // "/usercenter/mobile_callsearch.php" and the phone and uid as query parameters.
  if (optionName == u"single_search") {
    return Wide(qv::BuildUrl(userCentre, "/usercenter/mobile_callsearch.php", {{"phone", phone}, {"uid", uid}}));
  }
  if (optionName == u"recharge_search") {
    return Wide(qv::BuildUrl(userCentre, "/usercenter/mobile_chargelog.php", {{"phone", phone}, {"uid", uid}}));
  }
  if (optionName == u"RechargeDescription" || optionName == u"TariffDescription" ||
      optionName == u"recommentFriend") {
    return Wide(mobile + "/");
  }
  // "aboutQuova" and "helpCenter" open the same page; a name with no case here falls through to an
  // empty address.
  if (optionName == u"aboutQuova" || optionName == u"helpCenter") return Wide(mobile + "/post/single1/info/11.html");
  if (optionName == u"quovaWebSite") return Wide(mobile + "/post/single1/info/11.html/");
  if (optionName == u"recharge_fare") return Wide(qv::BuildUrl(mobile, "/index.php", {{"a", u"wap_acct"}}));
  return {};
}

void MainMeun::ShowWebPage(std::u16string_view optionName) {
  tk::CControlUI* loading = m_PaintManager.FindControl(u"showLoadingText");
  if (browser == nullptr) {
    // A page skin without its browser still gets one: the pages are the
    // point of the options that lead here.
    if (auto* page = m_PaintManager.Find<tk::CContainerUI>(u"tab_web")) {
      // The made browser is named "Web" like the skin's own; if the container refuses it, it is
      // deleted and browser stays null.
      auto* made = new tk::CWebBrowserUI();
      made->SetName(u"Web");
      if (page->Add(made)) {
        browser = made;
      } else {
        delete made;
      }
    }
  }
  // Without a browser, the function returns with the loading text left visible.
  if (loading != nullptr) loading->SetVisible(true);
  if (browser == nullptr) return;
  // The browser is hidden while NavigateUrl runs, and the loading text is hidden again as soon as
  // that call returns.
  browser->SetVisible(false);
  browser->SetAutoNavigation(true);
  browser->NavigateUrl(WebPageAddress(optionName));
  browser->SetBorderSize(0);
  if (loading != nullptr) loading->SetVisible(false);
  browser->SetVisible(true);
}

std::u16string MainMeun::ControlText(std::u16string_view name) {
  tk::CControlUI* control = m_PaintManager.FindControl(name);
  // A missing control reads as empty text, which the callers' emptiness checks then report.
  return control != nullptr ? control->GetText() : std::u16string();
}

void MainMeun::FocusControl(tk::CControlUI* control) {
  if (control != nullptr) control->SetFocus();
}
