// In-call media through the real SIP server: key presses reach the far end
// by either method and only from a talking line; the microphone mute and
// the microphone volume silence what the far end hears, per call.
#include "sip/media.h"
#include "pulse_support.h"
#include "sip_engine_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using qvtest::WaitUntil;

using MediaTest = SipEngineTest;

// The level the far end measures on what it receives (dB), or -999 when it
// reports none.
double FarEnergy(qvtest::TestPhoneProcess& far) {
  far.Send("energy");
  const std::string line = far.WaitFor("energy", 5s);
  if (line.empty() || line.find("none") != std::string::npos) return -999;
  return std::atof(line.c_str() + line.find("energy") + 7);
}

// The far end hears the tone we send (about -10 dB)...
constexpr double kHeard = -25;
// ...or nothing: its meter reads about -43 dB on silence.
constexpr double kSilent = -41;

bool FarHears(qvtest::TestPhoneProcess& far) {
  return WaitUntil([&] { return FarEnergy(far) > kHeard; }, 20s);
}
bool FarHearsNothing(qvtest::TestPhoneProcess& far) {
  return WaitUntil([&] { return FarEnergy(far) < kSilent; }, 20s);
}

struct DtmfCase {
  const char* name;
  qv::DtmfMode mode;
};

class DtmfTest : public SipEngineTest, public ::testing::WithParamInterface<DtmfCase> {};

TEST_P(DtmfTest, EveryKeyReachesTheFarEndInOrder) {
  RegisterMe();
  qv::SetDtmfMode(GetParam().mode);
  EXPECT_EQ(qv::GetDtmfMode(), GetParam().mode);
  auto far = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(NumberOf(far.get()))));
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(0); }));
  const std::u16string keys = u"0123456789*#";
  for (char16_t key : keys) EXPECT_TRUE(qv::SendDtmfOnLine(0, key));
  for (char16_t key : keys) {
    EXPECT_NE(far->WaitFor(std::string("dtmf ") + static_cast<char>(key)), "") << far->Transcript();
  }
  // Anything else is no key.
  for (char16_t other : std::u16string(u"aA+ \u4e00")) EXPECT_FALSE(qv::SendDtmfOnLine(0, other));
  far->Send("calls");
  ASSERT_NE(far->WaitFor("calls 1"), "");
  EXPECT_EQ(far->Transcript().find("dtmf a"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Methods, DtmfTest,
                         ::testing::Values(DtmfCase{"rfc4733", qv::DtmfMode::kRfc4733},
                                           DtmfCase{"sip_info", qv::DtmfMode::kSipInfo}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DtmfModeName, ReadsBackAndDefaultsToRfc4733) {
  for (qv::DtmfMode mode : {qv::DtmfMode::kRfc4733, qv::DtmfMode::kSipInfo})
    EXPECT_EQ(qv::DtmfModeFromName(qv::DtmfModeName(mode)), mode);
  for (std::u16string_view odd : {u"", u"INFO", u"sip", u"rfc2833"})
    EXPECT_EQ(qv::DtmfModeFromName(odd), qv::DtmfMode::kRfc4733);
}

TEST_F(MediaTest, KeysOnRingingOrHeldLinesAreNotSent) {
  RegisterMe();
  auto a = Phone();
  auto b = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(NumberOf(a.get()))));
  ASSERT_NE(a->WaitFor("state IncomingReceived"), "");
  ASSERT_TRUE(WaitState(0, qv::CallState::kRinging));
  EXPECT_FALSE(qv::LineTalking(0));
  EXPECT_FALSE(qv::SendDtmfOnLine(0, u'5'));

  a->Send("answer");
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(0); }));
  // Calling B holds A: A's line is not talking any more.
  ASSERT_TRUE(qv::InviteOnLine(1, qv::Widen(NumberOf(b.get()))));
  ASSERT_NE(a->WaitFor("state PausedByRemote"), "");
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(1); }));
  EXPECT_FALSE(qv::LineTalking(0));
  EXPECT_FALSE(qv::SendDtmfOnLine(0, u'7'));
  EXPECT_TRUE(qv::SendDtmfOnLine(1, u'8'));
  EXPECT_NE(b->WaitFor("dtmf 8"), "") << b->Transcript();
  // A line without a call sends nothing either.
  EXPECT_FALSE(qv::SendDtmfOnLine(3, u'1'));
  EXPECT_FALSE(qv::SendDtmfOnLine(-1, u'1'));
  EXPECT_FALSE(qv::SendDtmfOnLine(9, u'1'));

  b->Send("calls");
  ASSERT_NE(b->WaitFor("calls 1"), "");
  a->Send("calls");
  ASSERT_NE(a->WaitFor("calls 1"), "");
  EXPECT_EQ(a->Transcript().find("dtmf"), std::string::npos) << a->Transcript();
}

// The engine with a real microphone: a PulseAudio sine source. (In the
// engine's file mode the file bypasses the microphone's gain and mute.)
class LiveMicTest : public SipEngineTest {
 protected:
  void SetUp() override {
    if (!qvtest::PulseRuns()) GTEST_SKIP() << "no PulseAudio server (run under scripts/with-display)";
    SipEngineTest::SetUp();
    qv::ShutdownSipEngine();
    unsetenv("QV_SIP_USE_FILES");
    const std::string frequency = std::to_string(300 + getpid() % 500);
    mic_ = std::make_unique<qvtest::PulseModule>("module-sine-source source_name=qvMic" + std::to_string(getpid()) +
                                                 " frequency=" + frequency);
    ASSERT_TRUE(mic_->Loaded());
    ASSERT_EQ(qv::StartSipEngine(), 0);
    std::string id;
    ASSERT_TRUE(WaitUntil([&] {
      qv::ReloadSoundDevices();
      for (const auto& d : qv::SoundDevices())
        if (d.capture && d.name == "Sine source at " + frequency + " Hz") id = d.id;
      return !id.empty();
    }));
    ASSERT_TRUE(qv::UseSoundDevice(qv::SoundRole::kCapture, id));
  }
  void TearDown() override {
    SipEngineTest::TearDown();
    mic_.reset();
  }
  std::unique_ptr<qvtest::PulseModule> mic_;
};

TEST_F(LiveMicTest, MuteSilencesTheFarEndAndStaysWithItsCall) {
  RegisterMe();
  auto a = Phone({"--auto-answer", "0"});
  auto b = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(NumberOf(a.get()))));
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(0); }));
  ASSERT_TRUE(FarHears(*a)) << a->Transcript();

  ASSERT_TRUE(qv::SetLineMuted(0, true));
  EXPECT_TRUE(qv::LineMuted(0));
  EXPECT_TRUE(FarHearsNothing(*a)) << a->Transcript();
  ASSERT_TRUE(qv::SetLineMuted(0, false));
  EXPECT_FALSE(qv::LineMuted(0));
  EXPECT_TRUE(FarHears(*a)) << a->Transcript();

  // Muted, then another line takes the sound and gives it back: A is still
  // muted, and B never was.
  ASSERT_TRUE(qv::SetLineMuted(0, true));
  ASSERT_TRUE(qv::InviteOnLine(1, qv::Widen(NumberOf(b.get()))));
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(1); }));
  EXPECT_FALSE(qv::LineMuted(1));
  EXPECT_TRUE(FarHears(*b)) << b->Transcript();
  ASSERT_TRUE(WaitUntil([] { return qv::ResumeLine(0); }));
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(0); }));
  EXPECT_TRUE(qv::LineMuted(0));
  EXPECT_TRUE(FarHearsNothing(*a)) << a->Transcript();
  ASSERT_TRUE(qv::SetLineMuted(0, false));
  EXPECT_TRUE(FarHears(*a)) << a->Transcript();

  // No call, no mute.
  EXPECT_FALSE(qv::SetLineMuted(4, true));
  EXPECT_FALSE(qv::LineMuted(4));
}

TEST_F(LiveMicTest, MicrophoneVolumeZeroSilencesAndComesBack) {
  RegisterMe();
  auto a = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(NumberOf(a.get()))));
  ASSERT_TRUE(WaitUntil([] { return qv::LineTalking(0); }));
  ASSERT_TRUE(FarHears(*a)) << a->Transcript();
  qv::SetMicrophoneVolume(0);
  EXPECT_TRUE(FarHearsNothing(*a)) << a->Transcript();
  qv::SetMicrophoneVolume(qv::kDefaultVolume);
  EXPECT_TRUE(FarHears(*a)) << a->Transcript();
}

TEST(VolumeScale, MiddleIsTheUsualLevelAndEndsAreClamped) {
  EXPECT_FLOAT_EQ(qv::SpeakerGainDb(qv::kDefaultVolume), 5.0f);
  EXPECT_FLOAT_EQ(qv::MicrophoneGainDb(qv::kDefaultVolume), 0.0f);
  EXPECT_NEAR(qv::MicrophoneGainDb(100), 6.02f, 0.01f);
  EXPECT_EQ(qv::MicrophoneGainDb(150), qv::MicrophoneGainDb(100));
  EXPECT_EQ(qv::MicrophoneGainDb(-3), qv::MicrophoneGainDb(0));
  EXPECT_LE(qv::SpeakerGainDb(0), -90.0f);
  EXPECT_LT(qv::MicrophoneGainDb(10), qv::MicrophoneGainDb(20));
}

}  // namespace
