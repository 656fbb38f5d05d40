// The sound devices end to end: the main window and its sound settings
// window with the real engine and the test session's PulseAudio server,
// two extra null sinks and sources loaded per test. The choice is applied
// at once (the engine reports it, the test tone plays on that sink), kept
// in the settings file and used again after a restart; a device that goes
// away gives way to the default with a notice, and one plugged in appears.
#include <memory>
#include <string>
#include <vector>

#include "call_e2e_env.h"
#include "pulse_support.h"
#include "sip/media.h"
#include "ui/dialogs/sound_prefs.h"
#include "ui/dialogs/sound_settings.h"

namespace {

using calltest::CallE2ETest;
using calltest::Driver;
using qvtest::NullSinkArgs;
using qvtest::NullSourceArgs;
using qvtest::PulseModule;
using qvtest::WaitUntil;

class SoundDevicesTest : public CallE2ETest {
 protected:
  void SetUp() override {
    if (!qvtest::PulseRuns()) GTEST_SKIP() << "no PulseAudio server (run under scripts/with-display)";
    tag_ = std::to_string(getpid());
    for (const std::string which : {"A", "B"}) {
      sinks_.push_back(std::make_unique<PulseModule>(NullSinkArgs(Sink(which))));
      sources_.push_back(std::make_unique<PulseModule>(NullSourceArgs(Source(which))));
    }
    for (auto* list : {&sinks_, &sources_})
      for (auto& m : *list) ASSERT_TRUE(m->Loaded());
    CallE2ETest::SetUp();
  }
  void TearDown() override {
    CallE2ETest::TearDown();
    sinks_.clear();
    sources_.clear();
  }

  std::string Sink(const std::string& which) { return "qvSink" + which + tag_; }
  std::string Source(const std::string& which) { return "qvSource" + which + tag_; }

  // The engine's id of the device called `name`, once it lists it.
  std::string IdOf(const std::string& name) {
    std::string id;
    WaitUntil([&] {
      qv::ReloadSoundDevices();
      for (const auto& d : qv::SoundDevices())
        if (d.name == name) id = d.id;
      return !id.empty();
    });
    return id;
  }

  SoundSettings* OpenSettings(QVUI* w) {
    if (!window_.driver().Click(w, u"soundSettingsBtn")) return nullptr;
    return dynamic_cast<SoundSettings*>(window_.driver().FindWindow(u"SoundSettings"));
  }

  // The index of the item of a combo showing `text`, or -1.
  static int ItemIndex(tk::CComboUI* combo, const std::string& text) {
    for (int i = 0; i < combo->GetCount(); ++i)
      if (combo->GetItemAt(i)->GetText() == qv::FromUtf8(text)) return i;
    return -1;
  }

  std::string tag_;
  std::vector<std::unique_ptr<PulseModule>> sinks_, sources_;
};

TEST_F(SoundDevicesTest, ChoiceAppliesAtOnceIsKeptAndSurvivesARestart) {
  const std::string sinkB = IdOf(Sink("B")), sourceB = IdOf(Source("B"));
  ASSERT_FALSE(sinkB.empty());
  ASSERT_FALSE(sourceB.empty());
  QVUI* w = LogIn();
  SoundSettings* settings = OpenSettings(w);
  ASSERT_NE(settings, nullptr);
  auto* capture = Driver::Find<tk::CComboUI>(settings, u"captureCombo");
  auto* playback = Driver::Find<tk::CComboUI>(settings, u"playbackCombo");
  auto* ringer = Driver::Find<tk::CComboUI>(settings, u"ringerCombo");
  ASSERT_TRUE(capture && playback && ringer);
  // Each list: the default first, then the devices able to do the role.
  EXPECT_EQ(playback->GetCurSel(), 0);
  EXPECT_EQ(playback->GetText(), u"系统默认设备");
  for (const std::string which : {"A", "B"}) {
    EXPECT_GT(ItemIndex(playback, Sink(which)), 0) << which;
    EXPECT_GT(ItemIndex(ringer, Sink(which)), 0) << which;
    EXPECT_GT(ItemIndex(capture, Source(which)), 0) << which;
    EXPECT_EQ(ItemIndex(capture, Sink(which)), -1) << which;
    EXPECT_EQ(ItemIndex(playback, Source(which)), -1) << which;
  }

  ASSERT_TRUE(window_.driver().SelectItem(settings, u"playbackCombo", ItemIndex(playback, Sink("B"))));
  ASSERT_TRUE(window_.driver().SelectItem(settings, u"captureCombo", ItemIndex(capture, Source("B"))));
  ASSERT_TRUE(window_.driver().SelectItem(settings, u"ringerCombo", ItemIndex(ringer, Sink("A"))));
  const std::string sinkA = IdOf(Sink("A"));
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kPlayback), sinkB);
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kCapture), sourceB);
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kRinger), sinkA);
  EXPECT_EQ(qv::DecodeDeviceName(window_.ConfigValue(u"playbackDevice")), sinkB);
  EXPECT_EQ(qv::DecodeDeviceName(window_.ConfigValue(u"captureDevice")), sourceB);
  EXPECT_EQ(qv::DecodeDeviceName(window_.ConfigValue(u"ringerDevice")), sinkA);

  // The test tone plays on the chosen sink, not on the other one.
  ASSERT_TRUE(window_.driver().Click(settings, u"testToneBtn"));
  EXPECT_TRUE(WaitUntil([&] { return qvtest::SinkHasStream(Sink("B")); }))
      << qvtest::RunCommand("pactl list short sink-inputs");
  EXPECT_FALSE(qvtest::SinkHasStream(Sink("A")));
  // The meter reads the chosen (silent) source.
  window_.driver().AdvanceTime(300);
  EXPECT_LT(Driver::Find<tk::CProgressUI>(settings, u"micLevel")->GetValue(), 20);
  ASSERT_TRUE(window_.driver().Click(settings, u"closebtn"));
  ASSERT_TRUE(window_.driver().PumpUntil([&] { return !w->soundSettingsOpen; }));
  EXPECT_FALSE(qv::TestTonePlaying());

  // A restart of the phone: a new engine and a new main window (the
  // account need not register again for the sound settings).
  window_.Close();
  qv::ShutdownSipEngine();
  ASSERT_EQ(qv::StartSipEngine(), 0);
  w = window_.Open(calltest::kRegular.phone);
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kPlayback), sinkB);
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kCapture), sourceB);
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kRinger), sinkA);
  settings = OpenSettings(w);
  ASSERT_NE(settings, nullptr);
  playback = Driver::Find<tk::CComboUI>(settings, u"playbackCombo");
  EXPECT_EQ(playback->GetText(), qv::FromUtf8(Sink("B")));
  ASSERT_TRUE(window_.driver().Click(settings, u"closebtn"));
}

TEST_F(SoundDevicesTest, DeviceThatGoesAwayFallsBackWithANoticeAndComesBack) {
  const std::string sinkB = IdOf(Sink("B"));
  ASSERT_FALSE(sinkB.empty());
  qv::CreateDataFolder();
  qv::SaveSoundDevice(qv::SoundRole::kPlayback, sinkB);
  QVUI* w = LogIn();
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kPlayback), sinkB);
  const size_t boxes = window_.Boxes().size();

  sinks_[1]->Unload();
  const std::u16string notice = u"声音设备“" + qv::FromUtf8(Sink("B")) + u"”已不可用，已改用默认设备。";
  ASSERT_TRUE(WaitUntil([&] {
    window_.driver().AdvanceTime(3000);
    return window_.Boxes().size() > boxes;
  })) << "no notice";
  auto shown = window_.Boxes();
  EXPECT_EQ(shown.back().text, notice);
  EXPECT_EQ(shown.back().caption, u"提示");
  EXPECT_EQ(shown.back().owner, w->mainHwnd);
  EXPECT_NE(qv::SoundDeviceInUse(qv::SoundRole::kPlayback), sinkB);
  EXPECT_FALSE(qv::SoundDeviceInUse(qv::SoundRole::kPlayback).empty());
  // Told once; the choice itself is kept for when the device is back.
  window_.driver().AdvanceTime(3000);
  window_.driver().AdvanceTime(3000);
  EXPECT_EQ(window_.Boxes().size(), boxes + 1);
  EXPECT_EQ(qv::DecodeDeviceName(window_.ConfigValue(u"playbackDevice")), sinkB);

  // Plugged in again: used again, without a word.
  PulseModule back(NullSinkArgs(Sink("B")));
  ASSERT_TRUE(back.Loaded());
  EXPECT_TRUE(WaitUntil([&] {
    window_.driver().AdvanceTime(3000);
    return qv::SoundDeviceInUse(qv::SoundRole::kPlayback) == sinkB;
  }));
  EXPECT_EQ(window_.Boxes().size(), boxes + 1);
}

TEST_F(SoundDevicesTest, StoredDeviceThatNoLongerExistsStartsOnTheDefault) {
  qv::CreateDataFolder();
  qv::SaveSoundDevice(qv::SoundRole::kCapture, "PulseAudio Unknown: qvGone" + tag_);
  // A hostile or damaged value reads as the default too.
  qv::SetConfigValue(u"ringerDevice", u"%G0%");
  qv::SetConfigValue(u"speakerVolume", u"9999999999999");
  QVUI* w = LogIn();
  const std::string capture = qv::SoundDeviceInUse(qv::SoundRole::kCapture);
  EXPECT_FALSE(capture.empty());
  EXPECT_TRUE(qv::SoundDeviceAvailable(qv::SoundRole::kCapture, capture));
  EXPECT_FALSE(qv::SoundDeviceInUse(qv::SoundRole::kRinger).empty());
  // The settings window says so, and shows the default.
  SoundSettings* settings = OpenSettings(w);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(Driver::Find<tk::CComboUI>(settings, u"captureCombo")->GetCurSel(), 0);
  EXPECT_EQ(Driver::Find(settings, u"soundNotice")->GetText(),
            u"声音设备“qvGone" + qv::Widen(tag_) + u"”已不可用，已改用默认设备。");
  EXPECT_EQ(Driver::Find<tk::CSliderUI>(settings, u"speakerVolume")->GetValue(), qv::kDefaultVolume);

  // A device plugged in while the window is open joins its lists.
  PulseModule plugged(NullSinkArgs(Sink("C")));
  ASSERT_TRUE(plugged.Loaded());
  auto* playback = Driver::Find<tk::CComboUI>(settings, u"playbackCombo");
  EXPECT_TRUE(WaitUntil([&] {
    window_.driver().AdvanceTime(2000);
    return ItemIndex(playback, Sink("C")) > 0;
  }));
  ASSERT_TRUE(window_.driver().Click(settings, u"closebtn"));
}

}  // namespace
