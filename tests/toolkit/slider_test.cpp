// Sliders and level bars: values kept in range, the user's changes by
// mouse, wheel and keys notified with the new value, changes from code
// silent, a disabled slider left alone, and the bar's filled part drawn in
// proportion.
#include "storage/text.h"
#include "support.h"

using namespace tk;
using tktest::TestWindow;
using tktest::ToolkitTest;

namespace {

// Thumb 14 px wide: the track runs from x=7 to x=207 (200 px).
const char* kSkin = R"(<Window>
  <VerticalLayout>
    <HorizontalLayout height="24">
      <Slider name="volume" width="214" height="24" min="0" max="100" value="50" step="5"/>
      <Button name="other" width="40"/>
    </HorizontalLayout>
    <Slider name="off" height="24" enabled="false" value="10"/>
    <Progress name="meter" width="100" height="8" value="250"/>
    <Slider name="odd" height="24" min="10" max="5" value="-4" step="0"/>
  </VerticalLayout></Window>)";

class SliderTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    w_ = Open(kSkin);
    volume_ = D().Find<CSliderUI>(w_, u"volume");
    ASSERT_NE(volume_, nullptr);
  }
  std::vector<WPARAM> Changes() {
    std::vector<WPARAM> values;
    for (size_t i = 0; i < w_->events.size(); ++i)
      if (w_->events[i] == u"valuechanged:volume") values.push_back(w_->wparams[i]);
    return values;
  }
  TestWindow* w_ = nullptr;
  CSliderUI* volume_ = nullptr;
};

TEST_F(SliderTest, ValuesStayInRange) {
  EXPECT_EQ(D().Find<CProgressUI>(w_, u"meter")->GetValue(), 100);
  auto* odd = D().Find<CSliderUI>(w_, u"odd");
  EXPECT_EQ(odd->GetMinValue(), 5);  // max below min pulls min down
  EXPECT_EQ(odd->GetMaxValue(), 5);
  EXPECT_EQ(odd->GetValue(), 5);
  EXPECT_EQ(odd->GetStep(), 1);
  volume_->SetValue(-20);
  EXPECT_EQ(volume_->GetValue(), 0);
  volume_->SetValue(400);
  EXPECT_EQ(volume_->GetValue(), 100);
  EXPECT_TRUE(Changes().empty());  // code changes send nothing
}

TEST_F(SliderTest, MouseWheelAndKeysChangeTheValueAndNotify) {
  const Rect r = volume_->GetPos();
  const int middle = (r.top + r.bottom) / 2;
  D().ClickAt(w_, {r.left + 7 + 150, middle});
  EXPECT_EQ(volume_->GetValue(), 75);
  EXPECT_TRUE(volume_->IsFocused());
  // Dragging beyond the end stops at the maximum.
  tk::SendMessage(w_->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 7 + 20, middle));
  tk::SendMessage(w_->GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.left + 280, middle));
  tk::SendMessage(w_->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(r.left + 280, middle));
  EXPECT_EQ(volume_->GetValue(), 100);
  D().Wheel(w_, u"volume", -1);
  EXPECT_EQ(volume_->GetValue(), 95);

  struct KeyCase {
    UINT key;
    int value;
  };
  const KeyCase keys[] = {{VK_LEFT, 90}, {VK_DOWN, 85}, {VK_RIGHT, 90}, {VK_UP, 95}, {VK_NEXT, 85},
                          {VK_PRIOR, 95}, {VK_HOME, 0},  {VK_LEFT, 0},   {VK_END, 100}, {VK_RIGHT, 100}};
  for (const KeyCase& k : keys) {
    D().Key(w_, k.key);
    EXPECT_EQ(volume_->GetValue(), k.value) << k.key;
  }
  // One notification per new value, none for a key that changed nothing.
  const std::vector<WPARAM> expected = {75, 10, 100, 95, 90, 85, 90, 95, 85, 95, 0, 100};
  EXPECT_EQ(Changes(), expected);
  // Tab moves on to the next control.
  D().Key(w_, VK_TAB);
  EXPECT_FALSE(volume_->IsFocused());
}

TEST_F(SliderTest, DisabledSliderIgnoresTheUser) {
  auto* off = D().Find<CSliderUI>(w_, u"off");
  D().ClickAt(w_, off->GetPos().Center());
  EXPECT_EQ(off->GetValue(), 10);
  EXPECT_FALSE(off->IsFocused());
  EXPECT_TRUE(w_->Events(u"valuechanged").empty());
}

TEST_F(SliderTest, FilledPartFollowsTheValue) {
  auto* meter = D().Find<CProgressUI>(w_, u"meter");
  meter->SetValue(40);
  bool found = false;
  for (const DrawOp& op : D().Paint(w_).ops) {
    if (op.control == meter && op.kind == DrawKind::kFill && op.rect.left == meter->GetPos().left) {
      EXPECT_EQ(op.rect.Width(), 40);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
