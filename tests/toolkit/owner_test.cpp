// Owned windows go with their owner and never act after it; a window that
// paints creates no native view while it paints, also inside the nested
// loop of a message box.
#include "support.h"

using namespace tk;
using tktest::TestWindow;
using tktest::ToolkitTest;

namespace {
const char* kPlain = R"(<Window size="300,300">
  <VerticalLayout><Button name="okBtn" height="40"/><Control/></VerticalLayout></Window>)";

const char* kTabbed = R"(<Window size="300,550">
  <VerticalLayout>
    <HorizontalLayout height="30">
      <Option name="tab_heade1" group="tabs" selected="true"/>
      <Option name="tab_heade4" group="tabs"/>
      <Button name="CalledBtn"/>
    </HorizontalLayout>
    <TabLayout name="tabs">
      <Control name="page0"/>
      <VerticalLayout name="tab_heade4_layout"><WebBrowser name="webs" homepage="http://127.0.0.1:1/" autonavi="true"/></VerticalLayout>
    </TabLayout>
  </VerticalLayout></Window>)";

class OwnerTest : public ToolkitTest {
 protected:
  // A visible window of the plain skin, owned by `owner` (null: none).
  TestWindow* OpenOwned(TestWindow* owner, std::u16string className) {
    m_dir.Write("plain.xml", kPlain);
    auto w = std::make_unique<TestWindow>(u"plain.xml", std::move(className));
    if (!w->Create(owner ? owner->GetHWND() : nullptr, u"", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 300))
      return nullptr;
    m_windows.push_back(std::move(w));
    return m_windows.back().get();
  }
};
}  // namespace

TEST_F(OwnerTest, ClosingTheOwnerDestroysEveryWindowItOwnsNewestFirst) {
  TestWindow* main = Open(kPlain, 300, 550, u"QVUI");
  TestWindow* account = OpenOwned(main, u"MainMeun");
  TestWindow* editor = OpenOwned(main, u"addressBookDialog");
  TestWindow* nested = OpenOwned(account, u"QVDialog");  // owned by an owned window
  TestWindow* login = OpenOwned(nullptr, u"LoginWin");   // nobody's
  ASSERT_TRUE(main && account && editor && nested && login);
  EXPECT_EQ(main->GetOwnedWindows(), (std::vector<HWND>{account->GetHWND(), editor->GetHWND()}));
  EXPECT_EQ(nested->GetOwner(), account->GetHWND());

  std::vector<std::u16string> order;
  for (TestWindow* w : {main, account, editor, nested})
    w->onMessage = [&order, w](UINT m, WPARAM, LPARAM, bool&) -> LRESULT {
      if (m == WM_DESTROY) order.push_back(w->GetWindowClassName());
      return 0;
    };
  main->Close(1);
  D().RunPending();

  EXPECT_EQ(order, (std::vector<std::u16string>{u"addressBookDialog", u"QVDialog", u"MainMeun", u"QVUI"}));
  for (TestWindow* w : {main, account, editor, nested}) {
    EXPECT_FALSE(w->IsWindow()) << tktest::Utf8(w->GetWindowClassName());
    EXPECT_TRUE(w->finalRan) << tktest::Utf8(w->GetWindowClassName());
  }
  EXPECT_TRUE(login->IsWindow());
  EXPECT_TRUE(login->IsWindowVisible());
  EXPECT_EQ(D().FindWindow(u"MainMeun"), nullptr);
}

TEST_F(OwnerTest, OwnedWindowsGoWhenTheOwnerObjectIsDeletedWithItsWindowOpen) {
  m_dir.Write("plain.xml", kPlain);
  auto owner = std::make_unique<TestWindow>(u"plain.xml", u"QVUI");
  ASSERT_NE(owner->Create(nullptr, u"", WS_VISIBLE, 0, 0, 0, 300, 300), nullptr);
  TestWindow* owned = OpenOwned(owner.get(), u"MainMeun");
  ASSERT_NE(owned, nullptr);
  owner.reset();
  EXPECT_FALSE(owned->IsWindow());
  EXPECT_TRUE(owned->finalRan);
}

TEST_F(OwnerTest, AnOwnedWindowNeverActsAfterItsOwnerWent) {
  TestWindow* main = Open(kPlain, 300, 550, u"QVUI");
  TestWindow* account = OpenOwned(main, u"MainMeun");
  ASSERT_NE(account, nullptr);
  int ticks = 0, posted = 0;
  account->Pm().SetTimer(account->Pm().FindControl(u"okBtn"), 7, 1000);
  account->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == kNotifyTimer) ++ticks;
  };
  D().AdvanceTime(1000);
  ASSERT_EQ(ticks, 1);
  // Work a thread hands over for the owned window after its owner closed.
  main->Close(1);
  account->PostCall([&] { ++posted; });
  D().RunPending();
  D().AdvanceTime(5000);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(posted, 0);
  EXPECT_FALSE(account->IsWindow());
  EXPECT_EQ(account->SendMessage(WM_USER + 5, 0, 0), 0);
  EXPECT_FALSE(account->Saw(WM_USER + 5));
}

TEST_F(OwnerTest, AnOwnedWindowInsideItsOwnHandlerIsHiddenAtOnceAndDestroyedAfterIt) {
  TestWindow* main = Open(kPlain, 300, 550, u"QVUI");
  TestWindow* editor = OpenOwned(main, u"addressBookDialog");
  ASSERT_NE(editor, nullptr);
  bool visibleRightAfter = true, treeLeftDuringHandler = false;
  int clicksAfter = 0;
  editor->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType != kNotifyClick) return;
    // The editor's handler waits (a message box, a request) while the
    // owner goes, as a change of user from the tray would do.
    main->DestroyWindow();
    visibleRightAfter = editor->IsWindowVisible();
    treeLeftDuringHandler = editor->Pm().FindControl(u"okBtn") == nullptr;
    D().Click(editor, u"okBtn");  // further input is dropped
    ++clicksAfter;
  };
  ASSERT_TRUE(D().Click(editor, u"okBtn"));
  EXPECT_FALSE(visibleRightAfter);
  EXPECT_FALSE(treeLeftDuringHandler);  // its controls outlive the handler that uses them
  EXPECT_EQ(clicksAfter, 1);
  EXPECT_FALSE(main->IsWindow());
  D().RunPending();
  EXPECT_FALSE(editor->IsWindow());
  EXPECT_TRUE(editor->finalRan);
  EXPECT_EQ(editor->Events(kNotifyClick).size(), 1u);
}

TEST_F(ToolkitTest, NoNativeViewIsMadeOrMovedWhileTheWindowPaints) {
  auto& platform = tktest::Platform();
  const int before = platform.NativeChangesWhilePainting();
  TestWindow* w = Open(kTabbed);
  // The browser's page is shown by a handler that is still running (as in
  // a message box's loop): the layout is stale when the next paint comes.
  auto* tabs = w->Pm().Find<CTabLayoutUI>(u"tabs");
  w->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType != kNotifyClick || msg.pSender->GetName() != u"CalledBtn") return;
    tabs->SelectItem(1);
    D().Paint(w);
    D().RunPending();  // the nested loop goes on: posted work runs
    D().Paint(w);
  };
  ASSERT_TRUE(D().Click(w, u"CalledBtn"));
  EXPECT_EQ(platform.NativeChangesWhilePainting(), before);
  ASSERT_EQ(platform.WebViews().size(), 1u);
  EXPECT_TRUE(platform.WebViews()[0]->Visible());
  EXPECT_EQ(platform.WebViews()[0]->Navigations(), (std::vector<std::u16string>{u"http://127.0.0.1:1/"}));
  tabs->SelectItem(0);
  D().Paint(w);
  D().RunPending();
  EXPECT_FALSE(platform.WebViews()[0]->Visible());
  EXPECT_EQ(platform.NativeChangesWhilePainting(), before);
}
