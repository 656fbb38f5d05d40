// The account centre on the headless toolkit against the local service of
// the test stack: opening and closing, the values shown, the pages and
// their addresses, the change of number and of password with every check
// and result, the recharge form and its requests.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/config.h"
#include "ui/account/main_meun.h"
#include "ui/login/login_win.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/edit.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui_test_env.h"
#include "web/http_get.h"
#include "storage/reply_field.h"
#include "web/service_hosts.h"
#include "web/request_pool.h"
#include "web/service_client.h"
#include "web/sign.h"

namespace {

using tk::headless::Driver;

// The demo subscriber's number and typed password. LogIn puts both on the main window. Tests
// compare w->phone and w->password with them afterwards, to show that a refused, failed or dropped
// change left the account as it was.
constexpr std::u16string_view kNumber = u"13800000001";
constexpr std::u16string_view kPassword = u"123456";

// Reads the file in binary mode, so the settings text is compared byte for byte with what was
// written, without newline translation. A file that cannot be opened gives the empty string,
// because the stream then yields no bytes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sends a control command (reset, script, requests, requests/clear) to the test stack's local
// service on port 8909 and returns the reply as UTF-8. Tests expect "OK" for reset and script.
std::string Control(const std::string& command) {
  return qv::ToUtf8(qv::HttpGet("http://127.0.0.1:8909/control/" + command));
}
// Each search starts one character past the previous match, so overlapping occurrences count too.
// For example, "aa" is found twice in "aaa", at 0 and at 1.
int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
// How many requests of that path the service received.
int Sent(const std::string& path) { return CountOf(Control("requests?path=" + path), "\"path\":\"" + path + "\""); }

// The login request's answer for a number and a typed password.
qv::api::LoginCode LoginResult(std::u16string_view number, std::u16string_view password) {
  // The password is scrambled the way the client sends it, and the request is signed with the
  // number. Only the reply's code is kept, so a test can tell a good login from a wrong password
  // or an unknown number.
  return qv::api::LogIn(number, qv::ScramblePassword(password), qv::RequestSign(number)).code;
}

// Each test gets its own WorkFolder, a service reset to its demo data, and a headless platform
// with no records. TearDown destroys every window; for each main window it removes the tray icon
// first, so no icon outlives its window.
class AccountCentreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QV_HOST_API");
    // Tests that change the number or password, or that book cards, change the service's account.
    // Resetting it here lets every test start from the demo subscriber with balance 58.60.
    ASSERT_EQ(Control("reset"), "OK");
    // Platform state that a test may have changed is set back.
    // OnlinePaymentOpensTheSiteInTheBrowser, for example, turns the browser off.
    platform_.SetMessageBoxHandler({});
    platform_.SetBrowserAvailable(true);
    platform_.ClearRecords();
    platform_.ResetQuit();
  }
  void TearDown() override {
    driver_.DestroyAllWindows([](tk::CWindowWnd* w) {
      if (auto* q = dynamic_cast<QVUI*>(w)) tk::Shell_NotifyIcon(tk::NIM_DELETE, &q->trayIcon);
    });
    // Clearing the global means the next test never finds a pointer to a window destroyed above.
    theMainWindow = nullptr;
    platform_.SetBrowserAvailable(true);
  }

  // The main window of the demo subscriber as a login leaves it, with the
  // balance panel filled by the service.
  QVUI* LogIn(std::string_view config = "user=13800000001,pwd=678901") {
    // The folder is created first, because the stream below creates the file but not its folder.
    // The config text is written raw; tests later compare the file with this exact text to show
    // whether SetConfigValue rewrote it.
    qv::CreateDataFolder();
    std::ofstream(qv::ToUtf8(qv::ConfigPath()), std::ios::binary) << config;
    MainMeun::Install();
    auto* w = tk::KeepUntilExit(new QVUI());
    // Fills in the session as a successful login would. The request signature is made from the
    // uid, not the number.
    w->phone = kNumber;
    w->uid = u"10001";
    w->password = kPassword;
    w->sign = qv::RequestSign(u"10001");
    theMainWindow = w;
    // The 300×550 size matters: OpensOnceWithTheValuesOfTheMainWindow expects the centre to have
    // the same size and to be centred on this window.
    w->mainHwnd = w->Create(nullptr, u"Velto网络电话", tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 0, 0, 300, 550);
    // The main window fetches the balance and subscriber kind from the service after it is
    // created. The centre copies those values when it opens, so opening it earlier would show
    // empty fields.
    EXPECT_TRUE(driver_.PumpUntil(
        [&] { return !w->balance.empty() && w->subscriberKind != SubscriberKind::kUnknown; }));
    // Records and the service's request log are cleared, so each test counts only the boxes and
    // requests its own steps cause.
    platform_.ClearRecords();
    Control("requests/clear");
    return w;
  }

  // Clicks the main window's menu button and then looks up the centre that click opened. A
  // non-empty skin error means one of its layouts failed to load.
  MainMeun* OpenCentre(QVUI* w) {
    EXPECT_TRUE(driver_.Click(w, u"mainuneuBtn"));
    auto* centre = MainMeun::OpenFor(w);
    EXPECT_NE(centre, nullptr);
    if (centre != nullptr) {
      EXPECT_TRUE(centre->GetSkinError().empty()) << qv::ToUtf8(centre->GetSkinError());
    }
    return centre;
  }

  // The index of the page shown in pageLayout, compared with MainMeun's k*Page constants.
  int Page(MainMeun* c) { return c->pageLayout->GetCurSel(); }
  void SetText(MainMeun* c, std::u16string_view name, std::u16string_view text) {
    Driver::Find(c, name)->SetText(text);
  }
  bool Selected(MainMeun* c, std::u16string_view name) {
    return Driver::Find<tk::COptionUI>(c, name)->IsSelected();
  }
  // The only box shown since the last ClearRecords, once it is there (a
  // request's box comes with its reply while the window goes on).
  std::u16string OnlyBox() {
    // A service reply arrives on a later turn of the loop, so the box is waited for. Exactly one
    // box captioned "提示" must exist. With none, the empty text is returned, so the caller's
    // comparison fails instead of reading past the end.
    EXPECT_TRUE(driver_.PumpUntil([] { return !uitest::OwnBoxes().empty(); }));
    auto boxes = uitest::OwnBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.empty()) return {};
    EXPECT_EQ(boxes.back().caption, u"提示");
    return boxes.back().text;
  }

  // The driver and the fixture share the one headless platform from uitest. folder_ gives each
  // test a fresh WorkFolder, whose path() BrokenInformationPageStillOpensTheWindow uses to point
  // the skins at its own copy.
  tk::headless::HeadlessPlatform& platform_ = uitest::Platform();
  Driver driver_{uitest::Platform()};
  uitest::WorkFolder folder_;
};

TEST_F(AccountCentreTest, OpensOnceWithTheValuesOfTheMainWindow) {
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  EXPECT_TRUE(w->accountCentreOpen);
  EXPECT_EQ(centre->GetOwner(), w->mainHwnd);
  EXPECT_EQ(centre->GetWindowTitle(), u"设置菜单");
  EXPECT_EQ(Driver::Find(centre, u"mainTitle")->GetText(), u"菜单");
  const tk::Rect rect = Driver::Bounds(centre);
  const tk::Rect owner = Driver::Bounds(w);
  EXPECT_EQ(rect.Width(), 300);
  EXPECT_EQ(rect.Height(), 550);
  // Compares midpoints: the centre's horizontal centre equals the owner's.
  EXPECT_EQ(rect.left + rect.Width() / 2, owner.left + owner.Width() / 2);

  // The demo subscriber's account as the service told the main window.
  EXPECT_EQ(Driver::Find(centre, u"meun_user_text")->GetText(), kNumber);
  EXPECT_EQ(Driver::Find(centre, u"meun_balance")->GetText(), u"58.60");
  EXPECT_EQ(Driver::Find(centre, u"balanceValidate")->GetText(), w->validity);
  EXPECT_FALSE(w->validity.empty());
  EXPECT_TRUE(Driver::Find(centre, u"packageInfoLayout")->IsVisible());
  EXPECT_EQ(Driver::Find(centre, u"packageSetMeal")->GetText(), u"50元包月 【590分钟】");
  EXPECT_EQ(Driver::Find(centre, u"month_left_time")->GetText(), u"372分钟");
  EXPECT_EQ(Driver::Find(centre, u"packageDate")->GetText(), w->expiryTime);
  EXPECT_EQ(Page(centre), MainMeun::kInfoPage);
  EXPECT_EQ(centre->pageLayout->GetCount(), MainMeun::kPageCount);
  // Opening the centre shows no box.
  EXPECT_TRUE(uitest::OwnBoxes().empty());
  // The values are a copy: a later balance does not change them.
  w->balance = u"1.00";
  EXPECT_EQ(Driver::Find(centre, u"meun_balance")->GetText(), u"58.60");

  // The avatar and the tray menu's "设置菜单" while it is open: still one.
  ASSERT_TRUE(driver_.Click(w, u"logoBtn"));
  // The queued answer is the item the tray menu returns when it pops up, so the tray click chooses
  // the settings entry without a real menu.
  platform_.QueueMenuAnswer(QVUI::kMenuSettings);
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId, true));
  driver_.RunPending();
  // Counts every native window that belongs to a live MainMeun. The avatar click and the tray
  // entry must both reuse the open centre instead of making a second one.
  int open = 0;
  for (auto* native : platform_.Windows()) {
    if (auto* c = dynamic_cast<MainMeun*>(tk::CWindowWnd::FromHandle(native->Handle()))) open += c->IsWindow();
  }
  EXPECT_EQ(open, 1);
  EXPECT_EQ(MainMeun::OpenFor(w), centre);

  // Closed with its button, it opens again (a new object).
  ASSERT_TRUE(driver_.Click(centre, u"closebtn"));
  // RunPending lets the close finish before the window and the accountCentreOpen flag are checked.
  driver_.RunPending();
  EXPECT_FALSE(centre->IsWindow());
  EXPECT_FALSE(w->accountCentreOpen);
  EXPECT_TRUE(w->IsWindow());
  MainMeun* again = OpenCentre(w);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, centre);
  EXPECT_EQ(Driver::Find(again, u"meun_balance")->GetText(), u"1.00");
}

TEST_F(AccountCentreTest, WithoutAPackageThePackageAreaIsHidden) {
  QVUI* w = LogIn();
  // With an empty package description the package area is hidden and each package field shows
  // "--".
  w->packageDescription.clear();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  EXPECT_FALSE(Driver::Find(centre, u"packageInfoLayout")->IsVisible());
  for (std::u16string_view name : {u"packageSetMeal", u"month_left_time", u"packageDate"}) {
    EXPECT_EQ(Driver::Find(centre, name)->GetText(), u"--") << qv::ToUtf8(name);
  }
}

// A caption double-click, and Escape both on the window and inside the new-number box, must
// neither close, maximise nor move the centre.
TEST_F(AccountCentreTest, EscapeAndCaptionDoubleClickLeaveTheWindow) {
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  const tk::Rect before = Driver::Bounds(centre);
  driver_.DoubleClickCaption(centre);
  driver_.Key(centre, tk::VK_ESCAPE);
  ASSERT_TRUE(driver_.Click(centre, u"changMobil"));
  ASSERT_TRUE(driver_.Click(centre, u"newmobile"));
  driver_.Key(centre, tk::VK_ESCAPE);
  driver_.RunPending();
  EXPECT_TRUE(centre->IsWindow());
  EXPECT_FALSE(centre->IsZoomed());
  EXPECT_EQ(Driver::Bounds(centre), before);
  EXPECT_TRUE(w->accountCentreOpen);
}

// Each option of the page list shows its page; the web options navigate
// the browser once to their address.
TEST_F(AccountCentreTest, PageListShowsPagesAndTheServicePages) {
  // Each case holds an option of the page list, the page it must show and the address it must
  // open. An empty address means the option opens no web page.
  const std::u16string userCentre = qv::Widen(qv::ServiceBase(qv::Service::UserCenter));
  const std::u16string mobile = qv::Widen(qv::ServiceBase(qv::Service::Mobile));
  struct Case {
    std::u16string_view option;
    int page;
    std::u16string address;  // empty: no navigation
  } cases[] = {
      {u"rechargeCard", MainMeun::kRechargePage, u""},
      {u"changMobil", MainMeun::kChangeMobilePage, u""},
      {u"changePwd", MainMeun::kChangePasswordPage, u""},
      {u"single_search", MainMeun::kWebPage,
       userCentre + u"/usercenter/mobile_callsearch.php?phone=13800000001&uid=10001"},
      {u"recharge_search", MainMeun::kWebPage,
       userCentre + u"/usercenter/mobile_chargelog.php?phone=13800000001&uid=10001"},
      {u"RechargeDescription", MainMeun::kWebPage, mobile + u"/"},
      {u"TariffDescription", MainMeun::kWebPage, mobile + u"/"},
      {u"recommentFriend", MainMeun::kWebPage, mobile + u"/"},
      {u"aboutQuova", MainMeun::kWebPage, mobile + u"/post/single1/info/11.html"},
      {u"helpCenter", MainMeun::kWebPage, mobile + u"/post/single1/info/11.html"},
      {u"quovaWebSite", MainMeun::kWebPage, mobile + u"/post/single1/info/11.html/"},
      {u"recharge_fare", MainMeun::kWebPage, mobile + u"/index.php?a=wap_acct"},
      {u"myInfoOption", MainMeun::kInfoPage, u""},
  };
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_NE(centre->browser, nullptr);
  // No web view exists before a page of the service is asked for.
  EXPECT_TRUE(platform_.WebViews().empty());
  size_t navigations = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(driver_.Click(centre, c.option)) << qv::ToUtf8(c.option);
    EXPECT_EQ(Page(centre), c.page) << qv::ToUtf8(c.option);
    EXPECT_TRUE(Selected(centre, c.option));
    if (!c.address.empty()) {
      ++navigations;
      EXPECT_EQ(centre->browser->GetUrl(), c.address) << qv::ToUtf8(c.option);
      EXPECT_TRUE(centre->browser->IsVisible());
      EXPECT_FALSE(Driver::Find(centre, u"showLoadingText")->IsVisible());
    }
    // The browser history grows by exactly one for each web option and not at all for the others.
    // So no option navigates twice, and switching pages never reloads.
    EXPECT_EQ(centre->browser->History().size(), navigations) << qv::ToUtf8(c.option);
  }
  // All web options share one web view.
  EXPECT_EQ(platform_.WebViews().size(), 1u);
  EXPECT_TRUE(uitest::OwnBoxes().empty());
  // The user-centre pages carry no signature.
  EXPECT_EQ(centre->WebPageAddress(u"single_search").find(u"sign"), std::u16string::npos);
  // An option that is not in the page list has no address.
  EXPECT_EQ(centre->WebPageAddress(u"rechargeForAccount"), u"");
}

// Each case leaves out, or gets wrong, one input of LoadTabPage. Each failure shows one box with
// no owner.
TEST_F(AccountCentreTest, LoadTabPageSaysWhatIsMissing) {
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  struct Case {
    std::u16string_view file, container, message;
  } cases[] = {
      {u"", u"tab_web", u"xml文件名为空"},
      {u"web.xml", u"", u"布局控件名为空"},
      {u"no_such_page.xml", u"tab_web", u"从XML文件创建布局失败"},
      {u"aboutQuova.xml", u"no_such_container", u"从XML文件创建布局失败"},
  };
  for (const auto& c : cases) {
    platform_.ClearRecords();
    centre->LoadTabPage(c.file, c.container);
    EXPECT_EQ(OnlyBox(), c.message);
    // LoadTabPage's own boxes have no owner, unlike a service reply's box, which belongs to the
    // centre.
    EXPECT_EQ(uitest::OwnBoxes()[0].owner, nullptr);
  }
}

// A broken information page leaves its page empty; the window opens.
TEST_F(AccountCentreTest, BrokenInformationPageStillOpensTheWindow) {
  // Copies the installed skins into bin/Skins. It then cuts TariffDescription.xml off mid-tag and
  // deletes aboutQuova.xml, so exactly two pages fail to load.
  const std::u16string installed = tk::CPaintManagerUI::GetInstancePath();
  std::filesystem::create_directories("bin/Skins");
  for (const auto& entry : std::filesystem::directory_iterator(qv::ToUtf8(installed) + "Skins")) {
    std::filesystem::copy_file(entry.path(), "bin/Skins" / entry.path().filename());
  }
  std::ofstream("bin/Skins/TariffDescription.xml", std::ios::trunc) << "<VerticalLayout><Label text=";
  std::filesystem::remove("bin/Skins/aboutQuova.xml");
  QVUI* w = LogIn();
  // The instance path is swapped only around MainMeun::Open. The main window from LogIn, and the
  // restore right after, both keep the installed skins.
  tk::CPaintManagerUI::SetInstancePath(qv::Widen(folder_.path() + "/bin/"));
  MainMeun* centre = MainMeun::Open(w, u"");
  tk::CPaintManagerUI::SetInstancePath(installed);
  ASSERT_NE(centre, nullptr);
  // Two failed pages give two boxes. The window still opens, and controls from pages that loaded
  // are still found.
  EXPECT_EQ(uitest::CountBoxes(u"从XML文件创建布局失败"), 2);
  EXPECT_TRUE(centre->IsWindow());
  EXPECT_NE(Driver::Find(centre, u"newmobile"), nullptr);
  EXPECT_NE(Driver::Find(centre, u"Web"), nullptr);
}

// Each case gives a new number and, optionally, a scripted reply for "/change_phone". Without a
// script the local check refuses the number and nothing is sent. "body=" gives an empty reply, and
// an HTML body gives a reply with no result. Both fall back to the unknown-error text, as
// result=-1 does.
TEST_F(AccountCentreTest, ChangeMobileChecksAndResults) {
  struct Case {
    std::u16string_view number;
    std::string script;  // scripted "/change_phone" reply; empty: nothing is sent
    std::u16string_view message;
  } cases[] = {
      {u"", "", u"请输入新手机号码"},
      {u"13812345678", "result=-2", u"密码错误"},
      {u"13812345678", "result=-3", u"新手机号错误"},
      {u"13812345678", "result=-4", u"新手机号已被注册绑定"},
      {u"13812345678", "result=-5", u"账户余额不足，不允许改绑"},
      {u"13812345678", "result=-6", u"Sign错误"},
      {u"13812345678", "result=-10", u"后台程序错误"},
      {u"13812345678", "result=-1", u"未知错误，请联系客服"},
      {u"13812345678", "body=", u"未知错误，请联系客服"},
      {u"13812345678", "body=%3Chtml%3E", u"未知错误，请联系客服"},
  };
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"changMobil"));
  // Counts only the cases with a script. The service's request count must equal it after every
  // case, which proves a locally refused number sends no request.
  int sent = 0;
  for (const auto& c : cases) {
    platform_.ClearRecords();
    SetText(centre, u"newmobile", c.number);
    if (!c.script.empty()) {
      ASSERT_EQ(Control("script?path=/change_phone&" + c.script), "OK");
      ++sent;
    }
    ASSERT_TRUE(driver_.Click(centre, u"save_changeBtn"));
    EXPECT_EQ(OnlyBox(), c.message) << c.script;
    // The service's answer is owned by the centre that asked.
    EXPECT_EQ(uitest::OwnBoxes()[0].owner, c.script.empty() ? nullptr : centre->GetHWND());
    EXPECT_EQ(Sent("/change_phone"), sent);
    EXPECT_TRUE(centre->IsWindow());
    EXPECT_TRUE(w->accountCentreOpen);
    EXPECT_EQ(w->phone, kNumber);
    EXPECT_EQ(Driver::Find(centre, u"newmobile")->GetText(), c.number);
    // No refusal touches the saved settings.
    EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,pwd=678901");
  }
  EXPECT_TRUE(Driver::Find(centre, u"save_changeBtn")->IsEnabled());

  // The real service: a taken number, then the request as sent.
  platform_.ClearRecords();
  // 13900000002 is a number the demo data already has bound, so the real service refuses it with
  // result -4.
  SetText(centre, u"newmobile", u"13900000002");
  ASSERT_TRUE(driver_.Click(centre, u"save_changeBtn"));
  EXPECT_EQ(OnlyBox(), u"新手机号已被注册绑定");
  // The signature covers the old number plus a fixed suffix. The test finds the whole query (old
  // phone, new phone, stored pwd, sign) in the service's request log.
  const std::string sign = qv::ToUtf8(qv::SignText(u"13800000001!*!mwtqd%@%"));
  EXPECT_NE(Control("requests?path=/change_phone")
                .find("/change_phone?old_phone=13800000001&new_phone=13900000002&pwd=678901&sign=" + sign),
            std::string::npos);

  // An empty number puts the cursor back in its box.
  platform_.ClearRecords();
  SetText(centre, u"newmobile", u"");
  ASSERT_TRUE(driver_.Click(centre, u"save_changeBtn"));
  EXPECT_TRUE(Driver::Find(centre, u"newmobile")->IsFocused());
}

TEST_F(AccountCentreTest, ChangeMobileMovesTheWholeClientToTheNewNumber) {
  QVUI* w = LogIn();
  // Seeds a call log for the old number, to check that the change of number moves it.
  std::ofstream(qv::ToUtf8(w->callLogPath), std::ios::binary) << "old number's history";
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"changMobil"));
  ASSERT_TRUE(driver_.Type(centre, u"newmobile", u"13812345678"));
  ASSERT_TRUE(driver_.Click(centre, u"save_changeBtn"));
  driver_.RunPending();
  EXPECT_EQ(OnlyBox(), u"绑定成功");
  driver_.RunPending();
  EXPECT_EQ(w->phone, u"13812345678");
  EXPECT_EQ(w->uid, u"10001");
  // The user item is replaced in place and pwd is kept, so the items stay in the order they were
  // first written.
  EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13812345678,pwd=678901");
  EXPECT_FALSE(centre->IsWindow());
  EXPECT_FALSE(w->accountCentreOpen);
  EXPECT_EQ(MainMeun::OpenFor(w), nullptr);
  // The history goes with the account.
  EXPECT_EQ(w->callLogPath, u"QVPhone/calledLog13812345678.called");
  EXPECT_EQ(ReadFile("QVPhone/calledLog13812345678.called"), "old number's history");
  EXPECT_FALSE(std::filesystem::exists("QVPhone/calledLog13800000001.called"));
  // The main window shows the new number with its kind.
  ASSERT_TRUE(driver_.PumpUntil([&] { return w->userNameLabel->GetText() == u"13812345678正式用户"; }));
  // The service knows the account by the new number only.
  EXPECT_EQ(LoginResult(u"13812345678", kPassword), qv::api::LoginCode::kLoggedIn);
  EXPECT_EQ(LoginResult(kNumber, kPassword), qv::api::LoginCode::kBadNumber);
  // And the centre opens again, showing it.
  MainMeun* again = OpenCentre(w);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Driver::Find(again, u"meun_user_text")->GetText(), u"13812345678");
}

TEST_F(AccountCentreTest, ChangesAreRefusedDuringACall) {
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  w->lineInfo[2][kLineNumber] = u"600600";
  SetText(centre, u"newmobile", u"13812345678");
  ASSERT_TRUE(driver_.Click(centre, u"changMobil"));
  ASSERT_TRUE(driver_.Click(centre, u"save_changeBtn"));
  EXPECT_EQ(OnlyBox(), u"正在通话中，请结束通话后再改绑手机号");
  platform_.ClearRecords();
  SetText(centre, u"oldPwd", u"123456");
  SetText(centre, u"newpwd1", u"abcdef");
  SetText(centre, u"newpwd2", u"abcdef");
  ASSERT_TRUE(driver_.Click(centre, u"changePwd"));
  ASSERT_TRUE(driver_.Click(centre, u"submitChangepwdBtn"));
  EXPECT_EQ(OnlyBox(), u"正在通话中，请结束通话后再修改密码");
  // Both refusals come before any request is sent.
  EXPECT_EQ(Sent("/change_phone") + Sent("/change_pwd"), 0);
  EXPECT_EQ(w->phone, kNumber);
  EXPECT_EQ(w->password, kPassword);
  EXPECT_TRUE(centre->IsWindow());
  // The line is cleared so that no call is left in progress.
  w->lineInfo[2][kLineNumber].clear();
}

// Local checks run in order: old password present and at least 5 characters; new password present
// and at least 5; confirmation present; then the two new passwords equal, compared
// case-sensitively ("abcdeF" differs). Each failure puts the cursor in the named box. A case that
// passes every check (old "12345", new "abcde") is sent and gets the service's refusal.
TEST_F(AccountCentreTest, ChangePasswordChecksAndResults) {
  struct Case {
    std::u16string_view oldPwd, new1, new2;
    std::string script;  // scripted "/change_pwd" reply; empty: nothing is sent
    std::u16string_view message;
    std::u16string_view focus;  // the box with the cursor after the message
  } cases[] = {
      {u"", u"abcdef", u"abcdef", "", u"请输入旧的密码", u"oldPwd"},
      {u"1234", u"abcdef", u"abcdef", "", u"旧密码长度不能小于5位", u"oldPwd"},
      {u"12345", u"", u"abcdef", "", u"请输入新的密码", u"newpwd1"},
      {u"12345", u"abcd", u"abcd", "", u"新密码长度不能小于5位", u"newpwd1"},
      {u"12345", u"abcdef", u"", "", u"请输入确认密码", u"newpwd2"},
      {u"12345", u"abcdef", u"abcdeF", "", u"输入的新密码不一相同，请重新输入", u"newpwd1"},
      {u"12345", u"abcde", u"abcde", "result=-2", u"旧密码错误", u""},
      {u"123456", u"abcdef", u"abcdef", "result=-3", u"参数错误", u""},
      {u"123456", u"abcdef", u"abcdef", "result=-4", u"密码修改失败", u""},
      {u"123456", u"abcdef", u"abcdef", "result=-6", u"Sign错误", u""},
      {u"123456", u"abcdef", u"abcdef", "result=-10", u"后台程序错误", u""},
      {u"123456", u"abcdef", u"abcdef", "result=-5", u"未知错误", u""},
      {u"123456", u"abcdef", u"abcdef", "body=", u"未知错误", u""},
  };
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"changePwd"));
  int sent = 0;
  for (const auto& c : cases) {
    platform_.ClearRecords();
    SetText(centre, u"oldPwd", c.oldPwd);
    SetText(centre, u"newpwd1", c.new1);
    SetText(centre, u"newpwd2", c.new2);
    if (!c.script.empty()) {
      ASSERT_EQ(Control("script?path=/change_pwd&" + c.script), "OK");
      ++sent;
    }
    ASSERT_TRUE(driver_.Click(centre, u"submitChangepwdBtn"));
    EXPECT_EQ(OnlyBox(), c.message) << qv::ToUtf8(c.message);
    EXPECT_EQ(uitest::OwnBoxes()[0].owner, c.script.empty() ? nullptr : centre->GetHWND());
    if (!c.focus.empty()) {
      EXPECT_TRUE(Driver::Find(centre, c.focus)->IsFocused()) << qv::ToUtf8(c.message);
    }
    // Only the scripted cases are sent, counted as in the change-of-number test.
    EXPECT_EQ(Sent("/change_pwd"), sent);
    EXPECT_TRUE(centre->IsWindow());
    EXPECT_EQ(w->password, kPassword);
    EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,pwd=678901");
    // A refusal leaves the form as it was typed.
    EXPECT_EQ(Driver::Find(centre, u"newpwd2")->GetText(), c.new2);
  }
  // The real service refuses a wrong old password; the request as sent.
  platform_.ClearRecords();
  SetText(centre, u"oldPwd", u"654321");
  SetText(centre, u"newpwd1", u"abcdef");
  SetText(centre, u"newpwd2", u"abcdef");
  ASSERT_TRUE(driver_.Click(centre, u"submitChangepwdBtn"));
  EXPECT_EQ(OnlyBox(), u"旧密码错误");
  const std::string sign = qv::ToUtf8(qv::SignText(u"13800000001!*!mwtqd%@%"));
  // The request carries both the old and the new password scrambled, and the same signature as the
  // change of number.
  EXPECT_NE(Control("requests?path=/change_pwd")
                .find("/change_pwd?phone=13800000001&old_pwd=" + qv::ToUtf8(qv::ScramblePassword(u"654321")) +
                      "&new_pwd=" + qv::ToUtf8(qv::ScramblePassword(u"abcdef")) + "&sign=" + sign),
            std::string::npos);
  // The refused change leaves the account's password at the service unchanged.
  EXPECT_EQ(LoginResult(kNumber, kPassword), qv::api::LoginCode::kLoggedIn);
}

// The new password everywhere; the settings keep it only when the
// subscriber chose to remember the password.
TEST_F(AccountCentreTest, ChangePasswordAdoptsTheNewPassword) {
  // With a remembered password (pwd set), the setting is replaced by the new password's scrambled
  // form. With an empty pwd it stays empty, so a password that was not saved is not saved now.
  struct Case {
    std::string config, after;
  } cases[] = {
      {"user=13800000001,pwd=678901", "user=13800000001,pwd=" + qv::ToUtf8(qv::ScramblePassword(u"Secret9"))},
      {"user=13800000001,pwd=", "user=13800000001,pwd="},
  };
  for (const auto& c : cases) {
    // Reset again for each case, because the first case changes the password at the service.
    ASSERT_EQ(Control("reset"), "OK");
    QVUI* w = LogIn(c.config);
    MainMeun* centre = OpenCentre(w);
    ASSERT_NE(centre, nullptr);
    ASSERT_TRUE(driver_.Click(centre, u"changePwd"));
    ASSERT_TRUE(driver_.Type(centre, u"oldPwd", kPassword));
    ASSERT_TRUE(driver_.Type(centre, u"newpwd1", u"Secret9"));
    ASSERT_TRUE(driver_.Type(centre, u"newpwd2", u"Secret9"));
    ASSERT_TRUE(driver_.Click(centre, u"submitChangepwdBtn"));
    driver_.RunPending();
    EXPECT_EQ(OnlyBox(), u"密码修改成功");
    driver_.RunPending();
    EXPECT_EQ(w->password, u"Secret9");
    EXPECT_EQ(ReadFile("QVPhone/config.conf"), c.after);
    EXPECT_FALSE(centre->IsWindow());
    EXPECT_FALSE(w->accountCentreOpen);
    EXPECT_EQ(LoginResult(kNumber, u"Secret9"), qv::api::LoginCode::kLoggedIn);
    EXPECT_EQ(LoginResult(kNumber, kPassword), qv::api::LoginCode::kWrongPassword);
    // Each case logs in with a new main window, so the old one is removed (tray icon first) before
    // the next loop.
    tk::Shell_NotifyIcon(tk::NIM_DELETE, &w->trayIcon);
    w->DestroyWindow();
    platform_.ClearRecords();
  }
}

// What the form's options do, and what they no longer undo when the
// subscriber moves on to another option.
TEST_F(AccountCentreTest, RechargeFormOptions) {
  // The options' user data are the codes sent with a recharge. RechargeResultsAndTheRequest sees
  // unicomCard's 36 as paytype and account recharge's 2 as goodstype in the request.
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"rechargeCard"));
  tk::CControlUI* amountArea = Driver::Find(centre, u"cartMoneyLayout");
  tk::CControlUI* monthArea = Driver::Find(centre, u"COforMonthLayout");
  EXPECT_TRUE(amountArea->IsVisible());
  EXPECT_FALSE(monthArea->IsVisible());
  EXPECT_EQ(centre->mobileCardOption->GetUserData(), u"29");
  EXPECT_EQ(centre->unicomCardOption->GetUserData(), u"36");
  EXPECT_EQ(centre->quovaCardOption->GetUserData(), u"98");
  EXPECT_EQ(centre->accountRechargeOption->GetUserData(), u"2");
  EXPECT_EQ(centre->monthRechargeOption->GetUserData(), u"1");

  // The amount box is empty and prompts for the amount (a prompt is not
  // text: it is never taken for an amount).
  auto* amount = dynamic_cast<tk::CEditUI*>(Driver::Find(centre, u"rechargeNum"));
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->GetText(), u"");
  EXPECT_EQ(amount->GetPromptText(), u"请输入充值金额");

  // A package, then the own card: no package, a notice, the amount box.
  ASSERT_TRUE(driver_.Click(centre, u"rechargeForMonth"));
  EXPECT_FALSE(amountArea->IsVisible());
  EXPECT_TRUE(monthArea->IsVisible());
  ASSERT_TRUE(driver_.Click(centre, u"monthNum100"));
  EXPECT_EQ(centre->monthAmount, u"100");
  // Choosing the own card while a package is picked turns the package option off and disables it.
  // It then selects account recharge, shows the amount area again and shows a notice owned by the
  // centre. The page does not change.
  ASSERT_TRUE(driver_.Click(centre, u"quovaCard"));
  EXPECT_EQ(OnlyBox(), u"温馨提示：Velto卡充值没有赠送金额!!!");
  EXPECT_EQ(uitest::OwnBoxes()[0].owner, centre->GetHWND());
  EXPECT_FALSE(centre->monthRechargeOption->IsSelected());
  EXPECT_FALSE(centre->monthRechargeOption->IsEnabled());
  EXPECT_TRUE(centre->accountRechargeOption->IsSelected());
  EXPECT_TRUE(amountArea->IsVisible());
  EXPECT_FALSE(monthArea->IsVisible());
  EXPECT_EQ(Page(centre), MainMeun::kRechargePage);

  // Leaving the own card for another card: the package option comes back
  // and the notice is not shown again.
  platform_.ClearRecords();
  ASSERT_TRUE(driver_.Click(centre, u"mobileCard"));
  EXPECT_TRUE(uitest::OwnBoxes().empty());
  EXPECT_TRUE(centre->monthRechargeOption->IsEnabled());
  EXPECT_TRUE(centre->cardNumberEdit->IsEnabled());

  // Online payment needs no card.
  ASSERT_TRUE(driver_.Click(centre, u"alipay"));
  EXPECT_FALSE(centre->cardNumberEdit->IsEnabled());
  EXPECT_FALSE(centre->cardPasswordEdit->IsEnabled());
  ASSERT_TRUE(driver_.Click(centre, u"unicomCard"));
  EXPECT_TRUE(centre->cardNumberEdit->IsEnabled());
  EXPECT_TRUE(centre->cardPasswordEdit->IsEnabled());

  // Package, then account recharge again: the amount box is back and the
  // form stays where it is.
  ASSERT_TRUE(driver_.Click(centre, u"rechargeForMonth"));
  ASSERT_TRUE(driver_.Click(centre, u"rechargeForAccount"));
  EXPECT_TRUE(amountArea->IsVisible());
  EXPECT_FALSE(monthArea->IsVisible());
  EXPECT_EQ(Page(centre), MainMeun::kRechargePage);
  // Switching the recharge kind opens no web page and shows no box.
  EXPECT_TRUE(centre->browser->History().empty());
  EXPECT_TRUE(uitest::OwnBoxes().empty());
}

// One recharge form as a case. An empty option means nothing is clicked for that group, and the
// three texts are typed into their boxes.
struct RechargeCase {
  std::u16string_view kind;    // "rechargeForAccount", "rechargeForMonth" or none
  std::u16string_view month;   // a package option or none
  std::u16string_view amount;  // text of the amount box
  std::u16string_view pay;     // an option of "carts" or none
  std::u16string_view cardNumber, cardPassword;
  std::u16string_view message;
  bool ownerIsCentre = false;
};

// The checks run in this order: recharge kind, package, amount, payment type, card number, card
// password. The amount must be digits only, so the prompt text, "50元" and "5 0" are all refused.
// Card numbers must be 17, 15 and 21 digits long for mobile, unicom and own cards; passwords 18,
// 19 and 6. A number with a space counts as missing. "2900000000000000" has 16 digits, so it gets
// the 17-digit message.
TEST_F(AccountCentreTest, RechargeChecksSendNothing) {
  const RechargeCase cases[] = {
      {u"", u"", u"50", u"mobileCard", u"29000000000000002", u"800000000000000002", u"请选择充值方式"},
      {u"", u"", u"50", u"", u"", u"", u"请选择充值方式"},
      {u"rechargeForMonth", u"", u"", u"mobileCard", u"29000000000000002", u"800000000000000002", u"请选择充值金额"},
      {u"rechargeForAccount", u"", u"", u"mobileCard", u"", u"", u"请输入充值金额!"},
      {u"rechargeForAccount", u"", u"请输入充值金额", u"mobileCard", u"", u"", u"您输入的充值金额有非法字符!"},
      {u"rechargeForAccount", u"", u"50元", u"mobileCard", u"", u"", u"您输入的充值金额有非法字符!"},
      {u"rechargeForAccount", u"", u"5 0", u"", u"", u"", u"您输入的充值金额有非法字符!"},
      {u"rechargeForAccount", u"", u"50", u"", u"", u"", u"请选择充值类型!"},
      {u"rechargeForAccount", u"", u"50", u"mobileCard", u"", u"800000000000000002", u"请输入充值卡卡号"},
      {u"rechargeForAccount", u"", u"50", u"mobileCard", u"2900000000 0000002", u"800000000000000002",
       u"请输入充值卡卡号"},
      {u"rechargeForAccount", u"", u"50", u"mobileCard", u"2900000000000000", u"800000000000000002",
       u"移动卡的卡号长度为17位数，请重新输入!"},
      {u"rechargeForAccount", u"", u"50", u"unicomCard", u"3600000000000002", u"8000000000000000002",
       u"联通卡的卡号长度为15位数，请重新输入!"},
      {u"rechargeForAccount", u"", u"50", u"quovaCard", u"9800000000000000000", u"800002",
       u"Velto卡的卡号长度为21位数，请重新输入!"},
      {u"rechargeForAccount", u"", u"50", u"mobileCard", u"29000000000000002", u"", u"请输入充值卡密码"},
      {u"rechargeForAccount", u"", u"50", u"mobileCard", u"29000000000000002", u"80000000000000002",
       u"移动卡的密码长度为18位数，请重新输入!"},
      {u"rechargeForAccount", u"", u"50", u"unicomCard", u"360000000000002", u"800000000000000002",
       u"联通卡的密码长度为19位数，请重新输入!"},
      {u"rechargeForAccount", u"", u"50", u"quovaCard", u"980000000000000000002", u"80002",
       u"Velto卡的密码长度为6位数，请重新输入!"},
      {u"rechargeForAccount", u"", u"50", u"unicomCard", u"360000000000002", u"80000000000000000x2",
       u"充值卡密码含有非法字符!"},
  };
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"rechargeCard"));
  for (const auto& c : cases) {
    // Each case starts from an untouched form.
    for (std::u16string_view option : {u"rechargeForAccount", u"rechargeForMonth", u"monthNum30", u"mobileCard",
                                       u"alipay"}) {
      auto* o = Driver::Find<tk::COptionUI>(centre, option);
      o->SetEnabled(true);
      for (tk::COptionUI* member : *centre->GetPaintManager()->GetOptionGroup(o->GetGroup())) {
        member->Selected(false);
      }
    }
    centre->monthAmount.clear();
    centre->cardCode.clear();
    centre->payType.clear();
    for (std::u16string_view option : {c.kind, c.month, c.pay}) {
      if (!option.empty()) {
        ASSERT_TRUE(driver_.Click(centre, option)) << qv::ToUtf8(option);
      }
    }
    SetText(centre, u"rechargeNum", c.amount);
    SetText(centre, u"cardNum", c.cardNumber);
    SetText(centre, u"cardpwd", c.cardPassword);
    platform_.ClearRecords();
    ASSERT_TRUE(driver_.Click(centre, u"submitToRechargeNum"));
    EXPECT_EQ(OnlyBox(), c.message) << qv::ToUtf8(c.message);
    // These checks' boxes have no owner.
    EXPECT_EQ(uitest::OwnBoxes()[0].owner, nullptr);
  }
  // The own card and a package: refused by the phone, owned by the centre.
  ASSERT_TRUE(driver_.Click(centre, u"mobileCard"));
  ASSERT_TRUE(driver_.Click(centre, u"rechargeForMonth"));
  ASSERT_TRUE(driver_.Click(centre, u"monthNum50"));
  centre->cardCode = u"98";
  centre->payType = u"car";
  for (tk::COptionUI* member : *centre->GetPaintManager()->GetOptionGroup(u"carts")) member->Selected(false);
  platform_.ClearRecords();
  ASSERT_TRUE(driver_.Click(centre, u"submitToRechargeNum"));
  EXPECT_EQ(OnlyBox(), u"Velto卡只能用于帐户充值！");
  EXPECT_EQ(uitest::OwnBoxes()[0].owner, centre->GetHWND());
  EXPECT_EQ(Sent("/recharge/service/pay.php"), 0);
  EXPECT_TRUE(platform_.OpenedUrls().empty());
}

// Every result code maps to its own text. -1 and an empty reply share the generic failure, and 0
// is the accepted message.
TEST_F(AccountCentreTest, RechargeResultsAndTheRequest) {
  struct Case {
    std::string script;
    std::u16string_view message;
  } cases[] = {
      {"result=-3", u"充值帐号错误！"},      {"result=-4", u"提交失败！"},
      {"result=-5", u"充值金额错误！"},      {"result=-6", u"充值卡号格式错误！"},
      {"result=-7", u"充值密码格式错误！"},  {"result=-8", u"充值卡号或者密码错误！"},
      {"result=-1", u"提交失败，请核实后再提交！"}, {"body=", u"提交失败，请核实后再提交！"},
      {"result=0", u"提交成功正在处理中，请在2分钟以后查询余额！如果查询未到帐，请联系客服"},
  };
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"rechargeCard"));
  ASSERT_TRUE(driver_.Click(centre, u"rechargeForAccount"));
  ASSERT_TRUE(driver_.Click(centre, u"unicomCard"));
  SetText(centre, u"rechargeNum", u"50");
  SetText(centre, u"cardNum", u"360000000000002");
  SetText(centre, u"cardpwd", u"8000000000000000002");
  for (const auto& c : cases) {
    platform_.ClearRecords();
    ASSERT_EQ(Control("script?path=/recharge/service/pay.php&" + c.script), "OK");
    ASSERT_TRUE(driver_.Click(centre, u"submitToRechargeNum"));
    EXPECT_EQ(OnlyBox(), c.message) << c.script;
    EXPECT_TRUE(centre->IsWindow());
    // The form keeps what was typed.
    EXPECT_EQ(Driver::Find(centre, u"cardNum")->GetText(), u"360000000000002");
  }
  // The request as sent: a fixed src, the uid, the card's code as paytype, the recharge kind as
  // goodstype, the amount, the card number and password, a signature made from the uid, and fixed
  // pv and v values.
  const std::string requests = Control("requests?path=/recharge/service/pay.php");
  EXPECT_NE(requests.find("/recharge/service/pay.php?src=20&uid=10001&paytype=36&goodstype=2&money=50&cardno="
                          "360000000000002&cardpwd=8000000000000000002&sign=" +
                          qv::ToUtf8(qv::RequestSign(u"10001")) + "&pv=pc&v=1.2"),
            std::string::npos)
      << requests;
}

// Real cards of the demo data, one of each kind: the service books them
// and the main window's balance panel shows the new balance.
TEST_F(AccountCentreTest, CardOfEachKindRaisesTheBalance) {
  // Each card adds its amount to the demo balance, one after another: 58.60 + 30 = 88.60, + 50 =
  // 138.60, + 100 = 238.60. The balance shown on the main window must reach each total.
  struct Case {
    std::u16string_view card, kind, month, amount, number, password, balance;
  } cases[] = {
      {u"mobileCard", u"rechargeForAccount", u"", u"30", u"29000000000000001", u"800000000000000001", u"88.60"},
      {u"unicomCard", u"rechargeForAccount", u"", u"50", u"360000000000002", u"8000000000000000002", u"138.60"},
      {u"quovaCard", u"rechargeForAccount", u"", u"100", u"980000000000000000003", u"800003", u"238.60"},
  };
  QVUI* w = LogIn();
  tk::CControlUI* money = Driver::Find(w, u"RemainderMoney");
  EXPECT_EQ(money->GetText(), u"58.60");
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"rechargeCard"));
  for (const auto& c : cases) {
    platform_.ClearRecords();
    ASSERT_TRUE(driver_.Click(centre, c.card));
    ASSERT_TRUE(driver_.Click(centre, c.kind));
    SetText(centre, u"rechargeNum", c.amount);
    SetText(centre, u"cardNum", c.number);
    SetText(centre, u"cardpwd", c.password);
    ASSERT_TRUE(driver_.Click(centre, u"submitToRechargeNum"));
    EXPECT_TRUE(driver_.PumpUntil([] {
      return uitest::CountBoxes(u"提交成功正在处理中，请在2分钟以后查询余额！如果查询未到帐，请联系客服") == 1;
    })) << qv::ToUtf8(c.card);
    EXPECT_TRUE(driver_.PumpUntil([&] { return money->GetText() == c.balance; }))
        << qv::ToUtf8(c.card) << " " << qv::ToUtf8(money->GetText());
  }
  // A used card is refused.
  platform_.ClearRecords();
  // Submitting the last form again reuses the own card that was just booked, and the service
  // refuses it.
  ASSERT_TRUE(driver_.Click(centre, u"submitToRechargeNum"));
  EXPECT_EQ(OnlyBox(), u"充值卡号或者密码错误！");
}

TEST_F(AccountCentreTest, OnlinePaymentOpensTheSiteInTheBrowser) {
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"rechargeCard"));
  ASSERT_TRUE(driver_.Click(centre, u"rechargeForAccount"));
  SetText(centre, u"rechargeNum", u"50");
  // Every online option opens the same site page once in the system browser. None of them sends a
  // recharge request or shows a box.
  const std::u16string page = qv::Widen(qv::ServiceBase(qv::Service::Site)) + u"/index/acct";
  for (std::u16string_view option : {u"tenpay", u"alipay", u"ChinaUnionPay"}) {
    platform_.ClearRecords();
    ASSERT_TRUE(driver_.Click(centre, option));
    ASSERT_TRUE(driver_.Click(centre, u"submitToRechargeNum"));
    ASSERT_EQ(platform_.OpenedUrls().size(), 1u);
    EXPECT_EQ(platform_.OpenedUrls()[0], page);
    EXPECT_TRUE(uitest::OwnBoxes().empty());
  }
  EXPECT_EQ(Sent("/recharge/service/pay.php"), 0);
  // No browser: the subscriber is told where to go.
  platform_.ClearRecords();
  // With no browser available, the box gives the page's address instead.
  platform_.SetBrowserAvailable(false);
  ASSERT_TRUE(driver_.Click(centre, u"submitToRechargeNum"));
  EXPECT_EQ(OnlyBox(), u"找不到可用的网页浏览器，请用浏览器打开 " + page + u" 完成在线充值");
}

// The centre's three requests, each with a form the service refuses.
struct CentreRequest {
  // One of the centre's three requests. The entry names the option that shows its page, the button
  // that sends it and the service path. It also holds the form texts that pass the local checks, a
  // scripted refusal and the text that refusal must show.
  std::u16string_view page;    // the option of the page list
  std::u16string_view button;  // the button that sends it
  std::string path;
  std::vector<std::pair<std::u16string_view, std::u16string_view>> form;  // box, text
  std::string refusal;         // scripted reply
  std::u16string_view refusalText;
};

// The forms use values the local checks accept, so each press reaches the service.
const std::vector<CentreRequest>& CentreRequests() {
  static const std::vector<CentreRequest> requests = {
      {u"changMobil", u"save_changeBtn", "/change_phone", {{u"newmobile", u"13812345678"}}, "result=-4",
       u"新手机号已被注册绑定"},
      {u"changePwd", u"submitChangepwdBtn", "/change_pwd",
       {{u"oldPwd", u"123456"}, {u"newpwd1", u"abcdef"}, {u"newpwd2", u"abcdef"}}, "result=-2", u"旧密码错误"},
      {u"rechargeCard", u"submitToRechargeNum", "/recharge/service/pay.php",
       {{u"rechargeNum", u"50"}, {u"cardNum", u"360000000000002"}, {u"cardpwd", u"8000000000000000002"}},
       "result=-8", u"充值卡号或者密码错误！"},
  };
  return requests;
}

class CentreRequestTest : public AccountCentreTest {
 protected:
  // The recharge page also needs a recharge kind and a card picked before its texts pass the
  // checks. The unicom card matches the 15- and 19-digit texts in the table.
  void Fill(MainMeun* centre, const CentreRequest& r) {
    ASSERT_TRUE(driver_.Click(centre, r.page));
    if (r.page == u"rechargeCard") {
      ASSERT_TRUE(driver_.Click(centre, u"rechargeForAccount"));
      ASSERT_TRUE(driver_.Click(centre, u"unicomCard"));
    }
    for (const auto& [box, text] : r.form) SetText(centre, box, text);
  }
};

// A service that cannot be reached is told once, by the centre that asked;
// the button is there for another try.
TEST_F(CentreRequestTest, UnreachableServiceIsToldOnceByTheCentre) {
  // close=1 makes the service drop the connection. The test waits for every request thread before
  // counting, so a second, later box would still be caught.
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  for (const CentreRequest& r : CentreRequests()) {
    SCOPED_TRACE(r.path);
    Fill(centre, r);
    platform_.ClearRecords();
    ASSERT_EQ(Control("script?path=" + r.path + "&close=1"), "OK");
    ASSERT_TRUE(driver_.Click(centre, r.button));
    ASSERT_TRUE(driver_.PumpUntil([&] { return !platform_.MessageBoxes().empty(); }));
    ASSERT_TRUE(qv::WaitForRequestThreads(std::chrono::seconds(30)));
    driver_.RunPending();
    ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
    EXPECT_EQ(platform_.MessageBoxes()[0].text, u"网络连接失败");
    EXPECT_EQ(platform_.MessageBoxes()[0].owner, centre->GetHWND());
    EXPECT_TRUE(Driver::Find(centre, r.button)->IsEnabled());
    EXPECT_TRUE(centre->IsWindow());
  }
  EXPECT_EQ(w->phone, kNumber);
  EXPECT_EQ(w->password, kPassword);
}

// While the service holds a reply the centre and the main window go on:
// pages change, the main window's tabs answer; the button that asked waits
// (a second press sends nothing), then the one box comes.
TEST_F(CentreRequestTest, SlowReplyLeavesEveryWindowUsable) {
  // The reply is held for 4 seconds. Meanwhile the button is disabled, a second press is refused,
  // and the centre and the main window's tabs still answer. Then exactly one refusal box arrives,
  // owned by the centre, and the service saw one request.
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  for (const CentreRequest& r : CentreRequests()) {
    SCOPED_TRACE(r.path);
    Fill(centre, r);
    platform_.ClearRecords();
    ASSERT_EQ(Control("script?path=" + r.path + "&" + r.refusal + "&delay_ms=4000"), "OK");
    ASSERT_TRUE(driver_.Click(centre, r.button));
    // The request is at the service: its reply is on hold from now on.
    ASSERT_TRUE(driver_.PumpUntil([&] { return Sent(r.path) == 1; }));
    EXPECT_FALSE(Driver::Find(centre, r.button)->IsEnabled());
    EXPECT_FALSE(driver_.Click(centre, r.button));
    ASSERT_TRUE(driver_.Click(centre, u"myInfoOption"));
    EXPECT_EQ(Page(centre), MainMeun::kInfoPage);
    ASSERT_TRUE(driver_.Click(w, u"tab_heade2"));
    ASSERT_TRUE(driver_.Click(w, u"tab_heade1"));
    EXPECT_TRUE(uitest::OwnBoxes().empty());
    EXPECT_EQ(OnlyBox(), r.refusalText);
    EXPECT_EQ(uitest::OwnBoxes()[0].owner, centre->GetHWND());
    EXPECT_TRUE(Driver::Find(centre, r.button)->IsEnabled());
    EXPECT_EQ(Sent(r.path), 1);
    // The request log is cleared so the next request's Sent count starts again at zero.
    Control("requests/clear");
  }
}

// A centre closed before its reply: the reply is dropped, no box, nothing
// touched; the account stays as it was.
TEST_F(CentreRequestTest, CentreClosedBeforeTheReplyDropsIt) {
  // The reply is held for 1.5 seconds and the centre closes while it waits. Once the request
  // threads have finished, no box has appeared and the phone and password are unchanged.
  QVUI* w = LogIn();
  for (const CentreRequest& r : CentreRequests()) {
    SCOPED_TRACE(r.path);
    MainMeun* centre = OpenCentre(w);
    ASSERT_NE(centre, nullptr);
    Fill(centre, r);
    platform_.ClearRecords();
    ASSERT_EQ(Control("script?path=" + r.path + "&" + r.refusal + "&delay_ms=1500"), "OK");
    ASSERT_TRUE(driver_.Click(centre, r.button));
    ASSERT_TRUE(driver_.PumpUntil([&] { return Sent(r.path) == 1; }));
    ASSERT_TRUE(driver_.Click(centre, u"closebtn"));
    ASSERT_TRUE(driver_.PumpUntil([&] { return !centre->IsWindow(); }));
    ASSERT_TRUE(qv::WaitForRequestThreads(std::chrono::seconds(30)));
    driver_.RunPending();
    EXPECT_TRUE(platform_.MessageBoxes().empty());
    EXPECT_FALSE(w->accountCentreOpen);
    EXPECT_EQ(w->phone, kNumber);
    EXPECT_EQ(w->password, kPassword);
    Control("requests/clear");
  }
}

// The service moves the account whether or not the centre is still open:
// a change of number confirmed after the centre closed still moves the
// client, and says so in a box of the main window.
TEST_F(CentreRequestTest, ChangeOfNumberConfirmedAfterTheCentreClosedStillMovesTheClient) {
  // times=1 delays only this one reply, and the service's own answer (success) is kept. The centre
  // closes before the reply, yet the number changes, the settings are rewritten, and the success
  // box is owned by the main window.
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(driver_.Click(centre, u"changMobil"));
  SetText(centre, u"newmobile", u"13812345678");
  ASSERT_EQ(Control("script?path=/change_phone&delay_ms=1500&times=1"), "OK");
  ASSERT_TRUE(driver_.Click(centre, u"save_changeBtn"));
  ASSERT_TRUE(driver_.PumpUntil([&] { return Sent("/change_phone") == 1; }));
  ASSERT_TRUE(driver_.Click(centre, u"closebtn"));
  EXPECT_EQ(OnlyBox(), u"绑定成功");
  EXPECT_EQ(uitest::OwnBoxes()[0].owner, w->mainHwnd);
  EXPECT_EQ(w->phone, u"13812345678");
  EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13812345678,pwd=678901");
  EXPECT_FALSE(centre->IsWindow());
}

// Changing user destroys the main window and, with it, the centre. The onUserChanged set here
// opens the next login window.
TEST_F(AccountCentreTest, ChangeOfUserClosesTheAccountCentre) {
  QVUI* w = LogIn();
  MainMeun* centre = OpenCentre(w);
  ASSERT_NE(centre, nullptr);
  // The program's flow opens the next login window.
  w->onUserChanged = [] { LoginWin::Open(nullptr, true); };
  ASSERT_TRUE(driver_.Click(w, u"changUserBtn"));
  driver_.RunPending();
  EXPECT_FALSE(w->IsWindow());
  EXPECT_FALSE(centre->IsWindow());
  EXPECT_EQ(MainMeun::OpenFor(w), nullptr);
  EXPECT_NE(driver_.FindWindow(u"LoginWin"), nullptr);
}

}  // namespace
