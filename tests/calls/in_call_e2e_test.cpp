// In a call, end to end: the main window sends the keys pressed on the
// talking line to the far end (dial pad and keyboard, by either method),
// nothing from a ringing or held line, mutes the microphone of the line
// shown, and the sound settings window sets the volume at once and keeps
// it. Test phones report the keys they receive and the level they hear.
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <memory>

#include "call_e2e_env.h"
#include "pulse_support.h"
#include "sip/media.h"
#include "ui/dialogs/sound_prefs.h"
#include "ui/dialogs/sound_settings.h"
#include "ui/main/call_lines.h"
#include "ui/toolkit/slider.h"

namespace {

using calltest::CallE2ETest;
using calltest::Driver;
using qvtest::TestPhoneProcess;
using qvtest::WaitUntil;
using namespace std::chrono_literals;

// The level the far end measures on what it receives (dB); -999 when it
// has no call.
double FarEnergy(TestPhoneProcess* far) {
  far->Send("energy");
  const std::string line = far->WaitFor("energy", 5s);
  if (line.empty() || line.find("none") != std::string::npos) return -999;
  return std::atof(line.c_str() + line.find("energy") + 7);
}
// The far end hears our tone (about -10 dB) or nothing (its meter reads
// about -43 dB on silence).
constexpr double kHeard = -25;
constexpr double kSilent = -41;
bool FarHears(TestPhoneProcess* far) {
  return WaitUntil([&] { return FarEnergy(far) > kHeard; });
}
bool FarHearsNothing(TestPhoneProcess* far) {
  return WaitUntil([&] { return FarEnergy(far) < kSilent; });
}

// Keys the far end reported, in order.
std::string KeysReceived(TestPhoneProcess* far) {
  std::string keys;
  const std::string t = far->Transcript();
  for (size_t at = t.find("dtmf "); at != std::string::npos; at = t.find("dtmf ", at + 1)) keys += t[at + 5];
  return keys;
}

class InCallTest : public CallE2ETest {
 protected:
  // Calls `far` from the dial pad and ticks until the line talks.
  bool CallAndTalk(QVUI* w, TestPhoneProcess* far, int line) {
    if (!window_.Dial(NumberOf(far))) return false;
    return TickUntil([&] { return w->lineInfo[line][kLineStatus] == kStatusTalking && qv::LineTalking(line); });
  }
  bool Press(QVUI* w, std::u16string_view button) { return window_.driver().Click(w, button); }

  // A real microphone in place of the engine's file mode (which bypasses
  // the microphone's gain and mute): a PulseAudio sine source, chosen in
  // the settings file as the subscriber would have chosen it. False (the
  // test is skipped) without a PulseAudio server.
  bool UseToneMicrophone() {
    if (!qvtest::PulseRuns()) return false;
    qv::ShutdownSipEngine();
    unsetenv("QV_SIP_USE_FILES");
    const std::string frequency = std::to_string(1300 + getpid() % 500);
    mic_ = std::make_unique<qvtest::PulseModule>("module-sine-source source_name=qvCallMic" +
                                                 std::to_string(getpid()) + " frequency=" + frequency);
    if (!mic_->Loaded() || qv::StartSipEngine() != 0) return false;
    std::string id;
    WaitUntil([&] {
      qv::ReloadSoundDevices();
      for (const auto& d : qv::SoundDevices())
        if (d.capture && d.name == "Sine source at " + frequency + " Hz") id = d.id;
      return !id.empty();
    });
    qv::CreateDataFolder();
    qv::SaveSoundDevice(qv::SoundRole::kCapture, id);
    return !id.empty();
  }
  void TearDown() override {
    CallE2ETest::TearDown();
    mic_.reset();
  }

  std::unique_ptr<qvtest::PulseModule> mic_;
};

struct MethodCase {
  const char* name;
  const char16_t* setting;  // the settings file's "dtmfMode"; "" for none
};

class KeyMethodTest : public InCallTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(KeyMethodTest, DialPadAndKeyboardKeysReachTheFarEndInOrder) {
  qv::CreateDataFolder();
  if (*GetParam().setting) qv::SetConfigValue(u"dtmfMode", GetParam().setting);
  QVUI* w = LogIn();
  auto* far = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(CallAndTalk(w, far, 0)) << far->Transcript();
  const size_t soundsBefore = window_.platform().PlayedSounds().size();

  for (std::u16string_view button : {u"nuberBtn1", u"nuberBtn9", u"asterisk", u"poundSign", u"nuberBtn0"})
    ASSERT_TRUE(Press(w, button));
  window_.driver().Key(w, '4');
  window_.driver().Key(w, tk::VK_NUMPAD7);
  // Shift+3 types '#': the digit itself is not a key of the call.
  window_.driver().Key(w, '3', tk::kModShift);
  window_.driver().Char(w, u'#');
  window_.driver().Char(w, u'*');
  const std::string sent = "19*#047#*";
  EXPECT_TRUE(WaitUntil([&] { return KeysReceived(far).size() >= sent.size(); })) << far->Transcript();
  EXPECT_EQ(KeysReceived(far), sent);
  // The box shows the keys; the engine played their tones, not the key sound.
  EXPECT_EQ(window_.Text(u"input_phoneText"), qv::Widen(sent));
  EXPECT_EQ(window_.platform().PlayedSounds().size(), soundsBefore);
  // Deleting in the box sends nothing.
  window_.driver().Key(w, tk::VK_BACK);
  EXPECT_EQ(window_.Text(u"input_phoneText"), qv::Widen(sent.substr(0, sent.size() - 1)));
  EXPECT_EQ(qv::GetDtmfMode(), qv::DtmfModeFromName(GetParam().setting));
}

INSTANTIATE_TEST_SUITE_P(Methods, KeyMethodTest,
                         ::testing::Values(MethodCase{"rfc4733_by_default", u""}, MethodCase{"sip_info", u"info"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InCallTest, FullBoxStillSendsKeysWithoutAMessage) {
  QVUI* w = LogIn();
  auto* far = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(CallAndTalk(w, far, 0));
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(Press(w, u"nuberBtn8"));
  EXPECT_TRUE(WaitUntil([&] { return KeysReceived(far).size() >= 25; })) << far->Transcript();
  EXPECT_EQ(KeysReceived(far), std::string(25, '8'));
  EXPECT_EQ(window_.Text(u"input_phoneText"), std::u16string(22, u'8'));
  EXPECT_TRUE(window_.Boxes().empty());
}

TEST_F(InCallTest, KeysOnARingingOrHeldLineAreOnlyTyped) {
  QVUI* w = LogIn();
  auto* far = Phone();
  ASSERT_TRUE(window_.Dial(NumberOf(far)));
  ASSERT_NE(far->WaitFor("state IncomingReceived"), "");
  ASSERT_TRUE(TickUntil([&] { return w->lineInfo[0][kLineStatus] == kStatusRinging; }));
  const size_t soundsBefore = window_.platform().PlayedSounds().size();
  ASSERT_TRUE(Press(w, u"nuberBtn5"));
  window_.driver().Char(w, u'#');
  // Typed as ever, with the key sound; '#' from the keyboard is no key of
  // the dial pad outside a call.
  EXPECT_EQ(window_.Text(u"input_phoneText"), u"5");
  EXPECT_EQ(window_.platform().PlayedSounds().size(), soundsBefore + 1);

  far->Send("answer");
  ASSERT_TRUE(TickUntil([&] { return qv::LineTalking(0); }));
  // The far end holds the call: our line is not talking.
  far->Send("hold");
  ASSERT_TRUE(WaitUntil([] { return !qv::LineTalking(0); }));
  ASSERT_TRUE(Press(w, u"nuberBtn6"));
  ASSERT_NE(far->WaitFor("state Paused"), "") << far->Transcript();
  far->Send("resume");
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(0); })) << far->Transcript();
  ASSERT_TRUE(Press(w, u"nuberBtn7"));
  ASSERT_NE(far->WaitFor("dtmf 7"), "") << far->Transcript();
  EXPECT_EQ(KeysReceived(far), "7");
  EXPECT_EQ(window_.Text(u"input_phoneText"), u"567");
}

TEST_F(InCallTest, MuteSilencesTheLineShownAndFollowsTheSwitchOfLine) {
  if (!UseToneMicrophone()) GTEST_SKIP() << "no PulseAudio server (run under scripts/with-display)";
  QVUI* w = LogIn();
  auto* a = Phone({"--auto-answer", "0"});
  auto* b = Phone({"--auto-answer", "0"});
  auto* mute = Driver::Find<tk::COptionUI>(w, u"muteBtn");
  ASSERT_NE(mute, nullptr);
  ASSERT_TRUE(CallAndTalk(w, a, 0));
  ASSERT_TRUE(FarHears(a)) << a->Transcript();
  EXPECT_TRUE(mute->IsEnabled());
  EXPECT_FALSE(mute->IsSelected());

  ASSERT_TRUE(window_.driver().Click(w, u"muteBtn"));
  EXPECT_TRUE(mute->IsSelected());
  EXPECT_TRUE(qv::LineMuted(0));
  EXPECT_TRUE(FarHearsNothing(a)) << a->Transcript();
  // Ctrl+M gives the microphone back.
  window_.driver().Key(w, 'M', tk::kModControl);
  EXPECT_FALSE(mute->IsSelected());
  EXPECT_TRUE(FarHears(a)) << a->Transcript();

  // Muted, then a second call: the button shows the new line, unmuted.
  window_.driver().Key(w, 'M', tk::kModControl);
  ASSERT_TRUE(mute->IsSelected());
  ASSERT_TRUE(CallAndTalk(w, b, 1));
  window_.Tick();
  EXPECT_EQ(w->currentLine, 1);
  EXPECT_FALSE(mute->IsSelected());
  EXPECT_TRUE(FarHears(b)) << b->Transcript();
  // Back to the first line: still muted, and shown so.
  ASSERT_TRUE(window_.driver().Click(w, window_.Options()[0]));
  EXPECT_EQ(w->currentLine, 0);
  EXPECT_TRUE(mute->IsSelected());
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(0); }));
  EXPECT_TRUE(FarHearsNothing(a)) << a->Transcript();

  // The call ends: nothing to mute.
  a->Send("hangup");
  ASSERT_TRUE(TickUntil([&] { return window_.Options().size() == 1; }));
  window_.driver().AdvanceTime(500);
  EXPECT_FALSE(mute->IsSelected());
  EXPECT_EQ(w->currentLine, 1);
}

TEST_F(InCallTest, VolumeSetInTheSettingsWindowAppliesAtOnceAndIsKept) {
  if (!UseToneMicrophone()) GTEST_SKIP() << "no PulseAudio server (run under scripts/with-display)";
  QVUI* w = LogIn();
  auto* far = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(CallAndTalk(w, far, 0));
  ASSERT_TRUE(FarHears(far));

  ASSERT_TRUE(window_.driver().Click(w, u"soundSettingsBtn"));
  auto* settings = dynamic_cast<SoundSettings*>(window_.driver().FindWindow(u"SoundSettings"));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetHWND(), w->soundSettingsWindow->GetHWND());
  auto* mic = Driver::Find<tk::CSliderUI>(settings, u"micVolume");
  auto* speaker = Driver::Find<tk::CSliderUI>(settings, u"speakerVolume");
  ASSERT_TRUE(mic && speaker);
  EXPECT_EQ(mic->GetValue(), qv::kDefaultVolume);
  // A second request only brings the window forward.
  ASSERT_TRUE(window_.driver().Click(w, u"soundSettingsBtn"));
  EXPECT_EQ(window_.driver().FindWindow(u"SoundSettings"), settings);

  // Keyboard: focus the microphone slider with Tab, then End and Home.
  for (int i = 0; i < 12 && !mic->IsFocused(); ++i) window_.driver().Key(settings, tk::VK_TAB);
  ASSERT_TRUE(mic->IsFocused());
  window_.driver().Key(settings, tk::VK_HOME);
  EXPECT_EQ(mic->GetValue(), 0);
  EXPECT_TRUE(FarHearsNothing(far)) << far->Transcript();
  window_.driver().Key(settings, tk::VK_END);
  EXPECT_TRUE(FarHears(far)) << far->Transcript();
  window_.driver().Key(settings, tk::VK_LEFT);
  EXPECT_EQ(mic->GetValue(), 95);
  // The mouse: the middle of the speaker slider.
  ASSERT_TRUE(window_.driver().Click(settings, u"speakerVolume"));
  const int speakerValue = speaker->GetValue();
  EXPECT_NEAR(speakerValue, 50, 3);

  ASSERT_TRUE(window_.driver().Click(settings, u"closebtn"));
  ASSERT_TRUE(window_.driver().PumpUntil([&] { return !w->soundSettingsOpen; }));
  EXPECT_EQ(window_.ConfigValue(u"micVolume"), u"95");
  EXPECT_EQ(window_.ConfigValue(u"speakerVolume"), qv::Widen(std::to_string(speakerValue)));

  // Opened again: the sliders show what was kept.
  ASSERT_TRUE(window_.driver().Click(w, u"soundSettingsBtn"));
  settings = dynamic_cast<SoundSettings*>(window_.driver().FindWindow(u"SoundSettings"));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(Driver::Find<tk::CSliderUI>(settings, u"micVolume")->GetValue(), 95);
  ASSERT_TRUE(window_.driver().Click(settings, u"closebtn"));
}

}  // namespace
