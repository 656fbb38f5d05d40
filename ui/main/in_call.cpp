// QVUI in a call: the mute button of the line shown, key presses of the
// call, the sound settings window and the watch over the chosen sound
// devices.
#include <chrono>
#include <vector>

#include "sip/media.h"
#include "sip/sip.h"
#include "storage/hooks.h"
#include "ui/dialogs/sound_settings.h"
#include "ui/main/call_lines.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/paint_manager.h"

namespace {

constexpr tk::UINT kMuteTimerId = 1040;
constexpr tk::UINT kDeviceTimerId = 1041;
// The engine hears devices come and go (on a thread of its own); where the
// sound systems cannot tell it, it looks this often...
constexpr std::chrono::milliseconds kDeviceWatch{30000};
// ...and the window looks at what it found this often.
constexpr int kDeviceCheckMs = 1000;

bool ValidLine(int line) { return line >= 0 && line < qv::kCallLines; }

}  // namespace

void QVUI::InitInCallControls() {
  tk::CPaintManagerUI& pm = m_PaintManager;
  muteButton = dynamic_cast<tk::COptionUI*>(pm.FindControl(u"muteBtn"));
  soundSettingsButton = pm.FindControl(u"soundSettingsBtn");
  // The remembered sound settings; a device that is gone gives way to the
  // default, and the device watch tells about it at its first look.
  qv::ApplySoundPrefs(qv::ReadSoundPrefs());
  soundGeneration = qv::SoundDevicesGeneration() - 1;  // the first check looks
  qv::StartSoundDeviceWatch(kDeviceWatch);
  ShowMuteState();
  if (muteButton != nullptr) pm.SetTimer(muteButton, kMuteTimerId, 500);
  if (soundSettingsButton != nullptr) pm.SetTimer(soundSettingsButton, kDeviceTimerId, kDeviceCheckMs);
}

bool QVUI::CurrentLineTalking() {
  return ValidLine(currentLine) && lineStates[currentLine] == qv::CallState::kAnswered && qv::LineTalking(currentLine);
}

void QVUI::ToggleMute() {
  if (muteButton == nullptr) return;
  const bool hasCall = ValidLine(currentLine) && qv::LineHasCall(currentLine);
  if (hasCall) qv::SetLineMuted(currentLine, !qv::LineMuted(currentLine));
  ShowMuteState();
}

void QVUI::MuteButtonChanged() {
  if (showingMuteState || muteButton == nullptr) return;
  if (ValidLine(currentLine) && qv::LineHasCall(currentLine)) qv::SetLineMuted(currentLine, muteButton->IsSelected());
  ShowMuteState();
}

void QVUI::ShowMuteState() {
  if (muteButton == nullptr) return;
  const bool hasCall = ValidLine(currentLine) && qv::LineHasCall(currentLine);
  const bool muted = hasCall && qv::LineMuted(currentLine);
  if (muteButton->IsSelected() != muted) {
    showingMuteState = true;
    muteButton->Selected(muted);
    showingMuteState = false;
  }
  if (muteButton->IsEnabled() != hasCall) muteButton->SetEnabled(hasCall);
  const std::u16string_view tip = muted ? u"已静音，点击恢复 (Ctrl+M)" : u"麦克风静音 (Ctrl+M)";
  if (muteButton->GetToolTip() != tip) muteButton->SetToolTip(tip);
}

void QVUI::OpenSoundSettings() {
  if (soundSettingsOpen) {
    // One settings window: a second request brings it forward.
    if (soundSettingsWindow != nullptr) tk::SetForegroundWindow(soundSettingsWindow->GetHWND());
    return;
  }
  soundSettingsOpen = true;
  auto* window = tk::KeepUntilExit(new SoundSettings([this] {
    soundSettingsOpen = false;
    soundSettingsWindow = nullptr;
    // The window may have changed the choice: what was noticed is old,
    // and the next check looks again.
    soundWatch.Reset();
    soundGeneration = qv::SoundDevicesGeneration() - 1;
  }));
  soundSettingsWindow = window;
  if (window->Open(mainHwnd) == nullptr) {
    soundSettingsOpen = false;
    soundSettingsWindow = nullptr;
  }
}

void QVUI::CheckSoundDevices() {
  // The settings window looks for itself while it is open; a notice still
  // on screen is not joined by another.
  if (soundSettingsOpen || soundNoticeShown) return;
  const unsigned generation = qv::SoundDevicesGeneration();
  if (generation == soundGeneration || qv::AnyCallUp()) return;
  soundGeneration = generation;
  const std::vector<std::u16string> notices = soundWatch.Check();
  if (notices.empty()) return;
  soundNoticeShown = true;
  for (const std::u16string& notice : notices) qv::ShowMessage(mainHwnd, notice);
  soundNoticeShown = false;
}
