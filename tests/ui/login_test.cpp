// The login window against the local service (test stack): remembered
// credentials on first and second start, every result code and its
// message, empty fields, the hand-over to the main window and the change
// of user.
#include <fstream>
#include <sstream>

#include "app/phone_flow.h"
#include "storage/config.h"
#include "ui/login/login_win.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/foreground.h"
#include "ui_test_env.h"
#include "web/http_get.h"
#include "web/sign.h"

namespace {

using tk::headless::Driver;

// The subscriber's number and typed password; the config file and the /reg request carry the
// password in its scrambled form, which the expectations below spell out.
constexpr std::u16string_view kNumber = u"13800000001";
constexpr std::u16string_view kPassword = u"123456";

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A command of the service's test control.
std::string Control(const std::string& command) {
  // Sends one command to the local service's control path and returns the reply as UTF-8, so it
  // compares with plain strings such as "OK".
  return qv::ToUtf8(qv::HttpGet("http://127.0.0.1:8909/control/" + command));
}

// The "/reg" requests the service received, as its JSON text.
std::string RegRequests() { return Control("requests?path=/reg"); }
// Counts matches of part, overlapping ones included, because each search restarts one past the
// last match: "aa" occurs twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs the login flow against the local service with a fresh control state, no custom box answers
// and a new main window object per test.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QV_HOST_API");
    // Resets the service so request logs and scripted replies of an earlier test cannot leak into
    // the request counts checked here.
    ASSERT_EQ(Control("reset"), "OK");
    // With an empty handler boxes get the platform's default answer, which the update tests rely
    // on.
    platform_.SetMessageBoxHandler({});
    platform_.ClearRecords();
    platform_.ResetQuit();
    // The main window object is kept until exit, so main_ stays valid after its window is
    // destroyed and tests can still ask IsWindow on it.
    main_ = tk::KeepUntilExit(new QVUI());
    theMainWindow = main_;
  }
  void TearDown() override {
    // Removes the tray icon of whichever main window is current, which after a change of user is
    // not main_.
    if (QVUI* w = theMainWindow.load()) tk::Shell_NotifyIcon(tk::NIM_DELETE, &w->trayIcon);
    driver_.DestroyAllWindows();
    theMainWindow = nullptr;
  }

  // The toolkit window objects behind the platform's native windows, skipping native ones with no
  // such object.
  std::vector<tk::CWindowWnd*> platform_windows() {
    std::vector<tk::CWindowWnd*> all;
    for (auto* native : platform_.Windows()) {
      if (auto* w = tk::CWindowWnd::FromHandle(native->Handle())) all.push_back(w);
    }
    return all;
  }

  // Opens the login window through the flow and checks that its skin loaded without error.
  LoginWin* OpenLogin() {
    LoginWin* login = flow_.OpenLogin(false);
    EXPECT_NE(login, nullptr);
    EXPECT_TRUE(login->GetSkinError().empty()) << qv::ToUtf8(login->GetSkinError());
    return login;
  }

  std::u16string Text(tk::CWindowWnd* w, std::u16string_view name) { return Driver::Find(w, name)->GetText(); }
  bool Ticked(LoginWin* w) { return Driver::Find<tk::CCheckBoxUI>(w, u"check_pwd")->GetCheck(); }

  // Clicks the login button and waits until the attempt is over: the
  // button enabled again (failure) or the login window closed (success).
  // A successful login hands over to the main window as soon as the reply
  // is in: no tick of the virtual clock is needed.
  void ClickLoginAndWait(LoginWin* login) {
    ASSERT_TRUE(driver_.Click(login, u"login_btn"));
    ASSERT_TRUE(driver_.PumpUntil([&] { return !login->IsWindow() || login->loginButton->IsEnabled(); }));
  }

  // The tick box is clicked only when its state differs from the one wanted, since a click toggles
  // it.
  void LogInAs(LoginWin* login, std::u16string_view number, std::u16string_view password, bool remember) {
    ASSERT_TRUE(driver_.Type(login, u"user", number));
    ASSERT_TRUE(driver_.Type(login, u"password", password));
    if (Ticked(login) != remember) {
      ASSERT_TRUE(driver_.Click(login, u"check_pwd"));
    }
    ClickLoginAndWait(login);
  }

  tk::headless::HeadlessPlatform& platform_ = uitest::Platform();
  Driver driver_{uitest::Platform()};
  uitest::WorkFolder folder_;
  PhoneFlow flow_;
  QVUI* main_ = nullptr;
};

// A window that acts for the subscriber (as the account centre does),
// owned by the main window; counts its timer ticks.
class SubscriberWindow : public tk::WindowImplBase {
 public:
  std::u16string GetWindowClassName() const override { return u"MainMeun"; }
  std::u16string GetSkinFolder() override { return u"Skins/"; }
  std::u16string GetSkinFile() override { return u"LoginWin.xml"; }
  // Ticks every 1000 ms on the skin's "user" control, so a test can see whether the window still
  // acts after its owner went.
  void InitWindow() override { m_PaintManager.SetTimer(m_PaintManager.FindControl(u"user"), 7, 1000); }
  void Notify(tk::TNotifyUI& msg) override {
    if (msg.sType == tk::kNotifyTimer) ++ticks;
  }
  int ticks = 0;
};

// First start: no remembered data, so the boxes are empty and the tick box is clear; after a
// ticked login the number and password are stored and the main window takes over.
TEST_F(LoginTest, FirstStartShowsEmptyBoxesAndRemembersAfterLogin) {
  LoginWin* login = OpenLogin();
  EXPECT_EQ(Text(login, u"mainTitle"), u"Velto电话-登录1.2");
  EXPECT_EQ(Text(login, u"user"), u"");
  EXPECT_EQ(Text(login, u"password"), u"");
  EXPECT_FALSE(Ticked(login));
  EXPECT_FALSE(Driver::Find(login, u"ContainerPwd2")->IsVisible());
  // Opening the login window creates the data folder.
  EXPECT_TRUE(std::filesystem::is_directory("QVPhone"));

  // Taken before the login, since the main window is expected to appear at the same corner.
  const tk::Rect loginRect = Driver::Bounds(login);
  LogInAs(login, kNumber, kPassword, true);
  EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,pwd=678901");
  // Set here with nothing remembered; SecondStart, logging in with the remembered number, leaves
  // it unset.
  EXPECT_TRUE(login->userChanged);

  // The main window took over at the login window's corner.
  ASSERT_TRUE(main_->IsWindow());
  EXPECT_FALSE(login->IsWindow());
  const tk::Rect mainRect = Driver::Bounds(main_);
  EXPECT_EQ(mainRect.left, loginRect.left);
  EXPECT_EQ(mainRect.top, loginRect.top);
  EXPECT_EQ(mainRect.Width(), 300);
  EXPECT_EQ(mainRect.Height(), 550);
  EXPECT_EQ(main_->phone, kNumber);
  EXPECT_EQ(main_->password, kPassword);
  EXPECT_EQ(main_->uid, u"10001");
  // The sign is the uid joined with the same suffix the number signature in the /reg request uses.
  EXPECT_EQ(main_->sign, qv::SignText(u"10001!*!mwtqd%@%"));
  // The subscriber kind arrives from the worker.
  ASSERT_TRUE(driver_.PumpUntil([&] { return main_->subscriberKind != SubscriberKind::kUnknown; }));
  EXPECT_EQ(main_->subscriberKind, SubscriberKind::kRegular);
  EXPECT_EQ(main_->userNameLabel->GetText(), u"13800000001正式用户");
  // The balance panel of the demo subscriber.
  tk::CControlUI* money = Driver::Find(main_, u"RemainderMoney");
  // The balance also arrives later; pumping until the label has text avoids a race with the
  // worker.
  ASSERT_TRUE(driver_.PumpUntil([&] { return !money->GetText().empty(); }));
  EXPECT_EQ(money->GetText(), u"58.60");
  EXPECT_EQ(Driver::Find(main_, u"packageLayout")->GetText(), u"包月剩372分钟");
  // The balance request carries the sign, the uid and the typed password as it was entered.
  EXPECT_NE(Control("requests?path=/search_balance").find("/search_balance?sign=" +
                                                          qv::ToUtf8(main_->sign) + "&uid=10001&pwd=123456"),
            std::string::npos);
  // A successful login shows no message box.
  EXPECT_TRUE(uitest::OwnBoxes().empty());

  // The request: keys in order, the scrambled password, the number signature.
  const std::string requests = RegRequests();
  EXPECT_NE(requests.find("/reg?phone=13800000001&pwd=678901&agent_id=-1&sign=" +
                          qv::ToUtf8(qv::SignText(u"13800000001!*!mwtqd%@%")) + "&pv=pc&v=1.2"),
            std::string::npos)
      << requests;
}

// Second start: the box shows the stored scrambled password and the tick box is ticked; that text
// is sent as it is, while the main window still gets the typed password.
TEST_F(LoginTest, SecondStartSendsTheRememberedScrambledPasswordUnchanged) {
  qv::CreateDataFolder();
  std::ofstream("QVPhone/config.conf", std::ios::binary) << "user=13800000001,pwd=678901";
  LoginWin* login = OpenLogin();
  EXPECT_EQ(Text(login, u"user"), kNumber);
  EXPECT_EQ(Text(login, u"password"), u"678901");
  EXPECT_TRUE(Ticked(login));
  ClickLoginAndWait(login);
  EXPECT_FALSE(login->userChanged);
  EXPECT_TRUE(main_->IsWindow());
  EXPECT_EQ(main_->password, kPassword);
  EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,pwd=678901");
  // Exactly one request with the stored form, so it was not scrambled a second time.
  EXPECT_EQ(CountOf(RegRequests(), "&pwd=678901&"), 1);
}

TEST_F(LoginTest, TypedPasswordReplacesTheRememberedOne) {
  qv::CreateDataFolder();
  std::ofstream("QVPhone/config.conf", std::ios::binary) << "user=13800000001,pwd=01234";
  LoginWin* login = OpenLogin();
  // The remembered text is cleared first, so only the typed password is in the box.
  Driver::Find(login, u"password")->SetText(u"");
  ASSERT_TRUE(driver_.Type(login, u"password", kPassword));
  ClickLoginAndWait(login);
  EXPECT_TRUE(main_->IsWindow());
  // The new password is stored scrambled; since the typed one is kPassword, the stored text
  // matches the first-start case.
  EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,pwd=678901");
}

// With the box unticked the number is stored with an empty password, and the next start fills the
// number only.
TEST_F(LoginTest, UntickedBoxStoresNoPassword) {
  LoginWin* login = OpenLogin();
  LogInAs(login, kNumber, kPassword, false);
  EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,pwd=");
  // The next start shows the number only.
  LoginWin* again = OpenLogin();
  EXPECT_EQ(Text(again, u"user"), kNumber);
  EXPECT_EQ(Text(again, u"password"), u"");
  EXPECT_FALSE(Ticked(again));
}

// The first click finds both boxes empty and asks for the number; the second has a number and asks
// for the password; neither sends a request nor writes the config file.
TEST_F(LoginTest, EmptyFieldsAskForInputAndSendNothing) {
  LoginWin* login = OpenLogin();
  ASSERT_TRUE(driver_.Click(login, u"login_btn"));
  ASSERT_TRUE(driver_.Type(login, u"user", kNumber));
  ASSERT_TRUE(driver_.Click(login, u"login_btn"));
  auto boxes = uitest::OwnBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"请输入用户名");
  EXPECT_EQ(boxes[1].text, u"请输入密码");
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, u"提示");
    EXPECT_EQ(box.owner, nullptr);
  }
  EXPECT_TRUE(login->loginButton->IsEnabled());
  EXPECT_EQ(CountOf(RegRequests(), "\"path\":\"/reg\""), 0);
  EXPECT_FALSE(std::filesystem::exists("QVPhone/config.conf"));
}

// Each row scripts the service's next /reg reply and names the box text expected: an empty body
// gives the same text as -1, an unreadable body the same as an unknown code.
TEST_F(LoginTest, EveryResultCodeHasItsMessage) {
  struct Case {
    std::string script;
    std::u16string_view message;
  } cases[] = {
      {"result=-3", u"手机号码错误"}, {"result=-2", u"密码错误"}, {"result=-1", u"登录失败"},
      {"result=5", u"未知错误"},      {"body=", u"登录失败"},     {"body=garbage", u"未知错误"},
  };
  LoginWin* login = OpenLogin();
  ASSERT_TRUE(driver_.Type(login, u"user", kNumber));
  ASSERT_TRUE(driver_.Type(login, u"password", kPassword));
  for (const auto& c : cases) {
    // Cleared before each row so OwnBoxes holds only this attempt's box.
    platform_.ClearRecords();
    ASSERT_EQ(Control("script?path=/reg&" + c.script), "OK");
    ClickLoginAndWait(login);
    auto boxes = uitest::OwnBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.script;
    EXPECT_EQ(boxes[0].text, c.message) << c.script;
    EXPECT_EQ(boxes[0].caption, u"提示");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_TRUE(login->loginButton->IsEnabled()) << c.script;
    EXPECT_TRUE(login->IsWindow());
    EXPECT_FALSE(main_->IsWindow());
    // A failed attempt is remembered too.
    EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,pwd=") << c.script;
  }
  // The real service refuses a wrong password with -2.
  platform_.ClearRecords();
  Driver::Find(login, u"password")->SetText(u"");
  ASSERT_TRUE(driver_.Type(login, u"password", u"654321"));
  ClickLoginAndWait(login);
  ASSERT_EQ(uitest::OwnBoxes().size(), 1u);
  EXPECT_EQ(uitest::OwnBoxes()[0].text, u"密码错误");
}

// Return starts the attempt at once, which the disabled button shows before the reply arrives.
TEST_F(LoginTest, ReturnInThePasswordBoxLogsIn) {
  LoginWin* login = OpenLogin();
  ASSERT_TRUE(driver_.Type(login, u"user", kNumber));
  ASSERT_TRUE(driver_.Type(login, u"password", kPassword));
  driver_.Key(login, tk::VK_RETURN);
  EXPECT_FALSE(login->loginButton->IsEnabled());
  ASSERT_TRUE(driver_.PumpUntil([&] { return main_->IsWindow(); }));
  EXPECT_FALSE(login->IsWindow());
  EXPECT_EQ(CountOf(RegRequests(), "\"path\":\"/reg\""), 1);
}

TEST_F(LoginTest, UpdateQuestionYesOpensTheSiteAndEnds) {
  // Makes the service announce an update with a download address.
  ASSERT_EQ(Control("notice?enabled=1&addr=http%3A%2F%2F127.0.0.1%3A8905%2Fdownload"), "OK");
  // Answers Yes only to the update question, so any other box gets OK.
  platform_.SetMessageBoxHandler([](const tk::headless::MessageBoxRecord& box) {
    return box.text == u"有最新版本，是否升级!" ? tk::IDYES : tk::IDOK;
  });
  LoginWin* login = OpenLogin();
  ASSERT_TRUE(driver_.PumpUntil([&] { return uitest::CountBoxes(u"有最新版本，是否升级!") == 1; }));
  // Set on another thread, so it is read atomically while pumping.
  ASSERT_TRUE(driver_.PumpUntil([&] { return login->updateWanted.load(); }));
  const auto boxes = uitest::OwnBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const auto& box = boxes[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.caption, u"提示");
  EXPECT_EQ(box.type & tk::MB_TYPEMASK, tk::MB_YESNO);
  // The site is opened and the process ends only after a tick of the virtual clock.
  driver_.AdvanceTime(1000);
  ASSERT_EQ(platform_.OpenedUrls().size(), 1u);
  // The opened address is the host of the announced one with a trailing slash, not its download
  // path.
  EXPECT_EQ(platform_.OpenedUrls()[0], u"http://127.0.0.1:8905/");
  EXPECT_TRUE(platform_.HasQuit());
  platform_.ResetQuit();
  platform_.SetMessageBoxHandler({});
}

TEST_F(LoginTest, UpdateQuestionNoChangesNothing) {
  ASSERT_EQ(Control("notice?enabled=1&addr=http%3A%2F%2F127.0.0.1%3A8905%2Fdownload"), "OK");
  LoginWin* login = OpenLogin();  // unanswered Yes/No boxes get No
  ASSERT_TRUE(driver_.PumpUntil([&] { return uitest::CountBoxes(u"有最新版本，是否升级!") == 1; }));
  // Three seconds go by with the question answered No: nothing is opened and the process keeps
  // running.
  driver_.AdvanceTime(3000);
  EXPECT_FALSE(login->updateWanted.load());
  EXPECT_TRUE(platform_.OpenedUrls().empty());
  EXPECT_FALSE(platform_.HasQuit());
  // The question is asked once only.
  EXPECT_EQ(uitest::CountBoxes(u"有最新版本，是否升级!"), 1);
}

TEST_F(LoginTest, UpdateAddressOfSpacesAsksNothing) {
  // The window's own thread and the run below both get the spaces.
  ASSERT_EQ(Control("script?path=/msglist&times=2&body=%7B%22result%22%3A%220%22%2C%22update_addr%22%3A%22%20%20%20%22%7D"),
            "OK");
  LoginWin* login = OpenLogin();
  // Run to its end here, the check either asks its question or does not.
  UpdateNoticeThread(login);
  driver_.RunPending();
  EXPECT_EQ(uitest::CountBoxes(u"有最新版本，是否升级!"), 0);
  EXPECT_FALSE(login->updateWanted.load());
  driver_.AdvanceTime(1000);
  EXPECT_TRUE(platform_.OpenedUrls().empty());
  EXPECT_FALSE(platform_.HasQuit());
}

// Each click on the retrieval link opens its own window; closing one must leave the other and the
// login window working.
TEST_F(LoginTest, EachRetrievalClickOpensAWindowAndClosingOneKeepsTheRest) {
  LoginWin* login = OpenLogin();
  ASSERT_TRUE(driver_.Click(login, u"reset_password"));
  ASSERT_TRUE(driver_.Click(login, u"reset_password"));
  std::vector<tk::CWindowWnd*> retrieval;
  for (tk::CWindowWnd* w : platform_windows()) {
    if (w->IsWindow() && w->GetWindowTitle() == u"找回密码") retrieval.push_back(w);
  }
  ASSERT_EQ(retrieval.size(), 2u);
  for (tk::CWindowWnd* w : retrieval) {
    EXPECT_EQ(Text(w, u"mainTitle"), u"找回密码");
    EXPECT_EQ(Driver::Bounds(w).Width(), 300);
    EXPECT_EQ(Driver::Bounds(w).Height(), 150);
    EXPECT_TRUE(Driver::IsVisible(w));
  }
  // Closing is finished by pending work, hence RunPending before the checks.
  ASSERT_TRUE(driver_.Click(retrieval[0], u"closebtn"));
  driver_.RunPending();
  EXPECT_FALSE(retrieval[0]->IsWindow());
  EXPECT_TRUE(retrieval[1]->IsWindow());
  EXPECT_TRUE(login->IsWindow());
  EXPECT_TRUE(Driver::IsVisible(login));
  EXPECT_FALSE(platform_.HasQuit());
  // The login window still works.
  ASSERT_TRUE(driver_.Type(login, u"user", kNumber));
  EXPECT_EQ(Text(login, u"user"), kNumber);
}

// The close button ends the process with code 0; the quit is reset so later tests start unquit.
TEST_F(LoginTest, CloseButtonEndsTheProcess) {
  LoginWin* login = OpenLogin();
  ASSERT_TRUE(driver_.Click(login, u"closebtn"));
  EXPECT_TRUE(platform_.HasQuit());
  EXPECT_EQ(platform_.QuitCode(), 0);
  platform_.ResetQuit();
}

// A double click on the caption neither resizes nor maximizes, and Escape closes nothing, whether
// the window or the user box has focus.
TEST_F(LoginTest, CaptionDoubleClickAndEscapeAreIgnored) {
  LoginWin* login = OpenLogin();
  const tk::Rect before = Driver::Bounds(login);
  driver_.DoubleClickCaption(login);
  EXPECT_EQ(Driver::Bounds(login), before);
  EXPECT_FALSE(login->IsZoomed());
  driver_.Key(login, tk::VK_ESCAPE);
  ASSERT_TRUE(driver_.Click(login, u"user"));
  driver_.Key(login, tk::VK_ESCAPE);
  EXPECT_TRUE(login->IsWindow());
  EXPECT_TRUE(Driver::IsVisible(login));
}

// Change of user: refused while any call line is shown; once it is gone the main window and the
// windows it owns are destroyed, their timers stop, the tray icon goes and a new login window
// opens.
TEST_F(LoginTest, ChangeUserIsRefusedDuringACallAndWorksAfterIt) {
  LoginWin* login = OpenLogin();
  LogInAs(login, kNumber, kPassword, true);
  ASSERT_TRUE(main_->IsWindow());
  platform_.ClearRecords();

  // One call-line option: a call is in progress.
  auto* option = new tk::COptionUI();
  // One option in the "callingoption" group stands for a call line, which is what blocks the
  // change.
  option->SetAttribute(u"name", u"0");
  option->SetAttribute(u"group", u"callingoption");
  option->SetUserData(u"0");
  ASSERT_TRUE(main_->lineOptionsLayout->Add(option));
  ASSERT_TRUE(driver_.Click(main_, u"changUserBtn"));
  auto boxes = uitest::OwnBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"正在通话中，无法切换");
  EXPECT_EQ(boxes[0].owner, nullptr);
  // After the refusal the same main window is still current.
  EXPECT_EQ(theMainWindow.load(), main_);
  EXPECT_TRUE(main_->IsWindow());

  // A window of this subscriber is open, owned by the main window.
  auto* account = tk::KeepUntilExit(new SubscriberWindow());
  // Owned by the main window's native handle, so it must go when the main window does.
  ASSERT_NE(account->Create(main_->mainHwnd, u"设置", tk::WS_VISIBLE | tk::WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 550),
            nullptr);
  driver_.AdvanceTime(1000);
  ASSERT_EQ(account->ticks, 1);

  // The call ended: its option is gone.
  ASSERT_TRUE(main_->lineOptionsLayout->Remove(option));
  ASSERT_TRUE(driver_.Click(main_, u"changUserBtn"));
  // Destruction of the main window and its owned window finishes in pending work.
  driver_.RunPending();
  EXPECT_EQ(theMainWindow.load(), nullptr);
  EXPECT_FALSE(main_->IsWindow());
  EXPECT_FALSE(account->IsWindow());
  EXPECT_EQ(driver_.FindWindow(u"MainMeun"), nullptr);
  driver_.AdvanceTime(3000);
  // Three more seconds bring no tick: the owned window's timer went with it.
  EXPECT_EQ(account->ticks, 1);
  EXPECT_TRUE(platform_.TrayIcons().empty());
  // A new login window object, not the closed one, with the number already filled.
  auto* next = dynamic_cast<LoginWin*>(driver_.FindWindow(u"LoginWin"));
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, login);
  EXPECT_TRUE(next->userChanged);
  EXPECT_TRUE(Driver::IsVisible(next));
  EXPECT_EQ(Text(next, u"user"), kNumber);

  // The same subscriber logs in again: a new main window object.
  ClickLoginAndWait(next);
  QVUI* second = theMainWindow.load();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, main_);
  EXPECT_TRUE(second->IsWindow());
  EXPECT_FALSE(next->IsWindow());
  EXPECT_TRUE(next->userChanged);
  // Only the new main window's icon is in the tray.
  EXPECT_EQ(platform_.TrayIcons().size(), 1u);
}

// The register button switches the view: the two buttons change their text and the second password
// row shows; the login button switches back, and no request is sent.
TEST_F(LoginTest, RegistrationViewSwitchesButtonsAndRow) {
  LoginWin* login = OpenLogin();
  ASSERT_TRUE(driver_.Click(login, u"registerBtn"));
  EXPECT_EQ(login->viewMode, LoginView::kRegister);
  EXPECT_EQ(Text(login, u"login_btn"), u"返回登录");
  EXPECT_EQ(Text(login, u"registerBtn"), u"提交注册");
  EXPECT_TRUE(Driver::Find(login, u"ContainerPwd2")->IsVisible());
  ASSERT_TRUE(driver_.Click(login, u"login_btn"));
  EXPECT_EQ(login->viewMode, LoginView::kLogin);
  EXPECT_EQ(Text(login, u"login_btn"), u"登  录");
  EXPECT_EQ(Text(login, u"registerBtn"), u"注  册");
  EXPECT_FALSE(Driver::Find(login, u"ContainerPwd2")->IsVisible());
  EXPECT_EQ(CountOf(RegRequests(), "\"path\":\"/reg\""), 0);
}

// Each row fills the three boxes and presses register; rows with no script fail the local checks
// and send nothing, the others get the scripted reply and the box named.
TEST_F(LoginTest, RegistrationChecksAndResults) {
  struct Case {
    std::u16string_view number, first, second;
    std::string script;  // scripted "/reg" reply; empty: none is sent
    std::u16string_view message;
  } cases[] = {
      {u"138x0000000", u"a", u"a", "", u"用户名有非法字符！只能是数字组成"},
      {u"", u"a", u"a", "", u"请输入用户名"},
      {u"13811112222", u"", u"a", "", u"请输入密码"},
      {u"13811112222", u"a", u"", "", u"请输入密码"},
      {u"13811112222", u"a", u"b", "", u"输入的两次密码不一样，请重新输入"},
      {u"13811112222", u"a", u"a", "result=-1", u"注册失败"},
      {u"13811112222", u"a", u"a", "result=-2", u"密码错误"},
      {u"13811112222", u"a", u"a", "result=-3", u"手机号码错误"},
      {u"13811112222", u"a", u"a", "result=-6", u"签名错误"},
      {u"13811112222", u"a", u"a", "result=-10", u"后台程序错误"},
      {u"13811112222", u"a", u"a", "result=-13", u"后台程序错误"},
      {u"13811112222", u"a", u"a", "result=-4", u"未知错误"},
  };
  LoginWin* login = OpenLogin();
  ASSERT_TRUE(driver_.Click(login, u"registerBtn"));
  int sent = 0;
  for (const auto& c : cases) {
    platform_.ClearRecords();
    Driver::Find(login, u"user")->SetText(c.number);
    Driver::Find(login, u"password")->SetText(c.first);
    Driver::Find(login, u"password2")->SetText(c.second);
    // Counts only rows that reach the service, so the /reg count must equal it after each row.
    if (!c.script.empty()) {
      ASSERT_EQ(Control("script?path=/reg&" + c.script), "OK");
      ++sent;
    }
    ASSERT_TRUE(driver_.Click(login, u"registerBtn"));
    // The login button stays enabled in this view, so the test waits for the foreground work to
    // end.
    ASSERT_TRUE(driver_.PumpUntil([] { return tk::ForegroundWorkPending() == 0; }));
    auto boxes = uitest::OwnBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.script;
    EXPECT_EQ(boxes[0].text, c.message) << c.script;
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(CountOf(RegRequests(), "\"path\":\"/reg\""), sent);
    EXPECT_EQ(login->viewMode, LoginView::kRegister);
  }
  // A registration request carries an empty agent_id, where a login request carries -1.
  EXPECT_NE(RegRequests().find("&agent_id=&sign="), std::string::npos);
  EXPECT_FALSE(login->userChanged);

  // A new subscriber: registered, then logged in at once.
  platform_.ClearRecords();
  Driver::Find(login, u"user")->SetText(u"13811112222");
  Driver::Find(login, u"password")->SetText(u"secret1");
  Driver::Find(login, u"password2")->SetText(u"secret1");
  // A valid registration shows its success box and then logs in at once with the same number.
  ASSERT_TRUE(driver_.Click(login, u"registerBtn"));
  ASSERT_TRUE(driver_.PumpUntil([] { return tk::ForegroundWorkPending() == 0; }));
  ASSERT_GE(uitest::OwnBoxes().size(), 1u);
  EXPECT_EQ(uitest::OwnBoxes()[0].text, u"注册成功");
  EXPECT_TRUE(login->userChanged);
  // The login button stays enabled in this view: wait for the main window.
  ASSERT_TRUE(driver_.PumpUntil([&] { return main_->IsWindow(); }, 20000));
  EXPECT_EQ(main_->phone, u"13811112222");
}

}  // namespace
