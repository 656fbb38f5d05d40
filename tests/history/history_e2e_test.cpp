// The address book and the call history end to end: the main window, logged
// in as the demo subscriber, against the local service (its contacts web
// server and database) and the SIP stack, where the demo callee 600600
// answers. Needs the test stack; the service's data is reset afterwards.
#include "call_e2e_env.h"
#include "ui/dialogs/address_book_dialog.h"

namespace {

using calltest::CallE2ETest;
using calltest::Driver;
using qvtest::WaitUntil;
using namespace std::chrono_literals;

// Editors are destroyed before the base TearDown, and the service data is reset afterwards, so
// every test starts from the demo book.
class HistoryE2ETest : public CallE2ETest {
 protected:
  void TearDown() override {
    for (auto* native : window_.platform().Windows()) {
      tk::CWindowWnd* w = tk::CWindowWnd::FromHandle(native->Handle());
      if (w != nullptr && w->GetWindowClassName() == u"addressBookDialog") w->DestroyWindow();
    }
    CallE2ETest::TearDown();
    window_.platform().SetMessageBoxHandler({});
    svctest::ResetService();
  }

  // Yes to every question, OK to every message.
  void AnswerYes() {
    window_.platform().SetMessageBoxHandler([](const tk::headless::MessageBoxRecord& box) {
      // MB_TYPEMASK isolates the button set: yes/no boxes get IDYES and all others get IDOK.
      return (box.type & tk::MB_TYPEMASK) == tk::MB_YESNO ? tk::IDYES : tk::IDOK;
    });
  }

  // The demo subscriber's book as the service holds it.
  std::string ServiceBook() {
    // This fetches the book straight from the service, apart from the window, and returns the raw
    // reply body.
    return svctest::Get(svctest::kContacts,
                        svctest::Target("/pcphone/getContacts.php", {{"uid", "10001"}, {"sign", svctest::Sign("10001")}}))
        .body;
  }

  std::u16string ItemText(QVUI* w, int item, std::u16string_view name) {
    tk::CControlUI* c = w->GetPaintManager()->FindSubControlByName(w->contactsList->GetItemAt(item), name);
    return c != nullptr ? c->GetText() : u"";
  }
  // Returns the first row whose phone text equals phone, or -1 when there is none.
  int ItemOf(QVUI* w, std::u16string_view phone) {
    for (int i = 0; i < w->contactsList->GetCount(); ++i) {
      if (ItemText(w, i, u"phoneText_Number") == phone) return i;
    }
    return -1;
  }
  addressBookDialog* Editor() {
    return dynamic_cast<addressBookDialog*>(window_.driver().FindWindow(u"addressBookDialog"));
  }
  int Count(QVUI* w) { return w->contactsList->GetCount(); }
};

TEST_F(HistoryE2ETest, AddressBookAppearsAndFollowsAddEditAndDelete) {
  QVUI* w = LogIn();
  AnswerYes();
  // The demo book: twelve contacts, the last of the reply on top.
  ASSERT_TRUE(window_.driver().PumpUntil([&] { return Count(w) == 12; }));
  const std::string book = ServiceBook();
  // Row 11, the bottom row, holds the reply's first record. The substring up to the second colon,
  // found by searching again from one past the first colon, is that record's name:phone.
  EXPECT_EQ(qv::ToUtf8(ItemText(w, 11, u"user_text")) + ":" + qv::ToUtf8(ItemText(w, 11, u"phoneText_Number")),
            book.substr(0, book.find(':', book.find(':') + 1)));
  ASSERT_TRUE(window_.driver().Click(w, u"tab_heade2"));

  ASSERT_TRUE(window_.driver().Click(w, u"add_mailList_info"));
  ASSERT_NE(Editor(), nullptr);
  ASSERT_TRUE(window_.driver().Type(Editor(), u"ContactesName", u"王小明"));
  ASSERT_TRUE(window_.driver().Type(Editor(), u"ContactesPhone", u"13712345678"));
  // The new contact shows at row 0 and the count rises from 12 to 13. The service stores it with
  // cornet 5678, the number's last four digits.
  ASSERT_TRUE(window_.driver().Click(Editor(), u"saveContacetBtn"));
  // The answer comes back to the editor, which kept running meanwhile.
  ASSERT_TRUE(window_.driver().PumpUntil([] { return uitest::CountBoxes(u"操作成功") == 1; }));
  ASSERT_TRUE(window_.driver().PumpUntil([&] { return Count(w) == 13; }));
  EXPECT_EQ(ItemText(w, 0, u"user_text"), u"王小明");
  EXPECT_NE(ServiceBook().find("王小明:13712345678:5678:"), std::string::npos) << ServiceBook();
  EXPECT_EQ(window_.driver().FindWindow(u"addressBookDialog"), nullptr);

  ASSERT_TRUE(window_.driver().Click(w, w->contactsList->GetItemAt(0)));
  ASSERT_TRUE(window_.driver().Click(w, u"edit_mailList_info"));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->phoneEdit->GetText(), u"13712345678");
  Editor()->nameEdit->SetText(u"王大明");
  Editor()->phoneEdit->SetText(u"13712340000");
  ASSERT_TRUE(window_.driver().Click(Editor(), u"saveContacetBtn"));
  ASSERT_TRUE(window_.driver().PumpUntil([&] { return ItemText(w, 0, u"user_text") == u"王大明"; }));
  EXPECT_EQ(Count(w), 13);
  EXPECT_EQ(ItemText(w, 0, u"phoneText_Number"), u"13712340000");
  // The edit replaces the record rather than adding one: the cornet becomes 0000, the old name is
  // gone and the count stays at 13.
  EXPECT_NE(ServiceBook().find("王大明:13712340000:0000:"), std::string::npos) << ServiceBook();
  EXPECT_EQ(ServiceBook().find("王小明"), std::string::npos);

  ASSERT_TRUE(window_.driver().Click(w, w->contactsList->GetItemAt(0)));
  ASSERT_TRUE(window_.driver().Click(w, u"del_mailList_info"));
  ASSERT_TRUE(window_.driver().PumpUntil([] { return uitest::CountBoxes(u"删除成功") == 1; }));
  EXPECT_EQ(Count(w), 12);
  EXPECT_EQ(ItemOf(w, u"13712340000"), -1);
  // After the delete, the service book equals the one read at the start, byte for byte.
  EXPECT_EQ(ServiceBook(), book);
}

TEST_F(HistoryE2ETest, DemoContactCalledFromItsButtonThenFoundFilteredRedialledAndDeleted) {
  QVUI* w = LogIn();
  AnswerYes();
  ASSERT_TRUE(window_.driver().PumpUntil([&] { return ItemOf(w, u"600600") >= 0; }));
  ASSERT_TRUE(window_.driver().Click(w, u"tab_heade2"));
  const int item = ItemOf(w, u"600600");
  tk::CControlUI* call = w->GetPaintManager()->FindSubControlByName(w->contactsList->GetItemAt(item), u"quovabtn_list");
  // The list button dials the contact and takes the name from the book. Hanging up after the
  // answer leaves exactly one record.
  ASSERT_TRUE(window_.driver().Click(w, call));
  EXPECT_EQ(w->lineInfo[0][kLineName], u"语音测试");
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  ASSERT_TRUE(TickUntil([&] { return window_.Text(u"callstatus") == u"通话中"; }));
  window_.Tick(2);
  ASSERT_TRUE(window_.driver().Click(w, u"hangupBtn"));
  ASSERT_EQ(window_.Records().size(), 1u);

  // The finished call is in the history under the contact's name.
  ASSERT_TRUE(window_.driver().Click(w, u"tab_heade3"));
  tk::CListUI* list = w->callRecordList;
  // One header and one row make a count of 2. Filter 3 shows no item and filter 2 shows the group
  // again.
  ASSERT_EQ(list->GetCount(), 2);
  auto header = [&] {
    return w->GetPaintManager()->FindSubControlByName(list->GetItemAt(0), u"calledPhone_node")->GetText();
  };
  EXPECT_EQ(header(), u"语音测试(1)");
  ASSERT_TRUE(window_.driver().SelectItem(w, u"sortCombo", 3));  // missed calls: none
  EXPECT_EQ(list->GetCount(), 0);
  ASSERT_TRUE(window_.driver().SelectItem(w, u"sortCombo", 2));  // outgoing calls
  EXPECT_EQ(list->GetCount(), 2);

  // Redial from the row, once the engine has let the first call go.
  ASSERT_TRUE(TickUntil([&] { return !qv::LineHasCall(0); }));
  ASSERT_TRUE(window_.driver().Click(w, u"tab_heade3"));
  ASSERT_TRUE(window_.driver().Click(w, list->GetItemAt(0)));
  tk::CControlUI* redial = w->GetPaintManager()->FindSubControlByName(list->GetItemAt(1), u"calledListItemBtn");
  ASSERT_TRUE(window_.driver().Click(w, redial));
  std::string shown;
  // The boxes shown are joined into the failure message, so a refused redial reports what the
  // window said.
  for (const auto& box : window_.Boxes()) shown += qv::ToUtf8(box.text) + "; ";
  EXPECT_EQ(w->lineInfo[0][kLineNumber], u"600600") << shown;
  EXPECT_EQ(w->lineInfo[0][kLineName], u"语音测试");
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  ASSERT_TRUE(TickUntil([&] { return window_.Text(u"callstatus") == u"通话中"; }));
  ASSERT_TRUE(window_.driver().Click(w, u"hangupBtn"));
  ASSERT_EQ(window_.Records().size(), 2u);
  // A second call gives one header and two rows, and the header's count becomes 2.
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(header(), u"语音测试(2)");

  // Delete the older call, then clear the rest.
  ASSERT_TRUE(window_.driver().Click(w, u"tab_heade3"));
  const std::u16string older = window_.Records()[0].index;
  // The header click opens the group and row 2 is then chosen for deletion. Afterwards the one
  // remaining record's index differs from the older one's, and the header count drops to 1.
  ASSERT_TRUE(window_.driver().Click(w, list->GetItemAt(0)));
  ASSERT_TRUE(window_.driver().Click(w, list->GetItemAt(2)));
  ASSERT_TRUE(window_.driver().Click(w, u"deleterecord"));
  ASSERT_EQ(window_.Records().size(), 1u);
  EXPECT_NE(window_.Records()[0].index, older);
  EXPECT_EQ(header(), u"语音测试(1)");
  // Clearing all empties both the list and the call log file.
  ASSERT_TRUE(window_.driver().Click(w, u"removeAllcalledBtn"));
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(qv::ReadTextFile(w->callLogPath), u"");
}

}  // namespace
