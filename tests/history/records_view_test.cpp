// The call-records page on the headless toolkit: grouping, filters, icons,
// opening groups, redial, deletion and clearing, over real call-log files
// in a fresh working folder. The SIP engine is not running: a redial only
// takes a call line, which is all this page decides.
#include <fstream>

#include "call_window_env.h"
#include "sip/line_table.h"
#include "ui/toolkit/combo.h"

namespace {

using calltest::CallWindow;
using calltest::Driver;

// One record of the call log file, with its index.
struct Rec {
  std::u16string_view user, phone, timeLen, type, state;
  int index;
};

std::u16string LogText(std::initializer_list<Rec> records) {
  std::u16string text;
  int second = 0;
  for (const Rec& r : records) {
    text += qv::FormatCallRecord(r.user, r.phone, u"2026-12-12 10:00:" + qv::IntText(10 + second++), r.timeLen,
                                 r.type, r.state, r.index);
  }
  return text;
}

class RecordsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* host : {"QV_HOST_API", "QV_HOST_LOOKUP", "QV_HOST_CONTACTS"}) setenv(host, "127.0.0.9", 1);
    qv::ResetLines();
    env_.platform().SetMessageBoxHandler({});
  }
  void TearDown() override {
    env_.Close();
    env_.platform().SetMessageBoxHandler({});
    qv::ResetLines();
  }

  // A window for a subscriber whose log holds `text`, on the records page.
  QVUI* OpenWithLog(std::u16string_view text, std::string_view config = {}) {
    qv::CreateDataFolder();
    if (!config.empty()) std::ofstream(qv::ToUtf8(qv::ConfigPath()), std::ios::binary) << config;
    if (!text.empty()) qv::WriteTextFile(qv::CallLogPath(kPhone), text, qv::WriteMode::Replace);
    w_ = env_.Open(kPhone);
    EXPECT_TRUE(env_.driver().Click(w_, u"tab_heade3"));
    return w_;
  }

  tk::CListUI* List() { return w_->callRecordList; }
  tk::CControlUI* Item(int i) { return List()->GetItemAt(i); }
  std::u16string Sub(int item, std::u16string_view name) {
    tk::CControlUI* c = w_->GetPaintManager()->FindSubControlByName(Item(item), name);
    return c != nullptr ? c->GetText() : u"<none>";
  }
  // The rows' shown texts: the number control (second "calledPhone"+id).
  std::u16string RowNumber(int item) {
    auto found = Item(item)->AsContainer()->FindSubControls(u"calledPhone" + qv::IntText(item));
    return found.size() == 2 ? found[1]->GetText() : u"<none>";
  }
  std::u16string RowTime(int item) {
    auto found = Item(item)->AsContainer()->FindSubControls(u"calledPhone" + qv::IntText(item));
    return found.size() == 2 ? found[0]->GetText() : u"<none>";
  }
  // Opens every closed group with a click on its header.
  void OpenAll() {
    for (int i = 0; i < List()->GetCount(); ++i) {
      if (Item(i)->GetName() == u"calledList_node" && Item(i)->GetUserData() == u"open") {
        EXPECT_TRUE(env_.driver().Click(w_, Item(i))) << i;
      }
    }
  }
  // Headers and rows as "H:<text>" and "R:<number>/<index>", in list
  // order, with every group opened.
  std::vector<std::u16string> Shape() {
    OpenAll();
    std::vector<std::u16string> shape;
    for (int i = 0; i < List()->GetCount(); ++i) {
      if (Item(i)->GetName() == u"calledList_node") {
        shape.push_back(u"H:" + Sub(i, u"calledPhone_node"));
      } else {
        shape.push_back(u"R:" + RowNumber(i) + u"/" + Item(i)->GetUserData());
      }
    }
    return shape;
  }
  void AnswerAll(int answer) {
    env_.platform().SetMessageBoxHandler([answer](const tk::headless::MessageBoxRecord& box) {
      if ((box.type & tk::MB_TYPEMASK) == tk::MB_YESNO) return answer;
      return tk::IDOK;
    });
  }
  int Boxes(std::u16string_view text) { return uitest::CountBoxes(text); }

  static constexpr std::u16string_view kPhone = u"13800000001";
  uitest::WorkFolder folder_;
  CallWindow env_;
  QVUI* w_ = nullptr;
};

const std::initializer_list<Rec> kHistory = {
    {u"", u"13900000001", u"1分5秒", u"callOut", u"Call terminated", 1},
    {u"李四", u"13900000002", u"7秒", u"callIn", u"answered", 2},
    {u"张三", u"13900000001", u"", u"callOut", u"Call failed", 3},
    {u"", u"13900000002", u"", u"callIn", u"missed", 4},
    {u"张三", u"13900000001", u"1时2分5秒", u"callIn", u"answered", 5},
    {u"", u"", u"", u"callOut", u"", 6},  // no number: not shown
};

TEST_F(RecordsViewTest, GroupsByNumberNewestFirstInOrderOfFirstOccurrence) {
  OpenWithLog(LogText(kHistory));
  // The first record of a number gives its header: 13900000001 first came
  // without a name, so its header shows the number even though later
  // records carry one.
  const std::vector<std::u16string> expected = {u"H:13900000001(3)", u"R:13900000001/5", u"R:13900000001/3",
                                                u"R:13900000001/1",  u"H:李四(2)",       u"R:13900000002/4",
                                                u"R:13900000002/2"};
  EXPECT_EQ(w_->groupItemIds, (std::vector<std::vector<int>>{{0, 1, 2, 3}, {4, 5, 6}}));
  EXPECT_TRUE(w_->recordGroups.empty());
  for (int i = 0; i < List()->GetCount(); ++i) {
    tk::CControlUI* item = Item(i);
    if (item->GetName() == u"calledList_node") {
      EXPECT_TRUE(item->IsVisible());
      EXPECT_EQ(item->GetUserData(), u"open");
      EXPECT_EQ(item->GetFixedHeight(), 28);
      continue;
    }
    EXPECT_FALSE(item->IsVisible()) << i;  // rows start hidden
  }
  EXPECT_EQ(Shape(), expected);
  for (int i : {1, 2, 3, 5, 6}) {
    // The row's container carries the item id.
    EXPECT_NE(Item(i)->AsContainer()->FindSubControl(u"conlcalledListElement_" + qv::IntText(i)), nullptr);
  }
  EXPECT_EQ(Sub(1, u"timeLen1"), u"1时2分5秒");
  EXPECT_EQ(RowTime(1), u"2026-12-12 10:00:14");
  EXPECT_EQ(RowTime(3), u"2026-12-12 10:00:10");
}

TEST_F(RecordsViewTest, FilterComboShowsItsRecordsAndARebuildKeepsTheComboText) {
  OpenWithLog(LogText(kHistory));
  struct Case {
    int item;
    std::vector<std::u16string> shape;
  };
  const Case cases[] = {
      {1, {u"H:李四(1)", u"R:13900000002/2", u"H:张三(1)", u"R:13900000001/5"}},  // 呼入记录: answered
      {2, {u"H:13900000001(2)", u"R:13900000001/3", u"R:13900000001/1"}},        // 拨出记录: every outgoing
      {3, {u"H:13900000002(1)", u"R:13900000002/4"}},                             // 未接记录
      {0, {u"H:13900000001(3)", u"R:13900000001/5", u"R:13900000001/3", u"R:13900000001/1", u"H:李四(2)",
           u"R:13900000002/4", u"R:13900000002/2"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(env_.driver().SelectItem(w_, u"sortCombo", c.item));
    EXPECT_EQ(Shape(), c.shape) << c.item;
  }
  // A call's end (or a deletion) rebuilds everything; the combo keeps
  // showing the earlier choice.
  ASSERT_TRUE(env_.driver().SelectItem(w_, u"sortCombo", 3));
  w_->BuildCallRecordList(u"");
  EXPECT_EQ(Shape().size(), 7u);
  EXPECT_EQ(w_->sortCombo->GetText(), u"未接记录");
}

TEST_F(RecordsViewTest, IconsByKindOfCall) {
  OpenWithLog(LogText({
      {u"", u"1001", u"", u"callOut", u"Call failed", 1},
      {u"", u"1002", u"", u"callOut", u"missed", 2},
      {u"", u"1003", u"", u"callIn", u"answered", 3},
      {u"", u"1004", u"", u"callIn", u"missed", 4},
      {u"", u"1005", u"", u"callback", u"", 5},
  }));
  const std::u16string_view icons[] = {u"Skins/calledOut.png", u"Skins/calledOut.png", u"Skins/calledIn.png",
                                       u"Skins/imgcallmiss.png", u""};
  OpenAll();
  for (int g = 0; g < 5; ++g) {
    const int row = 2 * g + 1;
    tk::CControlUI* icon = w_->GetPaintManager()->FindSubControlByName(Item(row), u"calledType" + qv::IntText(row));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetBkImage(), icons[g]) << g;
  }
}

TEST_F(RecordsViewTest, HeaderClickOpensAndClosesItsGroupOnly) {
  OpenWithLog(LogText(kHistory));
  auto icon = [&](int header) { return w_->GetPaintManager()->FindSubControlByName(Item(header), u"tree_ico"); };
  EXPECT_EQ(icon(0)->GetBkImage(), u"Skins/tree_close.png");
  ASSERT_TRUE(env_.driver().Click(w_, Item(0)));
  for (int i : {1, 2, 3}) EXPECT_TRUE(Item(i)->IsVisible()) << i;
  for (int i : {5, 6}) EXPECT_FALSE(Item(i)->IsVisible()) << i;
  EXPECT_EQ(Item(0)->GetUserData(), u"close");
  EXPECT_EQ(icon(0)->GetBkImage(), u"Skins/tree_open.png");
  // The second header moved down but is found by its position.
  ASSERT_TRUE(env_.driver().Click(w_, Item(4)));
  for (int i : {5, 6}) EXPECT_TRUE(Item(i)->IsVisible()) << i;
  ASSERT_TRUE(env_.driver().Click(w_, Item(0)));
  for (int i : {1, 2, 3}) EXPECT_FALSE(Item(i)->IsVisible()) << i;
  EXPECT_EQ(Item(0)->GetUserData(), u"open");
  EXPECT_EQ(icon(0)->GetBkImage(), u"Skins/tree_close.png");
  EXPECT_TRUE(Item(5)->IsVisible());
}

TEST_F(RecordsViewTest, RedialTakesTheNumberNotTheTimeAndTheRecordsName) {
  OpenWithLog(LogText(kHistory));
  ASSERT_TRUE(env_.driver().Click(w_, Item(4)));  // open 李四's group
  auto redial = [&](int row) {
    return w_->GetPaintManager()->FindSubControlByName(Item(row), u"calledListItemBtn");
  };
  ASSERT_TRUE(env_.driver().Click(w_, redial(6)));
  EXPECT_EQ(w_->selectedRecordPhone, u"13900000002");
  EXPECT_EQ(w_->selectedRecordName, u"李四");
  EXPECT_EQ(w_->lineInfo[0][kLineNumber], u"13900000002");
  ASSERT_EQ(env_.Options().size(), 1u);
  EXPECT_EQ(env_.Options()[0]->GetText(), u"李四");
  // A record without a name does not keep the name of the one before.
  ASSERT_TRUE(env_.driver().Click(w_, u"tab_heade3"));
  ASSERT_TRUE(env_.driver().Click(w_, redial(5)));
  EXPECT_EQ(w_->selectedRecordName, u"");
  EXPECT_EQ(uitest::CountBoxes(u"此号码已在通话中"), 1);  // that number is on line 0 already
  EXPECT_EQ(w_->selectedRecordIndex, -1);  // a redial chooses nothing to delete
}

TEST_F(RecordsViewTest, DeleteChosenRecordAfterConfirmation) {
  const std::u16string log = LogText(kHistory);
  OpenWithLog(log);
  const std::u16string path = w_->callLogPath;
  AnswerAll(tk::IDYES);
  ASSERT_TRUE(env_.driver().Click(w_, u"deleterecord"));
  EXPECT_EQ(Boxes(u"请选择要删除的记录"), 1);
  EXPECT_EQ(Boxes(u"确认要删除吗!"), 0);

  ASSERT_TRUE(env_.driver().Click(w_, Item(0)));
  ASSERT_TRUE(env_.driver().Click(w_, Item(2)));  // record 3
  EXPECT_EQ(w_->selectedRecordIndex, 3);
  AnswerAll(tk::IDNO);
  ASSERT_TRUE(env_.driver().Click(w_, u"deleterecord"));
  EXPECT_EQ(qv::ReadTextFile(path), log);
  EXPECT_EQ(w_->selectedRecordIndex, 3);

  AnswerAll(tk::IDYES);
  ASSERT_TRUE(env_.driver().Click(w_, u"deleterecord"));
  EXPECT_EQ(Boxes(u"确认要删除吗!"), 2);
  for (const auto& box : env_.Boxes()) EXPECT_EQ(box.owner, w_->mainHwnd);
  EXPECT_EQ(w_->selectedRecordIndex, -1);
  EXPECT_FALSE(Item(1)->IsVisible());  // groups are closed again
  const std::vector<std::u16string> expected = {u"H:13900000001(2)", u"R:13900000001/5", u"R:13900000001/1",
                                                u"H:李四(2)", u"R:13900000002/4", u"R:13900000002/2"};
  EXPECT_EQ(Shape(), expected);
  EXPECT_EQ(env_.Records().size(), 4u);
  ASSERT_TRUE(env_.driver().Click(w_, u"deleterecord"));
  EXPECT_EQ(Boxes(u"请选择要删除的记录"), 2);
}

TEST_F(RecordsViewTest, RowDeleteButtonRemovesEveryRecordOfThatNumber) {
  // Two records share the index 2 (a settings file was lost in between).
  OpenWithLog(LogText({
      {u"", u"1001", u"", u"callOut", u"", 1},
      {u"", u"1002", u"", u"callOut", u"", 2},
      {u"", u"1003", u"", u"callOut", u"", 2},
      {u"", u"1004", u"", u"callOut", u"", 3},
  }));
  AnswerAll(tk::IDYES);
  ASSERT_TRUE(env_.driver().Click(w_, Item(2)));  // open 1002
  tk::CControlUI* del = w_->GetPaintManager()->FindSubControlByName(Item(3), u"delBtnForCalledList");
  ASSERT_TRUE(env_.driver().Click(w_, del));
  EXPECT_EQ(Shape(), (std::vector<std::u16string>{u"H:1001(1)", u"R:1001/1", u"H:1004(1)", u"R:1004/3"}));
}

TEST_F(RecordsViewTest, ClearAllEmptiesPageAndFileAndTheNextCallIsAlone) {
  OpenWithLog(LogText(kHistory), "CalledListIndex=6");
  AnswerAll(tk::IDNO);
  ASSERT_TRUE(env_.driver().Click(w_, u"removeAllcalledBtn"));
  EXPECT_EQ(Boxes(u"你确认要清空拨打记录表吗？"), 1);
  EXPECT_EQ(List()->GetCount(), 7);
  AnswerAll(tk::IDYES);
  ASSERT_TRUE(env_.driver().Click(w_, u"removeAllcalledBtn"));
  EXPECT_EQ(List()->GetCount(), 0);
  EXPECT_EQ(qv::ReadTextFile(w_->callLogPath), u"");
  EXPECT_TRUE(std::filesystem::exists(qv::ToUtf8(w_->callLogPath)));

  ASSERT_TRUE(env_.driver().Click(w_, u"tab_heade1"));
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  ASSERT_TRUE(env_.driver().Click(w_, u"hangupBtn"));
  ASSERT_TRUE(env_.driver().Click(w_, u"tab_heade3"));
  EXPECT_EQ(Shape(), (std::vector<std::u16string>{u"H:13800000002(1)", u"R:13800000002/7"}));
}

TEST_F(RecordsViewTest, RecordNumbersContinueAfterTheLogWhenTheSettingsAreBehind) {
  struct Case {
    std::string_view config;
    int expected;
  };
  // A lost or older settings file must not hand out a number the log holds.
  const Case cases[] = {{"", 9}, {"CalledListIndex=3", 9}, {"CalledListIndex=12", 12}};
  for (const Case& c : cases) {
    std::filesystem::remove_all("QVPhone");
    // The highest number stands behind a record the list does not reach.
    OpenWithLog(LogText({{u"", u"1001", u"", u"callOut", u"", 4}}) + u";" +
                    LogText({{u"", u"1002", u"", u"callOut", u"", 9}}),
                c.config);
    EXPECT_EQ(w_->calledListIndex, c.expected) << c.config;
    env_.Close();
  }
}

TEST_F(RecordsViewTest, LongHistoryIsShownWhole) {
  std::u16string log;
  for (int i = 1; i <= 60; ++i) {
    log += qv::FormatCallRecord(u"", u"1380000" + qv::IntText(1000 + i % 7), u"2026-12-12 10:00:00", u"5秒",
                                u"callOut", u"", i);
  }
  ASSERT_GT(qv::ToAnsi(log).size(), 4096u);
  OpenWithLog(log);
  EXPECT_EQ(List()->GetCount(), 67);
  EXPECT_EQ(w_->groupItemIds.size(), 7u);
}

TEST_F(RecordsViewTest, EmptyOrMissingLogGivesAnEmptyPageWithoutMessage) {
  OpenWithLog(u"");
  EXPECT_EQ(List()->GetCount(), 0);
  EXPECT_TRUE(env_.Boxes().empty());
  qv::WriteTextFile(w_->callLogPath, u"{garbage;;]calledUser=,phone", qv::WriteMode::Replace);
  w_->BuildCallRecordList(u"");
  EXPECT_EQ(List()->GetCount(), 0);
  EXPECT_TRUE(env_.Boxes().empty());
}

}  // namespace
