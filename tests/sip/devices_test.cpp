// Sound devices through the real engine and a real PulseAudio server (the
// test session's): two extra null sinks and sources show up, the chosen
// one is the one the engine uses and the one that gets the stream, a device
// that goes away leaves the list, and the level meter hears a tone source.
#include "sip/media.h"
#include "sip/sip.h"
#include "pulse_support.h"
#include "sip_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::NullSinkArgs;
using qvtest::NullSourceArgs;
using qvtest::PulseModule;
using qvtest::RunCommand;
using qvtest::WaitUntil;

const qv::SoundDevice* Named(const std::vector<qv::SoundDevice>& devices, const std::string& name) {
  for (const auto& d : devices)
    if (d.name == name) return &d;
  return nullptr;
}

class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvtest::PulseRuns()) GTEST_SKIP() << "no PulseAudio server (run under scripts/with-display)";
    tag_ = std::to_string(getpid());
    for (const char* which : {"A", "B"}) {
      const std::string name = "qvOut" + std::string(which) + tag_;
      modules_.push_back(std::make_unique<PulseModule>(NullSinkArgs(name)));
      modules_.push_back(std::make_unique<PulseModule>(NullSourceArgs("qvIn" + std::string(which) + tag_)));
    }
    for (auto& m : modules_) ASSERT_TRUE(m->Loaded());
    home_ = std::make_unique<qvtest::TempHome>();
    ASSERT_EQ(qv::StartSipEngine(), 0);
  }
  void TearDown() override {
    qv::ShutdownSipEngine();
    home_.reset();
    modules_.clear();
  }

  // Waits until the engine lists a device of that name (or, with
  // present false, no longer lists it).
  bool WaitListed(const std::string& name, bool present = true) {
    return WaitUntil([&] {
      qv::ReloadSoundDevices();
      return (Named(qv::SoundDevices(), name) != nullptr) == present;
    });
  }

  std::string tag_;
  std::vector<std::unique_ptr<PulseModule>> modules_;
  std::unique_ptr<qvtest::TempHome> home_;
};

TEST_F(SoundDeviceTest, ChosenDevicesAreUsedAndGetTheStream) {
  const std::string outB = "qvOutB" + tag_, inB = "qvInB" + tag_;
  ASSERT_TRUE(WaitListed(outB));
  ASSERT_TRUE(WaitListed(inB));
  const auto devices = qv::SoundDevices();
  const qv::SoundDevice* playback = Named(devices, outB);
  const qv::SoundDevice* capture = Named(devices, inB);
  ASSERT_TRUE(playback && capture);
  EXPECT_TRUE(playback->playback);
  EXPECT_FALSE(playback->capture);
  EXPECT_TRUE(capture->capture);
  EXPECT_EQ(playback->driver, "PulseAudio");
  ASSERT_NE(Named(devices, "qvOutA" + tag_), nullptr);
  ASSERT_NE(Named(devices, "qvInA" + tag_), nullptr);

  ASSERT_TRUE(qv::UseSoundDevice(qv::SoundRole::kPlayback, playback->id));
  ASSERT_TRUE(qv::UseSoundDevice(qv::SoundRole::kCapture, capture->id));
  ASSERT_TRUE(qv::UseSoundDevice(qv::SoundRole::kRinger, playback->id));
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kPlayback), playback->id);
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kCapture), capture->id);
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kRinger), playback->id);

  // A role a device cannot do, or a device the engine does not list,
  // changes nothing.
  EXPECT_FALSE(qv::UseSoundDevice(qv::SoundRole::kCapture, playback->id));
  EXPECT_FALSE(qv::UseSoundDevice(qv::SoundRole::kPlayback, "PulseAudio Unknown: no such device"));
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kPlayback), playback->id);
  EXPECT_EQ(qv::SoundDeviceInUse(qv::SoundRole::kCapture), capture->id);

  // The test tone plays on the chosen sink.
  ASSERT_TRUE(qv::PlayTestTone(QV_TEST_TONE));
  EXPECT_TRUE(WaitUntil([&] { return qvtest::SinkHasStream(outB); })) << RunCommand("pactl list short sink-inputs");
  qv::StopTestTone();
  EXPECT_FALSE(qv::TestTonePlaying());

  // The default is the engine's first device for the role.
  ASSERT_TRUE(qv::UseSoundDevice(qv::SoundRole::kPlayback, ""));
  EXPECT_NE(qv::SoundDeviceInUse(qv::SoundRole::kPlayback), playback->id);
}

TEST_F(SoundDeviceTest, UnpluggedDeviceLeavesAndPluggedDeviceJoinsTheList) {
  const std::string outB = "qvOutB" + tag_;
  ASSERT_TRUE(WaitListed(outB));
  const std::string id = Named(qv::SoundDevices(), outB)->id;
  EXPECT_TRUE(qv::SoundDeviceAvailable(qv::SoundRole::kPlayback, id));
  modules_[2]->Unload();  // sink B
  ASSERT_TRUE(WaitListed(outB, false));
  EXPECT_FALSE(qv::SoundDeviceAvailable(qv::SoundRole::kPlayback, id));
  EXPECT_FALSE(qv::UseSoundDevice(qv::SoundRole::kPlayback, id));

  // The watch finds a device plugged in without being asked: the server
  // tells it (its own look comes only an hour apart).
  qv::StartSoundDeviceWatch(std::chrono::hours(1));
  ASSERT_TRUE(WaitUntil([] { return qv::SoundServerWatched(); }));
  const unsigned before = qv::SoundDevicesGeneration();
  const std::string outC = "qvOutC" + tag_;
  PulseModule plugged(NullSinkArgs(outC));
  ASSERT_TRUE(plugged.Loaded());
  EXPECT_TRUE(WaitUntil([&] { return Named(qv::SoundDevices(), outC) != nullptr; }));
  EXPECT_GT(qv::SoundDevicesGeneration(), before);
  // The engine's shutdown (TearDown) ends the watch.
}

TEST_F(SoundDeviceTest, DeviceHeardWhileTheTestTonePlaysIsListedWhenItEnds) {
  qv::StartSoundDeviceWatch(std::chrono::hours(1));
  ASSERT_TRUE(WaitUntil([] { return qv::SoundServerWatched(); }));
  const std::string outC = "qvOutC" + tag_;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(qv::PlayTestTone(QV_TEST_TONE));
  PulseModule plugged(NullSinkArgs(outC));
  ASSERT_TRUE(plugged.Loaded());
  ASSERT_TRUE(WaitUntil([] { return !qv::TestTonePlaying(); }));
  // A look closes the tone: it was put off until the two seconds were over.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_TRUE(WaitUntil([&] { return Named(qv::SoundDevices(), outC) != nullptr; }));
}

TEST_F(SoundDeviceTest, LevelMeterHearsATone) {
  const std::string tone = "qvTone" + tag_;
  const std::string frequency = std::to_string(800 + getpid() % 500);
  PulseModule sine("module-sine-source source_name=" + tone + " frequency=" + frequency);
  ASSERT_TRUE(sine.Loaded());
  // The engine names a source by its description.
  std::string id;
  ASSERT_TRUE(WaitUntil([&] {
    qv::ReloadSoundDevices();
    for (const auto& d : qv::SoundDevices())
      if (d.capture && d.name == "Sine source at " + frequency + " Hz") id = d.id;
    return !id.empty();
  })) << "no sine source";
  ASSERT_TRUE(qv::UseSoundDevice(qv::SoundRole::kCapture, id));
  ASSERT_TRUE(qv::StartMicrophoneMeter());
  EXPECT_TRUE(WaitUntil([] { return qv::MicrophoneLevel() > 50; })) << qv::MicrophoneLevel();
  // A silent source reads low.
  const std::string silent = Named(qv::SoundDevices(), "qvInA" + tag_)->id;
  ASSERT_TRUE(qv::UseSoundDevice(qv::SoundRole::kCapture, silent));
  ASSERT_TRUE(qv::StartMicrophoneMeter());
  EXPECT_TRUE(WaitUntil([] { return qv::MicrophoneLevel() < 20; })) << qv::MicrophoneLevel();
  qv::StopMicrophoneMeter();
  EXPECT_TRUE(WaitUntil([] { return qv::MicrophoneLevel() == 0; }));
}

// A PulseAudio server of the test's own, on a socket in a temporary
// folder, that can go away and come back; PULSE_SERVER points the engine,
// the watch and pactl at it while the test runs.
class OwnPulseServer {
 public:
  explicit OwnPulseServer(const std::string& folder) : folder_(folder), socket_(folder + "/native") {
    const char* old = std::getenv("PULSE_SERVER");
    if (old) oldServer_ = old;
    hadServer_ = old != nullptr;
    setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
  }
  ~OwnPulseServer() {
    Stop();
    if (hadServer_) {
      setenv("PULSE_SERVER", oldServer_.c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
  }
  bool Start() {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("PULSE_RUNTIME_PATH", folder_.c_str(), 1);
      setenv("PULSE_STATE_PATH", folder_.c_str(), 1);
      // The session's own server holds the name on the bus.
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      const std::string load = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
             "--use-pid-file=no", "--log-target=stderr", "--log-level=0", load.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid_ > 0 && WaitUntil([] { return qvtest::PulseRuns(); });
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string folder_;
  std::string socket_;
  std::string oldServer_;
  bool hadServer_ = false;
  pid_t pid_ = -1;
};

bool Listed(const std::string& name) { return Named(qv::SoundDevices(), name) != nullptr; }

// The engine connects to a sound server once per process: this test needs
// a process whose engine has met no other (as each test has under ctest).
TEST(SoundServerTest, ServerThatGoesAwayAndComesBackIsListenedToAgain) {
  if (RunCommand("command -v pulseaudio").empty()) GTEST_SKIP() << "no pulseaudio";
  qvtest::TempHome home;
  const std::string tag = std::to_string(getpid());
  OwnPulseServer server(home.Path());
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(qv::StartSipEngine(), 0);
  qv::StartSoundDeviceWatch(std::chrono::hours(1));
  EXPECT_TRUE(WaitUntil([] { return qv::SoundServerWatched(); }));
  RunCommand("pactl load-module " + NullSinkArgs("qvFirst" + tag));
  EXPECT_TRUE(WaitUntil([&] { return Listed("qvFirst" + tag); }));

  // Gone: its devices leave the list.
  server.Stop();
  EXPECT_TRUE(WaitUntil([] { return !qv::SoundServerWatched(); }));
  EXPECT_TRUE(WaitUntil([&] { return !Listed("qvFirst" + tag); }));

  // Back: the watch finds it again by itself and looks. (The engine's own
  // connection does not come back: its list keeps no device of the new
  // server until it starts again.)
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(WaitUntil([] { return qv::SoundServerWatched(); }, 60s));
  qv::ShutdownSipEngine();
}

}  // namespace
