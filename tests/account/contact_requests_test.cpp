// The address book's requests from the main window and the contact editor
// against the local service: each answer is one box owned by the window
// that asked, a held reply leaves every window usable, and a window gone
// before its reply drops it.
#include <fstream>

#include "storage/config.h"
#include "ui/dialogs/address_book_dialog.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui_test_env.h"
#include "web/http_get.h"
#include "web/request_pool.h"
#include "web/sign.h"

namespace {

using tk::headless::Driver;

std::string Control(const std::string& command) {
  return qv::ToUtf8(qv::HttpGet("http://127.0.0.1:8909/control/" + command));
}
int Sent(const std::string& path) {
  const std::string log = Control("requests?path=" + path);
  int n = 0;
  for (size_t at = log.find("\"path\":\"" + path); at != std::string::npos; at = log.find("\"path\":\"" + path, at + 1)) {
    ++n;
  }
  return n;
}

constexpr std::u16string_view kQuestion = u"确认删除吗？";

class ContactRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Control("reset"), "OK");
    platform_.SetMessageBoxHandler([](const tk::headless::MessageBoxRecord& box) {
      return box.text == kQuestion ? tk::IDYES : tk::IDOK;
    });
    platform_.ClearRecords();
    qv::CreateDataFolder();
    std::ofstream(qv::ToUtf8(qv::ConfigPath()), std::ios::binary) << "user=13800000001,pwd=678901";
    w_ = tk::KeepUntilExit(new QVUI());
    w_->phone = u"13800000001";
    w_->uid = u"10001";
    w_->password = u"123456";
    w_->sign = qv::RequestSign(u"10001");
    theMainWindow = w_;
    w_->mainHwnd = w_->Create(nullptr, u"Velto网络电话", tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 0, 0, 300, 550);
    ASSERT_TRUE(driver_.PumpUntil([&] { return w_->contactsList->GetCount() == 12 && !w_->balance.empty(); }));
    ASSERT_TRUE(driver_.Click(w_, u"tab_heade2"));
    platform_.ClearRecords();
    Control("requests/clear");
  }
  void TearDown() override {
    qv::WaitForRequestThreads(std::chrono::seconds(30));
    driver_.DestroyAllWindows([](tk::CWindowWnd* w) {
      if (auto* q = dynamic_cast<QVUI*>(w)) tk::Shell_NotifyIcon(tk::NIM_DELETE, &q->trayIcon);
    });
    theMainWindow = nullptr;
    platform_.SetMessageBoxHandler({});
  }

  // The boxes other than the deletion's question.
  std::vector<tk::headless::MessageBoxRecord> Answers() {
    std::vector<tk::headless::MessageBoxRecord> boxes;
    for (const auto& box : platform_.MessageBoxes()) {
      if (box.text != kQuestion) boxes.push_back(box);
    }
    return boxes;
  }
  bool HasContact(std::u16string_view name) {
    for (int i = 0; i < w_->contactsList->GetCount(); ++i) {
      tk::CControlUI* text = w_->GetPaintManager()->FindSubControlByName(w_->contactsList->GetItemAt(i), u"user_text");
      if (text != nullptr && text->GetText() == name) return true;
    }
    return false;
  }
  // The top contact, selected and asked to be deleted.
  std::u16string DeleteTopContact() {
    tk::CControlUI* item = w_->contactsList->GetItemAt(0);
    EXPECT_TRUE(driver_.Click(w_, item));
    const std::u16string name = w_->selectedContactName;
    EXPECT_TRUE(driver_.Click(w_, u"del_mailList_info"));
    return name;
  }
  addressBookDialog* OpenEditor(std::u16string_view name, std::u16string_view phone) {
    EXPECT_TRUE(driver_.Click(w_, u"add_mailList_info"));
    auto* editor = w_->contactEditor;
    if (editor == nullptr) return nullptr;
    editor->nameEdit->SetText(name);
    editor->phoneEdit->SetText(phone);
    return editor;
  }

  tk::headless::HeadlessPlatform& platform_ = uitest::Platform();
  Driver driver_{uitest::Platform()};
  uitest::WorkFolder folder_;
  QVUI* w_ = nullptr;
};

// Deleting: the service's answer, a refusal, a service that breaks off;
// one box each, owned by the main window.
TEST_F(ContactRequestsTest, DeletionAnswersAreOneBoxOfTheMainWindow) {
  struct Case {
    std::string script;  // empty: the real service answers
    std::u16string_view message;
    bool gone;
  } cases[] = {
      {"", u"删除成功", true},
      {"body=F", u"删除失败", false},
      {"close=1", u"网络连接失败", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    platform_.ClearRecords();
    if (!c.script.empty()) {
      ASSERT_EQ(Control("script?path=/pcphone/deleteContacte.php&" + c.script), "OK");
    }
    const std::u16string name = DeleteTopContact();
    ASSERT_TRUE(driver_.PumpUntil([&] { return !Answers().empty(); }));
    ASSERT_TRUE(qv::WaitForRequestThreads(std::chrono::seconds(30)));
    driver_.RunPending();
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_EQ(Answers()[0].text, c.message);
    EXPECT_EQ(Answers()[0].owner, w_->mainHwnd);
    EXPECT_EQ(HasContact(name), !c.gone);
    EXPECT_TRUE(Driver::Find(w_, u"del_mailList_info")->IsEnabled());
  }
  EXPECT_EQ(Sent("/pcphone/deleteContacte.php"), 3);
}

// Saving in the editor: the real service's "操作成功" closes it and the
// book shows the contact; a refusal in the server's words and a service
// that breaks off are the editor's own single box, and it stays open.
TEST_F(ContactRequestsTest, SaveAnswersAreOneBoxOfTheEditor) {
  struct Case {
    std::string script;
    std::u16string_view message;
    bool saved;
  } cases[] = {
      {"body=%E9%80%9A%E8%AE%AF%E5%BD%95%E5%B7%B2%E6%BB%A1", u"通讯录已满", false},
      {"close=1", u"网络连接失败", false},
      {"", u"操作成功", true},
  };
  addressBookDialog* editor = OpenEditor(u"新朋友", u"13612345678");
  ASSERT_NE(editor, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    platform_.ClearRecords();
    if (!c.script.empty()) {
      ASSERT_EQ(Control("script?path=/pcphone/addContacte.php&" + c.script), "OK");
    }
    const tk::HWND editorWindow = editor->GetHWND();
    ASSERT_TRUE(driver_.Click(editor, u"saveContacetBtn"));
    ASSERT_TRUE(driver_.PumpUntil([&] { return !Answers().empty(); }));
    ASSERT_TRUE(qv::WaitForRequestThreads(std::chrono::seconds(30)));
    driver_.RunPending();
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_EQ(Answers()[0].text, c.message);
    EXPECT_EQ(Answers()[0].owner, editorWindow);
    if (!c.saved) {
      EXPECT_TRUE(editor->IsWindow());
      EXPECT_TRUE(editor->saveButton->IsEnabled());
      EXPECT_EQ(editor->phoneEdit->GetText(), u"13612345678");
    }
  }
  EXPECT_TRUE(driver_.PumpUntil([&] { return w_->contactEditor == nullptr && HasContact(u"新朋友"); }));
}

// While the service holds a deletion or a save, the main window goes on
// (tabs, the dial pad, the editor opens and closes); the button that asked
// waits, then the one box comes.
TEST_F(ContactRequestsTest, HeldRepliesLeaveTheWindowsUsable) {
  ASSERT_EQ(Control("script?path=/pcphone/deleteContacte.php&body=F&delay_ms=4000"), "OK");
  DeleteTopContact();
  ASSERT_TRUE(driver_.PumpUntil([&] { return Sent("/pcphone/deleteContacte.php") == 1; }));
  EXPECT_FALSE(Driver::Find(w_, u"del_mailList_info")->IsEnabled());
  ASSERT_TRUE(driver_.Click(w_, u"tab_heade1"));
  ASSERT_TRUE(driver_.Click(w_, u"nuberBtn1"));
  EXPECT_EQ(w_->numberInput->GetText(), u"1");
  ASSERT_TRUE(driver_.Click(w_, u"tab_heade2"));
  addressBookDialog* editor = OpenEditor(u"新朋友", u"13612345678");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(Answers().empty());
  ASSERT_TRUE(driver_.PumpUntil([&] { return !Answers().empty(); }));
  EXPECT_EQ(Answers()[0].text, u"删除失败");
  EXPECT_TRUE(Driver::Find(w_, u"del_mailList_info")->IsEnabled());

  platform_.ClearRecords();
  ASSERT_EQ(Control("script?path=/pcphone/addContacte.php&delay_ms=4000"), "OK");
  ASSERT_TRUE(driver_.Click(editor, u"saveContacetBtn"));
  ASSERT_TRUE(driver_.PumpUntil([&] { return Sent("/pcphone/addContacte.php") == 1; }));
  EXPECT_FALSE(editor->saveButton->IsEnabled());
  EXPECT_FALSE(driver_.Click(editor, u"saveContacetBtn"));
  driver_.Key(editor, tk::VK_RETURN);  // Return in a box waits as well
  ASSERT_TRUE(driver_.Click(w_, u"tab_heade1"));
  ASSERT_TRUE(driver_.Click(w_, u"tab_heade2"));
  EXPECT_TRUE(Answers().empty());
  ASSERT_TRUE(driver_.PumpUntil([&] { return w_->contactEditor == nullptr && HasContact(u"新朋友"); }));
  EXPECT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Sent("/pcphone/addContacte.php"), 1);
}

// An editor closed while its save is held, and a main window closed while
// its deletion is held: the replies are dropped, no box comes.
TEST_F(ContactRequestsTest, WindowsClosedBeforeTheReplyDropIt) {
  addressBookDialog* editor = OpenEditor(u"新朋友", u"13612345678");
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(Control("script?path=/pcphone/addContacte.php&body=%E5%A4%B1%E8%B4%A5&delay_ms=1500"), "OK");
  ASSERT_TRUE(driver_.Click(editor, u"saveContacetBtn"));
  ASSERT_TRUE(driver_.PumpUntil([&] { return Sent("/pcphone/addContacte.php") == 1; }));
  ASSERT_TRUE(driver_.Click(editor, u"cancelBtn"));
  ASSERT_TRUE(driver_.PumpUntil([&] { return w_->contactEditor == nullptr; }));
  ASSERT_TRUE(qv::WaitForRequestThreads(std::chrono::seconds(30)));
  driver_.RunPending();
  EXPECT_TRUE(Answers().empty());
  EXPECT_FALSE(w_->contactEditorOpen);

  ASSERT_EQ(Control("script?path=/pcphone/deleteContacte.php&body=F&delay_ms=1500"), "OK");
  DeleteTopContact();
  ASSERT_TRUE(driver_.PumpUntil([&] { return Sent("/pcphone/deleteContacte.php") == 1; }));
  tk::Shell_NotifyIcon(tk::NIM_DELETE, &w_->trayIcon);
  w_->DestroyWindow();
  theMainWindow = nullptr;
  ASSERT_TRUE(qv::WaitForRequestThreads(std::chrono::seconds(30)));
  driver_.RunPending();
  EXPECT_TRUE(Answers().empty());
}

}  // namespace
