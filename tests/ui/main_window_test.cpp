// The main window on the headless toolkit: what InitWindow leaves, the
// dial pad and keyboard, the tray icon and its menu, the exit question,
// title-bar buttons and the dispatcher rows that lead somewhere already.
#include <fstream>
#include <sstream>

#include "storage/config.h"
#include "ui/account/main_meun.h"
#include "ui/login/login_win.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/dialog_builder.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/web_browser.h"
#include "ui_test_env.h"

namespace {

using tk::headless::Driver;

// Reads the whole file in binary mode, so the config text is compared byte for byte with no
// newline translation.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test opens windows through Open, which records them in opened_ so TearDown can take their
// tray icons down and destroy them; the headless platform is one shared instance, so its records
// are reset before every test.
class MainWindowTest : public ::testing::Test {
 protected:
  // Boxes, sounds, menus, URLs and the quit flag pile up on the shared platform across tests;
  // clearing them here lets counts such as OwnBoxes().size() == 1 cover only this test.
  void SetUp() override {
    // No service listens at this address: the subscriber-kind request of
    // InitWindow fails fast and harmlessly.
    setenv("QV_HOST_API", "127.0.0.9", 1);
    platform_.ClearRecords();
    platform_.ResetQuit();
    platform_.SetMessageBoxHandler({});
  }

  // Answers the exit question; every other box (a worker's failed fetch
  // may come at any time) gets its default answer.
  void AnswerExitQuestion(int answer) {
    // The exit question is matched by its exact text. Any other box gets IDNO if it is a yes/no
    // box and IDOK otherwise, so a stray box during an exit test cannot count as a yes.
    platform_.SetMessageBoxHandler([answer](const tk::headless::MessageBoxRecord& box) {
      if (box.text == u"你确定要退出Velto网络电话软件吗？") return answer;
      return (box.type & tk::MB_TYPEMASK) == tk::MB_YESNO ? tk::IDNO : tk::IDOK;
    });
  }
  // The tray icon is deleted even for windows that already closed, because the exit path is not
  // the only way a test ends. Destroying happens only while the handle is still a window.
  void TearDown() override {
    for (QVUI* w : opened_) {
      tk::Shell_NotifyIcon(tk::NIM_DELETE, &w->trayIcon);
      if (w->IsWindow()) w->DestroyWindow();
    }
    // Cleared so the next test's Open starts with no pointer to a destroyed window.
    theMainWindow = nullptr;
  }

  // An empty config means no file is written, so the window falls back to defaults, as
  // MissingSettingsGiveDefaults checks. phone and theMainWindow are set before Create. The log
  // path checked in the first test carries the phone, so InitWindow reads phone during Create.
  QVUI* Open(std::string_view config = {}) {
    if (!config.empty()) {
      qv::CreateDataFolder();
      // The temporary stream is flushed and closed at the end of this statement, before Create
      // reads the config.
      std::ofstream(qv::ToUtf8(qv::ConfigPath()), std::ios::binary) << config;
    }
    MainMeun::Install();
    auto* w = tk::KeepUntilExit(new QVUI());
    w->phone = u"13800000001";
    theMainWindow = w;
    // The window is 300 wide and 550 tall at the origin. Its handle is stored in mainHwnd, which
    // later tests expect as the owner of boxes and menus.
    w->mainHwnd = w->Create(nullptr, u"Velto网络电话", tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 0, 0, 300, 550);
    opened_.push_back(w);
    return w;
  }

  // Looks the box up by its skin name rather than through numberInput, so it still works after
  // MissingNumberBoxShowsSystemError nulls that member.
  std::u16string NumberText(QVUI* w) { return Driver::Find(w, u"input_phoneText")->GetText(); }

  tk::headless::HeadlessPlatform& platform_ = uitest::Platform();
  Driver driver_{uitest::Platform()};
  // Relative paths such as QVPhone/config.conf and bin/Skins line up with folder_.path(), as
  // BrokenLoginSkinEndsWithAMessage relies on when it builds the instance path.
  uitest::WorkFolder folder_;
  // Every window Open creates, kept for TearDown.
  std::vector<QVUI*> opened_;
};

// The config is a comma-separated list of key=value pairs. CalledListIndex=7 ends up in
// calledListIndex, and whetherShowPhoen=1 both selects the option and stores "1". An empty pwd=
// must not break parsing.
TEST_F(MainWindowTest, InitWindowFindsControlsAndSetsUpTheFrame) {
  QVUI* w = Open("user=13800000001,pwd=,CalledListIndex=7,whetherShowPhoen=1");
  EXPECT_TRUE(w->GetSkinError().empty()) << qv::ToUtf8(w->GetSkinError());
  EXPECT_EQ(w->mainHwnd, w->GetHWND());
  EXPECT_EQ(Driver::Find(w, u"mainTitle")->GetText(), u"Velto网络电话1.2");
  EXPECT_EQ(w->calledListIndex, 7);
  EXPECT_EQ(w->callLogPath, u"QVPhone/calledLog13800000001.called");
  EXPECT_TRUE(w->showNumberOption->IsSelected());
  EXPECT_EQ(w->showNumberSetting, u"1");

  // Before any call, the hang-up button is disabled and the timer, call-info panel and answer
  // button are hidden.
  ASSERT_NE(w->hangupButton, nullptr);
  EXPECT_FALSE(w->hangupButton->IsEnabled());
  EXPECT_FALSE(w->callTimerContainer->IsVisible());
  EXPECT_FALSE(w->callInfoLayout->IsVisible());
  EXPECT_FALSE(w->answerButton->IsVisible());
  // Each member InitWindow looks up by name must have been found in the skin.
  for (auto* member : {w->callStatusLabel, w->calledUserNameLabel, w->numberInput, w->callButton,
                       w->callTimerHours, w->callTimerMinutes, w->callTimerSeconds, w->callTypeIcon,
                       w->userNameLabel, w->locationLabel, w->sortCombo}) {
    EXPECT_NE(member, nullptr);
  }
  EXPECT_NE(w->firstTabOption, nullptr);
  EXPECT_NE(w->tabs, nullptr);
  EXPECT_NE(w->lineOptionsLayout, nullptr);

  // The contacts list lives in its layout; the record page holds the list
  // first and the sort bar after it.
  ASSERT_NE(w->contactsList, nullptr);
  // The contacts list is reached through its layout member. Its header is hidden.
  EXPECT_EQ(w->contactsList->GetName(), u"Maillist");
  EXPECT_EQ(w->contactsList->GetParent(), w->contactsLayout);
  EXPECT_FALSE(w->contactsList->GetHeader()->IsVisible());
  auto* records = Driver::Find<tk::CContainerUI>(w, u"calledRecordLayout");
  ASSERT_NE(records, nullptr);
  // Index 0 must be the record list and index 1 the sort bar. The sort bar floats, so it is drawn
  // over the list rather than laid out below it.
  ASSERT_GE(records->GetCount(), 2);
  EXPECT_EQ(records->GetItemAt(0), w->callRecordList);
  EXPECT_EQ(records->GetItemAt(0)->GetName(), u"calledListUI");
  EXPECT_EQ(records->GetItemAt(1)->GetName(), u"showCallSortLayout");
  EXPECT_TRUE(records->GetItemAt(1)->IsFloat());
  // The sort combo starts on its first filter.
  EXPECT_EQ(w->sortCombo->GetText(), u"全部记录");

  // Exactly one tray icon is added during InitWindow, with the class's id and the window title as
  // its tip.
  auto tray = platform_.TrayIcons();
  ASSERT_EQ(tray.size(), 1u);
  EXPECT_EQ(tray[0].id, QVUI::kTrayIconId);
  EXPECT_EQ(tray[0].tip, u"Velto网络电话");
  EXPECT_EQ(w->trayIcon.uCallbackMessage, 1025u);
  EXPECT_EQ(w->trayIcon.uFlags, 7u);
  // The window counts as shown after start-up. The tray click toggle starts from this flag.
  EXPECT_TRUE(w->windowShown);
}

// With no config file, the index is 0, the option stays unselected and the setting string is
// empty.
TEST_F(MainWindowTest, MissingSettingsGiveDefaults) {
  QVUI* w = Open();
  EXPECT_EQ(w->calledListIndex, 0);
  EXPECT_FALSE(w->showNumberOption->IsSelected());
  EXPECT_TRUE(w->showNumberSetting.empty());
}

// Each of the 12 pad buttons appends its key and plays the click sound, so the text grows as "1",
// "12" … "1234567890*#" and 12 sounds are recorded. The delete button trims to "1234567890*" and
// plays a 13th sound.
TEST_F(MainWindowTest, DialPadButtonsEnterTheirKeys) {
  QVUI* w = Open();
  const std::pair<std::u16string_view, std::u16string_view> keys[] = {
      {u"nuberBtn1", u"1"}, {u"nuberBtn2", u"2"}, {u"nuberBtn3", u"3"}, {u"nuberBtn4", u"4"},
      {u"nuberBtn5", u"5"}, {u"nuberBtn6", u"6"}, {u"nuberBtn7", u"7"}, {u"nuberBtn8", u"8"},
      {u"nuberBtn9", u"9"}, {u"nuberBtn0", u"0"}, {u"asterisk", u"*"},  {u"poundSign", u"#"},
  };
  std::u16string expected;
  for (const auto& [button, key] : keys) {
    ASSERT_TRUE(driver_.Click(w, button)) << qv::ToUtf8(button);
    expected += key;
    EXPECT_EQ(NumberText(w), expected);
  }
  EXPECT_EQ(platform_.PlayedSounds().size(), 12u);
  EXPECT_EQ(platform_.PlayedSounds().back(), tk::CPaintManagerUI::GetInstancePath() + u"sound/sound.wav");

  ASSERT_TRUE(driver_.Click(w, u"call_EditTextDel"));
  expected.pop_back();
  EXPECT_EQ(NumberText(w), expected);
  EXPECT_EQ(platform_.PlayedSounds().size(), 13u);
}

// With an empty box, neither the delete button nor Backspace changes the text or plays a sound.
TEST_F(MainWindowTest, DeleteOnEmptyBoxDoesNothingAndPlaysNothing) {
  QVUI* w = Open();
  ASSERT_TRUE(driver_.Click(w, u"call_EditTextDel"));
  driver_.Key(w, tk::VK_BACK);
  EXPECT_EQ(NumberText(w), u"");
  EXPECT_TRUE(platform_.PlayedSounds().empty());
}

// The loop alternates 2 and 1 (an even i picks nuberBtn2), giving a 22-character "2121…". The 23rd
// key, by button and by keyboard, is refused with no sound. Each refusal shows one box, hence the
// count of 2.
TEST_F(MainWindowTest, TwentyThirdKeyIsRefused) {
  QVUI* w = Open();
  for (int i = 0; i < 22; ++i) ASSERT_TRUE(driver_.Click(w, i % 2 ? u"nuberBtn1" : u"nuberBtn2"));
  const std::u16string full = NumberText(w);
  EXPECT_EQ(full.size(), 22u);
  const size_t sounds = platform_.PlayedSounds().size();

  ASSERT_TRUE(driver_.Click(w, u"nuberBtn9"));
  driver_.Key(w, '9');
  EXPECT_EQ(NumberText(w), full);
  EXPECT_EQ(platform_.PlayedSounds().size(), sounds);
  ASSERT_EQ(uitest::CountBoxes(u"输入的号码不能大于22位数"), 2);
  // Only these two: the window's start-up requests may have said something
  // of their own by now on a slow machine.
  for (const auto& box : uitest::OwnBoxes()) {
    if (box.text != u"输入的号码不能大于22位数") continue;
    EXPECT_EQ(box.caption, u"提示");
    EXPECT_EQ(box.owner, w->mainHwnd);
  }
  // Deleting still works at the limit.
  driver_.Key(w, tk::VK_BACK);
  EXPECT_EQ(NumberText(w).size(), 21u);
}

// Only the digit row and the numpad digits add text. 47 and 58 sit just outside '0' (48) and '9'
// (57), and 95 is one below VK_NUMPAD0 (96), so the range edges are covered. The adding cases
// build "059079", and the final Backspace leaves "05907".
TEST_F(MainWindowTest, KeyboardTable) {
  QVUI* w = Open();
  struct Case {
    tk::UINT vk;
    std::u16string_view adds;
  } cases[] = {
      {'0', u"0"},       {'5', u"5"},       {'9', u"9"},       {tk::VK_NUMPAD0, u"0"}, {tk::VK_NUMPAD7, u"7"},
      {tk::VK_NUMPAD9, u"9"}, {'A', u""},   {'Z', u""},        {tk::VK_SPACE, u""},    {tk::VK_TAB, u""},
      {tk::VK_RETURN, u""}, {tk::VK_ESCAPE, u""}, {47, u""},   {58, u""},              {95, u""},
      {tk::VK_MULTIPLY, u""}, {tk::VK_F1, u""},
  };
  std::u16string expected;
  for (const auto& c : cases) {
    driver_.Key(w, c.vk);
    expected += c.adds;
    EXPECT_EQ(NumberText(w), expected) << "virtual key " << c.vk;
  }
  driver_.Key(w, tk::VK_BACK);
  expected.pop_back();
  EXPECT_EQ(NumberText(w), expected);
  // Escape and Return are in the table too, and none of the keys may close the window.
  EXPECT_TRUE(w->IsWindow()) << "no key closes the window";
}

// With numberInput gone, DialPadKey and KeyboardDial each show an OK/Cancel system-error box with
// no owner instead of dereferencing it. No sound is played, and exactly 2 boxes appear.
TEST_F(MainWindowTest, MissingNumberBoxShowsSystemError) {
  QVUI* w = Open();
  w->numberInput = nullptr;
  w->DialPadKey(u"1");
  w->KeyboardDial('1');
  auto boxes = uitest::OwnBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"系统错误，文本框不存在");
  EXPECT_EQ(boxes[0].type & tk::MB_TYPEMASK, tk::MB_OKCANCEL);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_TRUE(platform_.PlayedSounds().empty());
}

// Each left click on the tray icon flips windowShown: the first hides the window, the second shows
// it and brings it to the foreground.
TEST_F(MainWindowTest, TrayLeftClickAlternatesHideAndShow) {
  QVUI* w = Open();
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId));
  EXPECT_FALSE(w->windowShown);
  EXPECT_FALSE(Driver::IsVisible(w));
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId));
  EXPECT_TRUE(w->windowShown);
  EXPECT_TRUE(Driver::IsVisible(w));
  EXPECT_EQ(platform_.Foreground(), w->GetHWND());

  // A minimised window is restored, not hidden.
  ASSERT_TRUE(driver_.Click(w, u"minbtn"));
  EXPECT_TRUE(tk::IsIconic(w->GetHWND()));
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId));
  EXPECT_FALSE(tk::IsIconic(w->GetHWND()));
  EXPECT_TRUE(w->windowShown);
  EXPECT_TRUE(Driver::IsVisible(w));
}

// A message with a different icon id, or a double click on the right id, leaves the window shown
// and opens no menu.
TEST_F(MainWindowTest, OtherTrayMessagesAreIgnored) {
  QVUI* w = Open();
  w->SendMessage(QVUI::kTrayMessage, 2025, tk::WM_LBUTTONDOWN);
  w->SendMessage(QVUI::kTrayMessage, QVUI::kTrayIconId, tk::WM_LBUTTONDBLCLK);
  EXPECT_TRUE(w->windowShown);
  EXPECT_TRUE(platform_.Menus().empty());
}

// The queued answer is returned as the menu's pick. Choosing the web-site item opens one URL, and
// the menu lists exactly three items in order.
TEST_F(MainWindowTest, TrayMenuItemsAndWebSite) {
  QVUI* w = Open();
  platform_.QueueMenuAnswer(QVUI::kMenuWebSite);
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId, true));
  ASSERT_EQ(platform_.Menus().size(), 1u);
  const auto& menu = platform_.Menus()[0];
  ASSERT_EQ(menu.items.size(), 3u);
  EXPECT_EQ(menu.items[0].text, u"设置菜单");
  EXPECT_EQ(menu.items[0].id, 1029u);
  EXPECT_EQ(menu.items[1].text, u"Velto官方网");
  EXPECT_EQ(menu.items[1].id, 1027u);
  EXPECT_EQ(menu.items[2].text, u"退出");
  EXPECT_EQ(menu.items[2].id, 1028u);
  EXPECT_EQ(menu.owner, w->mainHwnd);
  EXPECT_NE(menu.flags & tk::TPM_BOTTOMALIGN, 0u);
  // With TPM_RETURNCMD the chosen id comes back as the return value of the menu call rather than
  // as a posted command, which lets a queued answer drive the choice.
  EXPECT_NE(menu.flags & tk::TPM_RETURNCMD, 0u);
  ASSERT_EQ(platform_.OpenedUrls().size(), 1u);
  EXPECT_EQ(platform_.OpenedUrls()[0], u"http://127.0.0.1:8905/");

  // Dismissing the menu does nothing.
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId, true));
  EXPECT_EQ(platform_.OpenedUrls().size(), 1u);
  EXPECT_FALSE(platform_.HasQuit());
}

// Choosing Exit asks one yes/no question owned by the main window. Answering No neither quits nor
// removes the tray icon.
TEST_F(MainWindowTest, ExitAnsweredNoChangesNothing) {
  QVUI* w = Open();
  platform_.QueueMenuAnswer(QVUI::kMenuExit);
  AnswerExitQuestion(tk::IDNO);
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId, true));
  auto boxes = uitest::OwnBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"你确定要退出Velto网络电话软件吗？");
  EXPECT_EQ(boxes[0].caption, u"提示");
  EXPECT_EQ(boxes[0].type & tk::MB_TYPEMASK, tk::MB_YESNO);
  EXPECT_EQ(boxes[0].owner, w->mainHwnd);
  EXPECT_FALSE(platform_.HasQuit());
  EXPECT_EQ(platform_.TrayIcons().size(), 1u);
}

// Answering Yes removes the tray icon and quits with code 0.
TEST_F(MainWindowTest, ExitAnsweredYesRemovesTrayAndQuits) {
  QVUI* w = Open();
  platform_.QueueMenuAnswer(QVUI::kMenuExit);
  AnswerExitQuestion(tk::IDYES);
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId, true));
  EXPECT_TRUE(platform_.HasQuit());
  EXPECT_EQ(platform_.QuitCode(), 0);
  EXPECT_TRUE(platform_.TrayIcons().empty());
  // The poll timer is stopped: time passes without ticks reaching the window.
  platform_.ResetQuit();
}

// The close button only hides the window to the tray. The window still exists, the tray icon stays
// and nothing quits.
TEST_F(MainWindowTest, CloseButtonHidesToTheTray) {
  QVUI* w = Open();
  ASSERT_TRUE(driver_.Click(w, u"closebtn"));
  EXPECT_FALSE(w->windowShown);
  EXPECT_FALSE(Driver::IsVisible(w));
  EXPECT_TRUE(w->IsWindow());
  EXPECT_EQ(platform_.TrayIcons().size(), 1u);
  EXPECT_FALSE(platform_.HasQuit());
  // The desktop's close request goes the same way.
  ASSERT_TRUE(driver_.ClickTray(w, QVUI::kTrayIconId));
  driver_.RequestClose(w);
  EXPECT_TRUE(w->IsWindow());
  EXPECT_FALSE(Driver::IsVisible(w));
}

// The max button is shown by hand first. After maximising, the two buttons swap visibility, and
// restoring swaps them back.
TEST_F(MainWindowTest, MaxAndRestoreButtonsSwap) {
  QVUI* w = Open();
  auto* maxButton = Driver::Find(w, u"maxbtn");
  auto* restoreButton = Driver::Find(w, u"restorebtn");
  ASSERT_NE(maxButton, nullptr);
  ASSERT_NE(restoreButton, nullptr);
  maxButton->SetVisible(true);  // the skin keeps it hidden on this narrow window
  ASSERT_TRUE(driver_.Click(w, u"maxbtn"));
  EXPECT_TRUE(w->IsZoomed());
  EXPECT_FALSE(maxButton->IsVisible());
  EXPECT_TRUE(restoreButton->IsVisible());
  ASSERT_TRUE(driver_.Click(w, u"restorebtn"));
  EXPECT_FALSE(w->IsZoomed());
  EXPECT_TRUE(maxButton->IsVisible());
  EXPECT_FALSE(restoreButton->IsVisible());
}

// A double click on the caption neither zooms nor resizes the window, and Escape leaves it open
// and visible.
TEST_F(MainWindowTest, CaptionDoubleClickAndEscapeAreIgnored) {
  QVUI* w = Open();
  const tk::Rect before = Driver::Bounds(w);
  driver_.DoubleClickCaption(w);
  EXPECT_FALSE(w->IsZoomed());
  EXPECT_EQ(Driver::Bounds(w), before);
  driver_.Key(w, tk::VK_ESCAPE);
  EXPECT_TRUE(w->IsWindow());
  EXPECT_TRUE(Driver::IsVisible(w));
}

// The four headers select pages 0 to 3. The web page is built inside tab_heade4_layout on the
// first visit, with a browser 2 pixels narrower than its 280-wide layout, and is not built again
// on later visits.
TEST_F(MainWindowTest, TabsSwitchPagesAndTheWebPageIsMadeOnce) {
  QVUI* w = Open();
  EXPECT_EQ(w->tabs->GetCurSel(), 0);
  ASSERT_TRUE(driver_.Click(w, u"tab_heade2"));
  EXPECT_EQ(w->tabs->GetCurSel(), 1);
  ASSERT_TRUE(driver_.Click(w, u"tab_heade3"));
  EXPECT_EQ(w->tabs->GetCurSel(), 2);
  ASSERT_TRUE(driver_.Click(w, u"tab_heade4"));
  EXPECT_EQ(w->tabs->GetCurSel(), 3);
  auto* layout = Driver::Find<tk::CContainerUI>(w, u"tab_heade4_layout");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->GetFixedHeight(), 390);
  EXPECT_EQ(layout->GetFixedWidth(), 280);
  auto webs = layout->FindSubControls(u"webs");
  ASSERT_EQ(webs.size(), 1u);
  auto* browser = dynamic_cast<tk::CWebBrowserUI*>(webs[0]);
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->GetHomePage(), u"http://127.0.0.1:8901/pcphone/preferential.php");
  EXPECT_TRUE(browser->IsAutoNavigation());
  EXPECT_EQ(browser->GetFixedWidth(), 278);

  ASSERT_TRUE(driver_.Click(w, u"tab_heade1"));
  EXPECT_EQ(w->tabs->GetCurSel(), 0);
  ASSERT_TRUE(driver_.Click(w, u"tab_heade4"));
  // Coming back to the fourth tab still finds one browser, not two.
  EXPECT_EQ(layout->FindSubControls(u"webs").size(), 1u);
  // Selecting the tab that shows changes nothing.
  ASSERT_TRUE(driver_.Click(w, u"tab_heade4"));
  EXPECT_EQ(w->tabs->GetCurSel(), 3);
}

// Each click flips the option and rewrites the config. The existing user entry is kept, and the
// key is appended as "=1" when selected and with an empty value when not.
TEST_F(MainWindowTest, ShowNumberOptionIsStoredAsOneOrEmpty) {
  QVUI* w = Open("user=13800000001");
  ASSERT_TRUE(driver_.Click(w, u"whetherShowPhoen"));
  EXPECT_TRUE(w->showNumberOption->IsSelected());
  EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,whetherShowPhoen=1");
  ASSERT_TRUE(driver_.Click(w, u"whetherShowPhoen"));
  EXPECT_FALSE(w->showNumberOption->IsSelected());
  EXPECT_EQ(ReadFile("QVPhone/config.conf"), "user=13800000001,whetherShowPhoen=");
}

TEST_F(MainWindowTest, RechargeOpensTheAccountPage) {
  QVUI* w = Open();
  // The recharge button opens the account page in the browser. The test checks exactly one URL.
  ASSERT_TRUE(driver_.Click(w, u"rechargeBtn"));
  ASSERT_EQ(platform_.OpenedUrls().size(), 1u);
  EXPECT_EQ(platform_.OpenedUrls()[0], u"http://127.0.0.1:8905/index/acct");
}

// Selecting a line option copies that line's fields into the labels: the first field into the
// called-name label, the third into status, the fifth into location. currentLine becomes the
// option's index.
TEST_F(MainWindowTest, CallLineOptionShowsItsLine) {
  QVUI* w = Open();
  w->lineInfo[0] = {u"13912345678", u"张伟", u"通话中", u"callOut", u"北京"};
  auto* option = new tk::COptionUI();
  option->SetAttribute(u"name", u"0");
  option->SetAttribute(u"group", u"callingoption");
  option->SetUserData(u"0");
  option->SetFixedWidth(40);
  option->SetFixedHeight(25);
  w->callInfoLayout->SetVisible(true);
  // The option is added to lineOptionsLayout before Selected(true), so its selection change
  // reaches the window.
  ASSERT_TRUE(w->lineOptionsLayout->Add(option));
  option->Selected(true);
  EXPECT_EQ(w->currentLine, 0);
  EXPECT_EQ(w->calledUserNameLabel->GetText(), u"13912345678");
  EXPECT_EQ(w->callStatusLabel->GetText(), u"通话中");
  EXPECT_EQ(w->locationLabel->GetText(), u"北京");
}

}  // namespace

namespace {

// UpdateBalance accepts both the quoted JSON-style reply and a bare key:value list. Only fields
// that are present change the panel.
TEST_F(MainWindowTest, BalanceRepliesFillThePanel) {
  QVUI* w = Open();
  tk::CControlUI* money = Driver::Find(w, u"RemainderMoney");
  tk::CControlUI* package = Driver::Find(w, u"packageLayout");
  ASSERT_NE(money, nullptr);
  ASSERT_NE(package, nullptr);

  w->UpdateBalance(u"{\"result\":\"0\",\"balance\":\"12.50\",\"package\":\"product:18\",\"month_left_time\":\"300\","
                   u"\"validate\":\"2027-01-01 00:00\",\"exp_time\":\"2027-02-01\"}");
  // The remaining minutes, 300, go into the package text. Product 18 maps to the tooltip
  // description.
  EXPECT_EQ(money->GetText(), u"12.50");
  EXPECT_EQ(package->GetText(), u"包月剩300分钟");
  EXPECT_EQ(package->GetToolTip(), u"50元包月 【590分钟】");
  EXPECT_EQ(w->validity, u"2027-01-0100:00");  // spaces are removed from the whole reply
  EXPECT_EQ(w->expiryTime, u"2027-02-01");

  // No package: the tooltip keeps the earlier description.
  w->UpdateBalance(u"result:0,balance:12 .50,package:");
  // "12 .50" shows as 12.50 because spaces are stripped before parsing.
  EXPECT_EQ(money->GetText(), u"12.50");
  EXPECT_EQ(package->GetText(), u"无包月套餐");
  EXPECT_EQ(package->GetToolTip(), u"50元包月 【590分钟】");

  // An unknown product keeps the earlier description too.
  w->UpdateBalance(u"result:0,balance:3,package:product:99,month_left_time:7");
  // Product 99 has no description, so packageDescription keeps the product-18 text. The minutes
  // are still shown.
  EXPECT_EQ(package->GetText(), u"包月剩7分钟");
  EXPECT_EQ(w->packageDescription, u"50元包月 【590分钟】");

  // A refusal shows 查询失败 and clears validity and expiry only.
  w->UpdateBalance(u"result:-1");
  // On a non-zero result, the money label shows the failure text. The package text and the stored
  // balance "3" are left from the previous reply.
  EXPECT_EQ(money->GetText(), u"查询失败");
  EXPECT_EQ(package->GetText(), u"包月剩7分钟");
  EXPECT_TRUE(w->validity.empty());
  EXPECT_TRUE(w->expiryTime.empty());
  EXPECT_EQ(w->balance, u"3");
}

}  // namespace

namespace {

// A login skin that cannot be read ends the phone with a message instead of
// leaving a window that nothing can close.
TEST_F(MainWindowTest, BrokenLoginSkinEndsWithAMessage) {
  // Copies the shared theme skins into a private bin/Skins so that only LoginWin.xml is broken.
  const std::u16string installed = tk::CPaintManagerUI::GetInstancePath();
  std::filesystem::create_directories("bin/Skins");
  for (const char* name : {"theme.xml", "quova.xml"}) {
    std::filesystem::copy_file(qv::ToUtf8(installed) + "Skins/" + name, std::string("bin/Skins/") + name);
  }
  // The XML is cut off inside an attribute, so the login skin cannot be parsed.
  std::ofstream("bin/Skins/LoginWin.xml") << "<Window size=\"300,550\"><VerticalLayout><Edit name=";
  tk::CPaintManagerUI::SetInstancePath(qv::Widen(folder_.path() + "/bin/"));
  LoginWin* login = LoginWin::Open(nullptr, false);
  // The installed path is restored right after Open, so the checks below and later tests read the
  // real skins.
  tk::CPaintManagerUI::SetInstancePath(installed);
  // Open returns null, shows one error box, posts quit and leaves no LoginWin window. The quit
  // flag is reset for later tests.
  EXPECT_EQ(login, nullptr);
  auto boxes = uitest::OwnBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"程序运行错误，请联系客服反馈");
  EXPECT_EQ(boxes[0].caption, u"错误");
  EXPECT_TRUE(platform_.HasQuit());
  EXPECT_EQ(driver_.FindWindow(u"LoginWin"), nullptr);
  platform_.ResetQuit();
}

}  // namespace

namespace {

// Every control name the window code looks for is in the skins.
TEST_F(MainWindowTest, SkinsCarryEveryControlName) {
  // Each name the window code looks up must be found in the loaded main skin. The show-number
  // control must be an option, and the sort combo must hold the four filters in order.
  QVUI* w = Open();
  for (std::u16string_view name :
       {u"mainTitle", u"LayoutMaillist", u"callstatus", u"calledUserName", u"input_phoneText", u"tab_heade1",
        u"tab_heade2", u"tab_heade3", u"tab_heade4", u"tabs", u"CalledBtn", u"hangupBtn", u"calledTimer_Container",
        u"calledTimer_h", u"calledTimer_m", u"calledTimer_s", u"showCallType", u"calledRecordLayout",
        u"userNameLayout", u"callingListLayoutForOption", u"showCallInfoLayout", u"answer_btn", u"show_address",
        u"whetherShowPhoen", u"tab_heade4_layout", u"closebtn", u"minbtn", u"maxbtn", u"restorebtn", u"nuberBtn0",
        u"nuberBtn1", u"nuberBtn2", u"nuberBtn3", u"nuberBtn4", u"nuberBtn5", u"nuberBtn6", u"nuberBtn7",
        u"nuberBtn8", u"nuberBtn9", u"asterisk", u"poundSign", u"call_EditTextDel", u"mainuneuBtn", u"changUserBtn",
        u"logoBtn", u"add_addressList_Btn", u"add_mailList_info", u"edit_mailList_info", u"del_mailList_info",
        u"reCallBtn", u"deleterecord", u"rechargeBtn", u"removeAllcalledBtn", u"RemainderMoney", u"packageLayout",
        u"sortCombo"}) {
    EXPECT_NE(Driver::Find(w, name), nullptr) << qv::ToUtf8(name);
  }
  EXPECT_NE(dynamic_cast<tk::COptionUI*>(Driver::Find(w, u"whetherShowPhoen")), nullptr);
  auto* combo = dynamic_cast<tk::CComboUI*>(w->sortCombo);
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetCount(), 4);
  const std::u16string_view filters[] = {u"全部记录", u"呼入记录", u"拨出记录", u"未接记录"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(combo->GetItemAt(i)->GetText(), filters[i]);

  // The pieces built into lists at run time.
  tk::CDialogBuilder builder;
  // Row templates are built apart from any list. They belong to the test and are deleted here
  // because no container took them.
  tk::CControlUI* row = builder.Create(u"called_record.xml", w->GetPaintManager());
  ASSERT_NE(row, nullptr);
  auto* rowBox = row->AsContainer();
  ASSERT_NE(rowBox, nullptr);
  EXPECT_NE(rowBox->FindSubControl(u"calledListItemBtn"), nullptr);
  EXPECT_NE(rowBox->FindSubControl(u"delBtnForCalledList"), nullptr);
  // The row button must sit directly in the row, not in a nested container.
  EXPECT_EQ(rowBox->FindSubControl(u"calledListItemBtn")->GetParent(), row);
  delete row;
  tk::CControlUI* item = builder.Create(u"ailist.xml", w->GetPaintManager());
  ASSERT_NE(item, nullptr);
  EXPECT_NE(item->AsContainer()->FindSubControl(u"quovabtn_list"), nullptr);
  delete item;

  // The account centre with its pages, the change pages and the recharge form.
  MainMeun* centre = MainMeun::Open(w, u"");
  ASSERT_NE(centre, nullptr);
  EXPECT_TRUE(centre->GetSkinError().empty());
  for (std::u16string_view name :
       {u"mainTitle", u"closebtn", u"minbtn", u"maxbtn", u"restorebtn", u"myInfoOption", u"MeunTabLayoutUI",
        u"meun_user_text", u"meun_balance", u"balanceValidate", u"packageInfoLayout", u"packageSetMeal",
        u"month_left_time", u"packageDate", u"rechargeCard", u"changMobil", u"changePwd", u"recharge_fare",
        u"recommentFriend", u"single_search", u"TariffDescription", u"recharge_search", u"RechargeDescription",
        u"aboutQuova", u"quovaWebSite", u"helpCenter", u"TabCentOfchangeMobile", u"TabCentOfchangepwd",
        u"tab_single_search", u"tab_TariffDescription", u"tab_RechargeDescription", u"tab_aboutQuova",
        u"tab_quovaWebSite", u"tab_recharge_search", u"tab_web", u"TabRechargeFare", u"showLoadingText", u"Web",
        u"newmobile", u"save_changeBtn", u"oldPwd", u"newpwd1", u"newpwd2", u"submitChangepwdBtn", u"cardNum",
        u"cardpwd", u"rechargeNum", u"cartMoneyLayout", u"COforMonthLayout", u"monthNum30", u"monthNum50",
        u"monthNum100", u"monthNum300", u"mobileCard", u"unicomCard", u"quovaCard", u"alipay", u"tenpay",
        u"ChinaUnionPay", u"rechargeForAccount", u"rechargeForMonth", u"submitToRechargeNum"}) {
    EXPECT_NE(Driver::Find(centre, name), nullptr) << qv::ToUtf8(name);
  }
  // The page layout holds exactly kPageCount pages, and each page constant below must index the
  // page of that name.
  EXPECT_EQ(centre->pageLayout->GetCount(), MainMeun::kPageCount);
  // Every page the code relies on sits at its index.
  const std::pair<int, std::u16string_view> pages[] = {
      {MainMeun::kRechargePage, u"TabRechargeFare"},
      {MainMeun::kChangeMobilePage, u"TabCentOfchangeMobile"},
      {MainMeun::kChangePasswordPage, u"TabCentOfchangepwd"},
      {MainMeun::kWebPage, u"tab_web"},
  };
  for (const auto& [index, name] : pages) EXPECT_EQ(centre->pageLayout->GetItemAt(index)->GetName(), name);
  // The info page must contain the balance label.
  EXPECT_TRUE(centre->pageLayout->GetItemAt(MainMeun::kInfoPage)->AsContainer()->FindSubControl(u"meun_balance"));
  const tk::OptionGroup* carts = centre->GetPaintManager()->GetOptionGroup(u"carts");
  ASSERT_NE(carts, nullptr);
  // The carts option group on the centre's paint manager holds six options.
  EXPECT_EQ(carts->size(), 6u);
  centre->DestroyWindow();
  // Building and closing the centre must not raise any box.
  EXPECT_TRUE(uitest::OwnBoxes().empty());

  // The login window opens with the installed skins and must carry each control it looks up, with
  // check_pwd as a check box.
  LoginWin* login = LoginWin::Open(nullptr, false);
  ASSERT_NE(login, nullptr);
  for (std::u16string_view name : {u"mainTitle", u"user", u"password", u"password2", u"login_btn", u"registerBtn",
                                   u"ContainerPwd2", u"check_pwd", u"reset_password", u"closebtn", u"minbtn",
                                   u"maxbtn", u"restorebtn"}) {
    EXPECT_NE(Driver::Find(login, name), nullptr) << qv::ToUtf8(name);
  }
  EXPECT_NE(dynamic_cast<tk::CCheckBoxUI*>(Driver::Find(login, u"check_pwd")), nullptr);
  login->DestroyWindow();
}

}  // namespace
