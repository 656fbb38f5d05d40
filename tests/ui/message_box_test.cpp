// Under every kind of message box the main window shows (its own modal
// boxes, a confirmation, a box without owner, a worker's box), each tab and
// button of the main window can be clicked: nothing breaks, the offers
// page's browser is made outside any paint, and the box's answer still
// reaches the code that asked.
#include <string>
#include <vector>

#include "ui/account/main_meun.h"
#include "ui/main/qvui.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui_test_env.h"

namespace {

using tk::headless::Driver;
using tk::headless::MessageBoxRecord;

// Every tab and button of the main window but the two that end it
// ("closebtn" hides it, "changUserBtn" closes it).
const std::u16string_view kTabs[] = {u"tab_heade1", u"tab_heade2", u"tab_heade3", u"tab_heade4"};
const std::u16string_view kButtons[] = {
    u"nuberBtn1",       u"nuberBtn2",        u"nuberBtn3",          u"nuberBtn4",          u"nuberBtn5",
    u"nuberBtn6",       u"nuberBtn7",        u"nuberBtn8",          u"nuberBtn9",          u"nuberBtn0",
    u"asterisk",        u"poundSign",        u"call_EditTextDel",   u"reCallBtn",          u"CalledBtn",
    u"answer_btn",      u"hangupBtn",        u"whetherShowPhoen",   u"mainuneuBtn",        u"logoBtn",
    u"add_mailList_info", u"edit_mailList_info", u"del_mailList_info", u"add_addressList_Btn", u"deleterecord",
    u"removeAllcalledBtn", u"rechargeBtn",   u"maxbtn",             u"restorebtn"};

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QV_HOST_API", "127.0.0.9", 1);  // requests fail fast: no service there
    platform_.ClearRecords();
    platform_.ResetQuit();
    platform_.SetMessageBoxHandler({});
    MainMeun::Install();
    main_ = tk::KeepUntilExit(new QVUI());
    main_->phone = u"13800000001";
    theMainWindow = main_;
    main_->mainHwnd =
        main_->Create(nullptr, qv::kProductName, tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 0, 0, 300, 550);
    ASSERT_NE(main_->mainHwnd, nullptr);
  }
  void TearDown() override {
    platform_.SetMessageBoxHandler({});
    tk::Shell_NotifyIcon(tk::NIM_DELETE, &main_->trayIcon);
    if (main_->IsWindow()) main_->DestroyWindow();
    theMainWindow = nullptr;
    platform_.ResetQuit();
  }

  // While the first box of `text` is open, every tab is shown and every
  // button on it clicked, painting and running posted work as a real loop
  // does; boxes those clicks open get their default answers. The box
  // itself is answered `answer`.
  void ClickEverythingUnder(std::u16string text, int answer) {
    platform_.SetMessageBoxHandler([this, text, answer](const MessageBoxRecord& box) {
      if (box.text != text || underBox_) return DefaultAnswer(box);
      underBox_ = true;
      for (std::u16string_view tab : kTabs) {
        EXPECT_TRUE(driver_.Click(main_, tab)) << qv::ToUtf8(tab);
        driver_.Paint(main_);
        driver_.RunPending();
        for (std::u16string_view button : kButtons) {
          if (driver_.Click(main_, button)) ++clicks_;
          driver_.Paint(main_);
          driver_.RunPending();
        }
      }
      if (driver_.Click(main_, u"minbtn")) ++clicks_;
      tk::ShowWindow(main_->GetHWND(), tk::SW_RESTORE);
      underBox_ = false;
      return answer;
    });
  }
  static int DefaultAnswer(const MessageBoxRecord& box) {
    return (box.type & tk::MB_TYPEMASK) == tk::MB_YESNO ? tk::IDNO : tk::IDOK;
  }
  int AnswerOf(std::u16string_view text) const {
    for (const auto& box : platform_.MessageBoxes())
      if (box.text == text) return box.answer;
    return 0;
  }
  void Dial(std::u16string_view keys) {
    for (char16_t key : keys) {
      std::u16string name = key == u'*' ? u"asterisk" : u"nuberBtn" + std::u16string(1, key);
      ASSERT_TRUE(driver_.Click(main_, name));
    }
  }

  tk::headless::HeadlessPlatform& platform_ = uitest::Platform();
  Driver driver_{uitest::Platform()};
  uitest::WorkFolder folder_;
  QVUI* main_ = nullptr;
  bool underBox_ = false;
  int clicks_ = 0;
};

class EveryBoxKind : public MessageBoxTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryBoxKind, TheMainWindowStaysUsableUnderTheBox) {
  const int nativeBefore = platform_.NativeChangesWhilePainting();
  switch (GetParam()) {
    case 0: {  // the window's own modal box
      ClickEverythingUnder(u"电话不能小于6位号码", tk::IDOK);
      Dial(u"12");
      ASSERT_TRUE(driver_.Click(main_, u"CalledBtn"));
      EXPECT_EQ(AnswerOf(u"电话不能小于6位号码"), tk::IDOK);
      break;
    }
    case 1: {  // a box through the storage hook, owned by the window
      ClickEverythingUnder(u"拨打的电话号码有非法字符！请重新输入", tk::IDOK);
      Dial(u"123456*");
      ASSERT_TRUE(driver_.Click(main_, u"CalledBtn"));
      EXPECT_EQ(AnswerOf(u"拨打的电话号码有非法字符！请重新输入"), tk::IDOK);
      break;
    }
    case 2: {  // a box without owner
      ClickEverythingUnder(u"正在通话中，无法切换", tk::IDOK);
      auto* option = new tk::COptionUI();
      option->SetAttribute(u"group", qv::kCallLineGroup);
      option->SetUserData(u"0");
      ASSERT_TRUE(main_->lineOptionsLayout->Add(option));
      ASSERT_TRUE(driver_.Click(main_, u"changUserBtn"));
      EXPECT_EQ(AnswerOf(u"正在通话中，无法切换"), tk::IDOK);
      EXPECT_TRUE(main_->IsWindow());  // the change of user was refused
      break;
    }
    case 3: {  // a confirmation, answered Yes: the answer ends the phone
      ClickEverythingUnder(u"你确定要退出Velto网络电话软件吗？", tk::IDYES);
      platform_.QueueMenuAnswer(QVUI::kMenuExit);
      ASSERT_TRUE(driver_.ClickTray(main_, QVUI::kTrayIconId, /*right=*/true));
      EXPECT_EQ(AnswerOf(u"你确定要退出Velto网络电话软件吗？"), tk::IDYES);
      EXPECT_TRUE(platform_.HasQuit());
      EXPECT_TRUE(platform_.TrayIcons().empty());
      break;
    }
    case 4: {  // a worker's box, shown while the worker waits
      ClickEverythingUnder(u"网络连接失败", tk::IDOK);
      main_->UpdateBalance(u"");
      ASSERT_TRUE(driver_.PumpUntil([&] { return AnswerOf(u"网络连接失败") == tk::IDOK; }));
      break;
    }
  }
  // Each tab's shown buttons (dial pad, call area, contacts and records
  // tools, caption) were pressed under the box.
  EXPECT_GE(clicks_, 30) << "the clicks under the box reached the window";
  EXPECT_EQ(platform_.NativeChangesWhilePainting(), nativeBefore);
  // The offers page was shown under the box: its browser exists, made
  // outside any paint.
  ASSERT_FALSE(platform_.WebViews().empty());
  if (main_->IsWindow()) {
    EXPECT_TRUE(driver_.Click(main_, u"tab_heade1"));
    driver_.Paint(main_);
    driver_.RunPending();
    EXPECT_FALSE(platform_.WebViews().back()->Visible());
    EXPECT_TRUE(driver_.Click(main_, u"nuberBtn7"));
  }
}

std::string KindName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"OwnedModal", "OwnedThroughHook", "WithoutOwner", "ConfirmationAnsweredYes",
                                       "FromWorker"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryBoxKind, ::testing::Range(0, 5), KindName);

}  // namespace
