// The contacts page, the contact editor and the chat window on the headless
// toolkit. The contacts web server is a scripted HTTP server, so every
// reply the page must handle (refusals, deletion answers, the editor's
// answers) can be given, and every request it sends is seen.
#include <regex>

#include "call_window_env.h"
#include "sip/line_table.h"
#include "test_http_server.h"
#include "ui/dialogs/address_book_dialog.h"
#include "ui/dialogs/qv_dialog.h"
#include "ui/toolkit/edit.h"
#include "web/url.h"

namespace {

using calltest::CallWindow;
using calltest::Driver;

// Every scripted route is built from this id and signature, so a request carrying other values
// matches no route.
constexpr std::u16string_view kUid = u"10001";
constexpr std::u16string_view kSign = u"c0ffee";

class ContactsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the contacts host points at the scripted server. The API and lookup hosts get an
    // address the server is not bound to.
    for (const char* host : {"QV_HOST_API", "QV_HOST_LOOKUP"}) setenv(host, "127.0.0.9", 1);
    setenv("QV_HOST_CONTACTS", ("127.0.0.1:" + std::to_string(server_.port())).c_str(), 1);
    // ResetLines runs both before and after each test, so a call line taken by one test does not
    // carry over into the next.
    qv::ResetLines();
    // An empty handler drops any answer that Answer installed in an earlier test.
    env_.platform().SetMessageBoxHandler({});
  }
  void TearDown() override {
    // Editors and chat windows are destroyed before env_.Close, because several tests leave them
    // open.
    for (auto* window : Windows(u"addressBookDialog")) window->DestroyWindow();
    for (auto* window : Windows(u"QVDialog")) window->DestroyWindow();
    env_.Close();
    env_.platform().SetMessageBoxHandler({});
    qv::ResetLines();
  }

  // The host is empty, so the result is the path plus its query string. This is the form that
  // routes are matched by and that request heads contain.
  static std::string Target(std::string_view path, std::initializer_list<qv::UrlParam> params) {
    return qv::BuildUrl("", path, params);
  }
  std::string BookTarget() { return Target("/pcphone/getContacts.php", {{"uid", kUid}, {"sign", kSign}}); }
  void ServeBook(std::string_view reply) { server_.Route(BookTarget(), qv::test::TestHttpServer::Response(200, reply)); }
  // This counts the logged request heads that contain path as a substring. A bare script name
  // counts every fetch whatever its query, while a full target also pins the query.
  int Requests(std::string_view path) {
    int n = 0;
    for (const std::string& head : server_.Requests()) n += head.find(std::string(path)) != std::string::npos;
    return n;
  }

  // A window whose first fetch brought `book`.
  QVUI* OpenWithBook(std::string_view book) {
    // The route must exist before Open, because the window fetches the book at login.
    ServeBook(book);
    w_ = env_.Open(u"13800000001", kUid, u"123456", kSign);
    // The wait requires a nonempty list, so an empty book cannot be opened through this helper.
    EXPECT_TRUE(env_.driver().PumpUntil([&] { return w_->contactsList->GetCount() > 0; }));
    EXPECT_TRUE(env_.driver().Click(w_, u"tab_heade2"));
    return w_;
  }

  // This walks the headless platform's native windows and keeps those whose toolkit object has the
  // given class name. Natives without a CWindowWnd are skipped.
  std::vector<tk::CWindowWnd*> Windows(std::u16string_view className) {
    std::vector<tk::CWindowWnd*> found;
    for (auto* native : env_.platform().Windows()) {
      tk::CWindowWnd* w = tk::CWindowWnd::FromHandle(native->Handle());
      if (w != nullptr && w->GetWindowClassName() == className) found.push_back(w);
    }
    return found;
  }
  addressBookDialog* Editor() {
    auto found = Windows(u"addressBookDialog");
    // The result is null both when there is no editor and when there are several, so a duplicate
    // editor fails every test that uses it.
    return found.size() == 1 ? dynamic_cast<addressBookDialog*>(found[0]) : nullptr;
  }

  // The items as "name|phone|id", top first.
  std::vector<std::u16string> Items() {
    std::vector<std::u16string> items;
    for (int i = 0; i < w_->contactsList->GetCount(); ++i) {
      auto text = [&](std::u16string_view name) {
        tk::CControlUI* c = w_->GetPaintManager()->FindSubControlByName(w_->contactsList->GetItemAt(i), name);
        return c != nullptr ? c->GetText() : u"<none>";
      };
      items.push_back(text(u"user_text") + u"|" + text(u"phoneText_Number") + u"|" + text(u"cornetID"));
    }
    return items;
  }
  tk::CControlUI* ItemAt(int i) { return w_->contactsList->GetItemAt(i); }

  void Answer(std::u16string_view question, int answer) {
    std::u16string q(question);
    // Only a box whose text equals question gets answer; every other box gets IDOK. Each call
    // replaces the handler that was there before.
    env_.platform().SetMessageBoxHandler([q, answer](const tk::headless::MessageBoxRecord& box) {
      return box.text == q ? answer : tk::IDOK;
    });
  }

  // Members are destroyed in reverse order: env_ goes first, then folder_, and server_ last.
  qv::test::TestHttpServer server_;
  uitest::WorkFolder folder_;
  CallWindow env_;
  // Items and ItemAt dereference w_, so a window must have been opened first.
  QVUI* w_ = nullptr;
};

// Each reply is split on commas and each piece on colons, and the list shows the pieces last
// first: Ann,Bob gives Bob on top. With three fields the third is the id. From the fourth field
// on, the id runs to the end of the piece, colons included. A piece with two fields or an empty
// number makes no item.
TEST_F(ContactsViewTest, RepliesBuildTheListInReverseOrder) {
  struct Case {
    std::u16string_view reply;
    std::vector<std::u16string> items;
  };
  const Case cases[] = {
      {u"Ann:555:x:17,Bob:777:y:18", {u"Bob|777|18", u"Ann|555|17"}},
      {u"Ann:555:x:17,,Bob::y:18,", {u"Ann|555|17"}},  // empty pieces and an empty number
      {u"Ann:555:x:1:7", {u"Ann|555|1:7"}},            // the id keeps its colons
      {u"Ann:555:17", {u"Ann|555|17"}},                // no third field
      {u"Ann:555", {}},                                // a short record has no number
      {u" Ann :555\n:x:17 ", {u" Ann |555\n|17 "}},    // nothing is trimmed
      {u":555:x:3", {u"|555|3"}},                      // a contact without a name
  };
  // A single window takes every case, so each UpdateContactList call must replace the list rather
  // than add to it.
  w_ = env_.Open(u"13800000001", kUid, u"123456", kSign);
  for (const Case& c : cases) {
    w_->UpdateContactList(c.reply);
    EXPECT_EQ(Items(), c.items) << qv::ToUtf8(c.reply);
  }
  EXPECT_EQ(Driver::Find(w_, u"LayoutMaillist")->GetFixedWidth(), 280);
  EXPECT_TRUE(env_.Boxes().empty());
}

TEST_F(ContactsViewTest, RefusalCodesKeepTheBookAndSaySo) {
  OpenWithBook("Ann:555:x:17,Bob:777:y:18");
  int boxes = 0;
  // Each refusal code leaves both items in place and adds one failure box, so the count climbs 1,
  // 2, 3, 4.
  for (std::u16string_view code : {u"-4", u"-6", u"-10", u"-3"}) {
    w_->UpdateContactList(code);
    EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Bob|777|18", u"Ann|555|17"})) << qv::ToUtf8(code);
    EXPECT_EQ(uitest::CountBoxes(u"获取通讯录失败"), ++boxes);
  }
}

// An empty book is a book: shown empty, and not asked for again by each
// dial's name lookup or each visit of the contacts tab. A book that never
// came is asked for again.
TEST_F(ContactsViewTest, EmptyBookIsKeptAndNotFetchedAgain) {
  ServeBook("");
  w_ = env_.Open(u"13800000001", kUid, u"123456", kSign);
  // The book is empty, so this waits on contactsKnown instead of on a filled list.
  ASSERT_TRUE(env_.driver().PumpUntil([&] { return w_->contactsKnown; }));
  EXPECT_TRUE(Items().empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w_->LookupContactName(u"13900000555"), u"");
    ASSERT_TRUE(env_.driver().Click(w_, u"tab_heade2"));
    ASSERT_TRUE(env_.driver().Click(w_, u"tab_heade1"));
  }
  // The wait ends only once WaitForWorkerTasks reports done with a zero wait, so a fetch still
  // running is counted below.
  ASSERT_TRUE(env_.driver().PumpUntil([] { return WaitForWorkerTasks(std::chrono::milliseconds(0)); }));
  EXPECT_EQ(Requests("getContacts.php"), 1);
  EXPECT_TRUE(env_.Boxes().empty());

  // A refusal leaves the book unknown: the next lookup asks again, once.
  w_->contactsKnown = false;
  ServeBook("-6");
  EXPECT_EQ(w_->LookupContactName(u"13900000555"), u"");
  EXPECT_EQ(w_->LookupContactName(u"13900000555"), u"");
  ASSERT_TRUE(env_.driver().PumpUntil([] { return uitest::CountBoxes(u"获取通讯录失败") == 1; }));
  EXPECT_EQ(Requests("getContacts.php"), 2);
  EXPECT_FALSE(w_->contactsKnown);
}

TEST_F(ContactsViewTest, BookArrivesAfterLoginAndSelectionReadsTheItem) {
  OpenWithBook("Ann:13900000555:x:17,Bob:13900000777:y:18");
  EXPECT_EQ(Requests("/pcphone/getContacts.php?uid=10001&sign=c0ffee"), 1);
  // The list is reversed, so row 0 is Bob. His selectedContactPosition is "2", his place in the
  // reply counted from 1, while selectedContactIndex is the row.
  ASSERT_TRUE(env_.driver().Click(w_, ItemAt(0)));
  EXPECT_EQ(w_->selectedContactIndex, 0);
  EXPECT_EQ(w_->selectedContactPosition, u"2");
  EXPECT_EQ(w_->selectedContactPhone, u"13900000777");
  EXPECT_EQ(w_->selectedContactName, u"Bob");
  EXPECT_EQ(w_->selectedContactId, u"18");
  // The dialled number finds its name in the fetched book.
  EXPECT_EQ(w_->LookupContactName(u"13900000555"), u"Ann");

  // The item's call button calls that contact.
  tk::CControlUI* call = w_->GetPaintManager()->FindSubControlByName(ItemAt(1), u"quovabtn_list");
  ASSERT_TRUE(env_.driver().Click(w_, call));
  EXPECT_EQ(w_->selectedContactIndex, 1);
  EXPECT_EQ(w_->lineInfo[0][kLineNumber], u"13900000555");
  EXPECT_EQ(w_->lineInfo[0][kLineName], u"Ann");
}

TEST_F(ContactsViewTest, DeletionReplies) {
  struct Case {
    std::string reply;
    std::u16string message;
    std::vector<std::u16string> items;
    bool refetch;
  };
  // The list shows Bob, Ann, Cid and the test deletes Ann, row 1, id 17. "Y" removes her. "F"
  // keeps all three. Any other reply keeps all three, shows 未知错误 and fetches the book again.
  const Case cases[] = {
      {"Y", u"删除成功", {u"Bob|777|18", u"Cid|999|19"}, false},
      {"F", u"删除失败", {u"Bob|777|18", u"Ann|555|17", u"Cid|999|19"}, false},
      {"oops", u"未知错误", {u"Bob|777|18", u"Ann|555|17", u"Cid|999|19"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    OpenWithBook("Cid:999:z:19,Ann:555:x:17,Bob:777:y:18");
    server_.Route(Target("/pcphone/deleteContacte.php", {{"uid", kUid}, {"sign", kSign}, {"id", u"17"}}),
                  qv::test::TestHttpServer::Response(200, c.reply));
    ASSERT_TRUE(env_.driver().Click(w_, ItemAt(1)));
    // Fetches are counted before the delete, so the refetch check sees only requests made after
    // it.
    const int fetches = Requests("getContacts.php");
    Answer(u"确认删除吗？", tk::IDYES);
    ASSERT_TRUE(env_.driver().Click(w_, u"del_mailList_info"));
    EXPECT_TRUE(env_.driver().PumpUntil([&] { return uitest::CountBoxes(c.message) == 1; }));
    EXPECT_EQ(Items(), c.items);
    if (c.refetch) {
      EXPECT_TRUE(env_.driver().PumpUntil([&] { return Requests("getContacts.php") > fetches; }));
    }
    env_.Close();
    // The platform records are cleared, so the next case's box counts start afresh.
    env_.platform().ClearRecords();
  }
}

TEST_F(ContactsViewTest, DeletionRemovesTheDeletedContactAfterARefetchMovedIt) {
  OpenWithBook("Ann:555:x:17,Bob:777:y:18");
  ASSERT_TRUE(env_.driver().Click(w_, ItemAt(1)));  // Ann, at index 1
  // The book is fetched again meanwhile and Ann is now at the top.
  w_->UpdateContactList(u"Bob:777:y:18,Ann:555:x:17,Cid:999:z:19");
  server_.Route(Target("/pcphone/deleteContacte.php", {{"uid", kUid}, {"sign", kSign}, {"id", u"17"}}),
                qv::test::TestHttpServer::Response(200, "Y"));
  Answer(u"确认删除吗？", tk::IDYES);
  ASSERT_TRUE(env_.driver().Click(w_, u"del_mailList_info"));
  EXPECT_TRUE(env_.driver().PumpUntil([&] { return uitest::CountBoxes(u"删除成功") == 1; }));
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Cid|999|19", u"Bob|777|18"}));
  // After a successful delete nothing is selected, so a second press only asks for a choice and
  // sends no second request.
  EXPECT_TRUE(w_->selectedContactId.empty());
  // The deleted contact is no longer selected: deleting again asks for a choice.
  ASSERT_TRUE(env_.driver().Click(w_, u"del_mailList_info"));
  EXPECT_EQ(uitest::CountBoxes(u"请选择要删除的记录"), 1);
  EXPECT_EQ(Requests("deleteContacte.php"), 1);
}

TEST_F(ContactsViewTest, DeletionWithoutChoiceOrAnsweredNoSendsNothing) {
  OpenWithBook("Ann:555:x:17");
  ASSERT_TRUE(env_.driver().Click(w_, u"del_mailList_info"));
  EXPECT_EQ(uitest::CountBoxes(u"请选择要删除的记录"), 1);
  ASSERT_TRUE(env_.driver().Click(w_, ItemAt(0)));
  // A No answer to the confirmation sends nothing, and the single item stays.
  Answer(u"确认删除吗？", tk::IDNO);
  ASSERT_TRUE(env_.driver().Click(w_, u"del_mailList_info"));
  EXPECT_EQ(uitest::CountBoxes(u"确认删除吗？"), 1);
  for (const auto& box : env_.platform().MessageBoxes()) {
    if (box.text == u"确认删除吗？") {
      EXPECT_EQ(box.caption, u"Velto提示");
    }
  }
  EXPECT_EQ(Requests("deleteContacte.php"), 0);
  EXPECT_EQ(Items().size(), 1u);
}

// Edit with no selection shows a box and opens no editor. Two add presses still give a single
// editor.
TEST_F(ContactsViewTest, OneEditorAtATimeInEachMode) {
  OpenWithBook("Ann:555:x:17,Bob:777:y:18");
  ASSERT_TRUE(env_.driver().Click(w_, u"edit_mailList_info"));
  EXPECT_EQ(uitest::CountBoxes(u"请选择一条通讯录"), 1);
  EXPECT_EQ(Windows(u"addressBookDialog").size(), 0u);

  ASSERT_TRUE(env_.driver().Click(w_, u"add_mailList_info"));
  ASSERT_TRUE(env_.driver().Click(w_, u"add_mailList_info"));
  ASSERT_EQ(Windows(u"addressBookDialog").size(), 1u);
  addressBookDialog* editor = Editor();
  EXPECT_EQ(editor->GetWindowTitle(), u"通讯录管理");
  EXPECT_EQ(editor->GetOwner(), w_->mainHwnd);
  EXPECT_EQ(Driver::Find(editor, u"mainTitle")->GetText(), u"通讯录管理");
  EXPECT_EQ(editor->infoLabel->GetText(), u"添加通讯：");
  EXPECT_EQ(editor->nameEdit->GetText(), u"");
  // Escape and a double click on the caption leave it as it is.
  env_.driver().Key(editor, tk::VK_ESCAPE);
  env_.driver().DoubleClickCaption(editor);
  env_.platform().RunPending();
  EXPECT_TRUE(editor->IsWindow());
  EXPECT_FALSE(editor->IsZoomed());
  ASSERT_TRUE(env_.driver().Click(editor, u"closebtn"));
  env_.platform().RunPending();
  EXPECT_EQ(Windows(u"addressBookDialog").size(), 0u);
  // Closing the editor clears contactEditorOpen, which the later opens in this test rely on.
  EXPECT_FALSE(w_->contactEditorOpen);

  // From the dial pad: the number in the box, add mode.
  ASSERT_TRUE(env_.driver().Click(w_, u"tab_heade1"));
  w_->numberInput->SetText(u"555");
  // The dial pad's add button opens the editor in add mode with the typed number filled in.
  ASSERT_TRUE(env_.driver().Click(w_, u"add_addressList_Btn"));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->mode, u"add");
  EXPECT_EQ(Editor()->phoneEdit->GetText(), u"555");
  EXPECT_EQ(Editor()->nameEdit->GetText(), u"");
  ASSERT_TRUE(env_.driver().Click(Editor(), u"cancelBtn"));
  env_.platform().RunPending();
  EXPECT_FALSE(w_->contactEditorOpen);

  // Editing the selected contact.
  ASSERT_TRUE(env_.driver().Click(w_, u"tab_heade2"));
  // Row 0 is Bob, so the edit form opens filled with Bob and 777.
  ASSERT_TRUE(env_.driver().Click(w_, ItemAt(0)));
  ASSERT_TRUE(env_.driver().Click(w_, u"edit_mailList_info"));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->infoLabel->GetText(), u"修改通讯：");
  EXPECT_EQ(Editor()->nameEdit->GetText(), u"Bob");
  EXPECT_EQ(Editor()->phoneEdit->GetText(), u"777");
}

TEST_F(ContactsViewTest, EditorAndChatsCloseWithTheMainWindowAtAChangeOfUser) {
  OpenWithBook("Ann:555:x:17");
  ASSERT_TRUE(env_.driver().Click(w_, u"add_mailList_info"));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(w_->contactEditor, Editor());
  // Double-clicking an item opens a chat window, which the change of user below must close
  // together with the editor.
  ASSERT_TRUE(env_.driver().DoubleClick(w_, ItemAt(0)));
  ASSERT_EQ(Windows(u"QVDialog").size(), 1u);
  ASSERT_TRUE(env_.driver().Click(w_, u"changUserBtn"));
  EXPECT_TRUE(env_.driver().PumpUntil([&] {
    return !w_->IsWindow() && Windows(u"addressBookDialog").empty() && Windows(u"QVDialog").empty();
  }));
  EXPECT_EQ(w_->contactEditor, nullptr);
  // The next subscriber may open the editor again.
  EXPECT_FALSE(w_->contactEditorOpen);
  // LoginWin windows are destroyed here because TearDown does not look for them.
  for (auto* login : Windows(u"LoginWin")) login->DestroyWindow();
}

// Only ASCII digits are accepted in the number: a space, a plus, fullwidth digits and a hyphen are
// all refused. The cornet is the last four digits, or the whole number when it is shorter:
// 13912345678 gives 5678, 12 gives 12. With both fields bad, the number's message comes first.
TEST_F(ContactsViewTest, EditorChecksAndRequests) {
  OpenWithBook("Ann:555:x:17");
  struct Case {
    std::u16string_view name, phone;
    std::u16string message;  // empty: the request goes out
    std::u16string cornet;
  };
  const Case cases[] = {
      {u"Ann", u"13912345678", u"", u"5678"},
      {u"Ann", u"12", u"", u"12"},
      {u"A&B, C:D", u"1234", u"", u"1234"},  // the name is sent as typed
      {u"", u"139 1234", u"电话号码有非法字符！", u""},
      {u"Ann", u"+8613912345678", u"电话号码有非法字符！", u""},
      {u"Ann", u"１３９", u"电话号码有非法字符！", u""},
      {u"Ann", u"139-1234", u"电话号码有非法字符！", u""},
      {u"", u"13912345678", u"请输入联系人姓名！", u""},
      {u"Ann", u"", u"请输入联系人电话号码", u""},
  };
  ASSERT_TRUE(env_.driver().Click(w_, u"add_mailList_info"));
  addressBookDialog* editor = Editor();
  ASSERT_NE(editor, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.phone));
    env_.platform().ClearRecords();
    // The request count is taken before each press, so refused cases can show that nothing new
    // went out.
    const int sent = Requests("addContacte.php");
    editor->nameEdit->SetText(c.name);
    editor->phoneEdit->SetText(c.phone);
    ASSERT_TRUE(env_.driver().Click(editor, u"saveContacetBtn"));
    if (!c.message.empty()) {
      EXPECT_EQ(uitest::CountBoxes(c.message), 1);
      EXPECT_EQ(Requests("addContacte.php"), sent);
      continue;
    }
    // The target's query order is uid, sign, phone, cornet, action, username.
    const std::string target =
        Target("/pcphone/addContacte.php", {{"uid", kUid}, {"sign", kSign}, {"phone", c.phone}, {"cornet", c.cornet},
                                            {"action", u"add"}, {"username", c.name}});
    // This test routes no addContacte target, so success means the request was logged and the save
    // button was enabled again.
    EXPECT_TRUE(env_.driver().PumpUntil([&] { return Requests(target) == 1 && editor->saveButton->IsEnabled(); }));
    EXPECT_TRUE(editor->IsWindow());  // the server refused (no route): the editor stays
    EXPECT_EQ(editor->phoneEdit->GetText(), c.phone);
  }
}

TEST_F(ContactsViewTest, EditorSaveSuccessClosesAndRefetchesRefusalIsShown) {
  OpenWithBook("Ann:555:x:17,Bob:777:y:18");
  // The editor is opened on Ann, row 1. Moving the selection to Bob afterwards must not change the
  // request, which keeps action edit and id 17. Her number 555 is shorter than four digits, so the
  // cornet is 555.
  ASSERT_TRUE(env_.driver().Click(w_, ItemAt(1)));  // Ann
  ASSERT_TRUE(env_.driver().Click(w_, u"edit_mailList_info"));
  addressBookDialog* editor = Editor();
  ASSERT_NE(editor, nullptr);
  // The selection moves on while the editor is open: the edit still
  // changes the contact it was opened for.
  ASSERT_TRUE(env_.driver().Click(w_, ItemAt(0)));
  editor->nameEdit->SetText(u"Anna");
  const std::string target = Target("/pcphone/addContacte.php",
                                    {{"uid", kUid}, {"sign", kSign}, {"phone", u"555"}, {"cornet", u"555"},
                                     {"action", u"edit"}, {"id", u"17"}, {"username", u"Anna"}});
  server_.Route(target, qv::test::TestHttpServer::Response(200, "通讯录已满，最多保存500个联系人"));
  ASSERT_TRUE(env_.driver().Click(editor, u"saveContacetBtn"));
  EXPECT_TRUE(env_.driver().PumpUntil([] { return uitest::CountBoxes(u"通讯录已满，最多保存500个联系人") == 1; }));
  // The refusal is the editor's own box.
  for (const auto& box : env_.platform().MessageBoxes()) {
    if (box.text == u"通讯录已满，最多保存500个联系人") {
      // The refusal box is owned by the editor, and the editor stays open with its flag still set.
      EXPECT_EQ(box.owner, editor->GetHWND());
    }
  }
  EXPECT_TRUE(editor->IsWindow());
  EXPECT_TRUE(w_->contactEditorOpen);

  // A success closes the editor, clears the flag and refetches the book. Anna, the first record of
  // the new reply, shows as the last item.
  server_.Route(target, qv::test::TestHttpServer::Response(200, "操作成功"));
  ServeBook("Anna:555:x:17,Bob:777:y:18");
  ASSERT_TRUE(env_.driver().Click(editor, u"saveContacetBtn"));
  EXPECT_TRUE(env_.driver().PumpUntil([] { return uitest::CountBoxes(u"操作成功") == 1; }));
  EXPECT_FALSE(w_->contactEditorOpen);
  EXPECT_TRUE(env_.driver().PumpUntil([&] { return Items().back() == u"Anna|555|17"; }));
  EXPECT_EQ(Windows(u"addressBookDialog").size(), 0u);
}

TEST_F(ContactsViewTest, ChatWindowLinesAndTitle) {
  // The second record has no name, so the list shows the nameless contact at row 0 and Ann at row
  // 1. Two double clicks on Ann give two chat windows.
  OpenWithBook("Ann:555:x:17,:777:y:18");
  ASSERT_TRUE(env_.driver().DoubleClick(w_, ItemAt(1)));
  ASSERT_TRUE(env_.driver().DoubleClick(w_, ItemAt(1)));
  ASSERT_EQ(Windows(u"QVDialog").size(), 2u);
  auto* chat = dynamic_cast<QVDialog*>(Windows(u"QVDialog")[0]);
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->GetWindowTitle(), u"与Ann聊天");
  EXPECT_EQ(Driver::Find(chat, u"mainTitle")->GetText(), u"与Ann聊天");
  EXPECT_EQ(chat->peerKey, u"1");

  // Pressing send with an empty input adds nothing. One message is then sent with the button and
  // one with Return, each written as the number, three spaces, a timestamp and then the text.
  ASSERT_TRUE(env_.driver().Click(chat, u"sendChatContentBtn"));
  EXPECT_EQ(chat->chatContent->GetText(), u"");
  ASSERT_TRUE(env_.driver().Type(chat, u"wordEdit", u"你好"));
  ASSERT_TRUE(env_.driver().Click(chat, u"sendChatContentBtn"));
  ASSERT_TRUE(env_.driver().Type(chat, u"wordEdit", u"再见"));
  env_.driver().Key(chat, tk::VK_RETURN);
  const std::wregex line(L"13800000001   \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n你好\n"
                         L"13800000001   \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n再见\n");
  const std::u16string text = chat->chatContent->GetText();
  EXPECT_TRUE(std::regex_match(std::wstring(text.begin(), text.end()), line)) << qv::ToUtf8(text);
  EXPECT_EQ(chat->chatContent->GetLineCount(), 5);
  EXPECT_EQ(chat->wordEdit->GetText(), u"");
  // Closing one chat leaves the other open. A nameless contact's chat title has nothing between 与
  // and 聊天.
  ASSERT_TRUE(env_.driver().Click(chat, u"closeBtn2"));
  env_.platform().RunPending();
  EXPECT_EQ(Windows(u"QVDialog").size(), 1u);

  // A contact without a name.
  ASSERT_TRUE(env_.driver().DoubleClick(w_, ItemAt(0)));
  auto chats = Windows(u"QVDialog");
  ASSERT_EQ(chats.size(), 2u);
  EXPECT_EQ(chats.back()->GetWindowTitle(), u"与聊天");
}

}  // namespace
