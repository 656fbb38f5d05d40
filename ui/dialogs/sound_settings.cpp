/*
 * The sound-settings window: it fills three device lists from the engine and applies each change
 * at once while also saving it. InitWindow sets the controls from the saved settings, then starts
 * three timers. The meter timer updates the level bar, the device timer calls LookForDevices,
 * which refills the lists only when the engine's device generation changes, and the save timer
 * writes volumes only when the sliders moved. filling_ is set while the code itself fills or
 * selects items, so that Notify ignores the selection notifications this causes. Closing stops the
 * meter and the test tone, saves pending volumes, then runs onClosed_.
 */
#include "ui/dialogs/sound_settings.h"

#include <utility>

#include "storage/text.h"
#include "ui/dialogs/sound_prefs.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/paint_manager.h"

namespace {

constexpr qv::SoundRole kRoles[] = {qv::SoundRole::kCapture, qv::SoundRole::kPlayback, qv::SoundRole::kRinger};

constexpr std::u16string_view kDefaultDevice = u"系统默认设备";

// What a device is called in the lists: its own name, with the sound
// system when it is not the usual one.
std::u16string ShownName(const qv::SoundDevice& device) {
  std::u16string name = qv::FromUtf8(device.name);
  // A device whose driver is empty or "PulseAudio" shows its name alone; any other driver is
  // appended in full-width brackets.
  if (device.driver != "PulseAudio" && !device.driver.empty()) name += u"（" + qv::FromUtf8(device.driver) + u"）";
  return name;
}

// Every device role except capture needs a playback device, so playback and ringer lists hold the
// same devices.
bool Fits(const qv::SoundDevice& device, qv::SoundRole role) {
  return role == qv::SoundRole::kCapture ? device.capture : device.playback;
}

}  // namespace

SoundSettings::SoundSettings(std::function<void()> onClosed) : onClosed_(std::move(onClosed)) {}

std::u16string SoundSettings::TestTonePath() { return tk::CPaintManagerUI::GetInstancePath() + u"sound/testtone.wav"; }

tk::HWND SoundSettings::Open(tk::HWND owner) {
  // The window opens at 320 x 470; CenterWindow then places it.
  tk::HWND hwnd = Create(owner, kTitle, tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 0, 0, 320, 470);
  if (hwnd != nullptr) CenterWindow();
  return hwnd;
}

tk::CComboUI* SoundSettings::ComboFor(qv::SoundRole role) const { return combos_[static_cast<int>(role)]; }

void SoundSettings::InitWindow() {
  tk::CPaintManagerUI& pm = m_PaintManager;
  if (tk::CControlUI* title = pm.FindControl(u"mainTitle")) title->SetText(kTitle);
  combos_[static_cast<int>(qv::SoundRole::kCapture)] = pm.Find<tk::CComboUI>(u"captureCombo");
  combos_[static_cast<int>(qv::SoundRole::kPlayback)] = pm.Find<tk::CComboUI>(u"playbackCombo");
  combos_[static_cast<int>(qv::SoundRole::kRinger)] = pm.Find<tk::CComboUI>(u"ringerCombo");
  dtmfCombo_ = pm.Find<tk::CComboUI>(u"dtmfCombo");
  micLevel_ = pm.Find<tk::CProgressUI>(u"micLevel");
  speakerVolume_ = pm.Find<tk::CSliderUI>(u"speakerVolume");
  micVolume_ = pm.Find<tk::CSliderUI>(u"micVolume");
  notice_ = pm.FindControl(u"soundNotice");

  const qv::SoundPrefs settings = qv::ReadSoundPrefs();
  // The slider and DTMF updates below must not count as the subscriber's choices, so Notify's
  // selection handling is held off meanwhile.
  filling_ = true;
  if (speakerVolume_ != nullptr) speakerVolume_->SetValue(settings.speakerVolume);
  if (micVolume_ != nullptr) micVolume_->SetValue(settings.micVolume);
  // Item 1 of the DTMF list is SIP INFO and item 0 is RFC 4733; Notify reads the index back the
  // same way.
  if (dtmfCombo_ != nullptr) dtmfCombo_->SelectItem(settings.dtmfMode == qv::DtmfMode::kSipInfo ? 1 : 0);
  filling_ = false;

  // The generation is recorded before the lists are filled, so LookForDevices refills only after
  // the engine reports a change.
  generation_ = qv::SoundDevicesGeneration();
  FillDevices();
  // Devices plugged in since the last look join the lists in a moment.
  qv::LookForSoundDevicesNow();
  for (qv::SoundRole role : kRoles) {
    const std::string& chosen = settings.devices[static_cast<int>(role)];
    // A notice for each chosen device that is not there now, shown when the window opens.
    if (!chosen.empty() && !qv::SoundDeviceAvailable(role, chosen)) ShowNotice(qv::DeviceGoneNotice(chosen));
  }
  qv::StartMicrophoneMeter();
  // Each timer hangs on a control, so a control missing from the skin means its timer never runs:
  // no meter updates, no device checks, or no periodic volume saving.
  if (micLevel_ != nullptr) pm.SetTimer(micLevel_, kMeterTimerId, 100);
  if (notice_ != nullptr) pm.SetTimer(notice_, kDeviceTimerId, 500);
  if (speakerVolume_ != nullptr) pm.SetTimer(speakerVolume_, kSaveTimerId, 500);
}

void SoundSettings::FillDevices() {
  const std::vector<qv::SoundDevice> devices = qv::SoundDevices();
  filling_ = true;
  for (qv::SoundRole role : kRoles) {
    tk::CComboUI* combo = ComboFor(role);
    if (combo == nullptr) continue;
    const std::string inUse = qv::SoundDeviceInUse(role);
    const std::string chosen = qv::ReadSoundPrefs().devices[static_cast<int>(role)];
    // The first entry is always the default device and gets no user data; ChooseDevice turns an
    // entry's user data back into the device id.
    combo->RemoveAll();
    auto* first = new tk::CListLabelElementUI();
    first->SetText(kDefaultDevice);
    if (!combo->Add(first)) delete first;
    int selected = 0;
    for (const qv::SoundDevice& device : devices) {
      if (!Fits(device, role)) continue;
      auto* item = new tk::CListLabelElementUI();
      item->SetText(ShownName(device));
      item->SetUserData(qv::EncodeDeviceName(device.id));
      // An item the combo does not take is deleted here and gets no slot, so the indexes of later
      // items still match GetCount.
      if (!combo->Add(item)) {
        delete item;
        continue;
      }
      // The subscriber's own choice shows as such; the default shows as
      // the default even though the engine names the device it took.
      if (!chosen.empty() && device.id == chosen && device.id == inUse) selected = combo->GetCount() - 1;
    }
    // selected stays 0, the default entry, unless one listed device is both the saved choice and
    // the device in use.
    combo->SelectItem(selected);
  }
  filling_ = false;
}

void SoundSettings::ChooseDevice(qv::SoundRole role) {
  tk::CComboUI* combo = ComboFor(role);
  // No selection means nothing to apply.
  if (combo == nullptr || combo->GetCurSel() < 0) return;
  tk::CControlUI* item = combo->GetItemAt(combo->GetCurSel());
  const std::string id = item != nullptr ? qv::DecodeDeviceName(item->GetUserData()) : std::string();
  if (!qv::UseSoundDevice(role, id)) {
    // Gone between the listing and the choice.
    ShowNotice(qv::DeviceGoneNotice(id));
    qv::UseSoundDevice(role, "");
    qv::SaveSoundDevice(role, "");
    // Refilling drops the vanished device from the lists and shows the default again.
    FillDevices();
    return;
  }
  qv::SaveSoundDevice(role, id);
  ShowNotice(u"");
  // The meter listens to the microphone in use.
  if (role == qv::SoundRole::kCapture) qv::StartMicrophoneMeter();
  // Stops the tone, which was playing on the previous playback device.
  if (role == qv::SoundRole::kPlayback) qv::StopTestTone();
}

void SoundSettings::LookForDevices() {
  const unsigned generation = qv::SoundDevicesGeneration();
  // Only a changed generation does any work, so the 500 ms device timer is cheap while nothing is
  // plugged in or out.
  if (generation == generation_) return;
  generation_ = generation;
  // The chosen devices: one that went away gives way to the default.
  const qv::SoundPrefs settings = qv::ReadSoundPrefs();
  for (qv::SoundRole role : kRoles) {
    const std::string& chosen = settings.devices[static_cast<int>(role)];
    if (chosen.empty()) continue;
    if (qv::SoundDeviceAvailable(role, chosen)) {
      // A chosen device that has come back is put in use again.
      qv::UseSoundDevice(role, chosen);
    } else {
      qv::UseSoundDevice(role, "");
      ShowNotice(qv::DeviceGoneNotice(chosen));
    }
  }
  FillDevices();
  // A new capture device (or the default instead of a gone one).
  qv::StartMicrophoneMeter();
}

void SoundSettings::SaveVolumesNow() {
  // The dirty flag is cleared before saving, so the save timer and the closing of the window write
  // only once per batch of slider moves.
  if (!volumesDirty_) return;
  volumesDirty_ = false;
  qv::SaveVolumes(speakerVolume_ != nullptr ? speakerVolume_->GetValue() : qv::kDefaultVolume,
                  micVolume_ != nullptr ? micVolume_->GetValue() : qv::kDefaultVolume);
}

void SoundSettings::ShowNotice(std::u16string_view text) {
  if (notice_ != nullptr) notice_->SetText(text);
}

void SoundSettings::OnFinalMessage(tk::HWND) {
  qv::StopMicrophoneMeter();
  qv::StopTestTone();
  SaveVolumesNow();
  // Runs last, after the meter and tone are stopped and the volumes are saved.
  if (onClosed_) onClosed_();
}

tk::LRESULT SoundSettings::HandleMessage(tk::UINT uMsg, tk::WPARAM wParam, tk::LPARAM lParam) {
  // A double click on the non-client area is swallowed before the base class sees it, so it has no
  // effect.
  if (uMsg == tk::WM_NCLBUTTONDBLCLK) return 0;
  return tk::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void SoundSettings::Notify(tk::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::u16string& name = msg.pSender->GetName();
  if (msg.sType == tk::kNotifyClick) {
    if (name == u"closebtn") {
      Close(1);
    } else if (name == u"testToneBtn") {
      qv::PlayTestTone(qv::ToUtf8(TestTonePath()));
    } else {
      HandleSizeButton(name);
    }
  } else if (msg.sType == tk::kNotifyItemSelect && !filling_) {
    if (msg.pSender == dtmfCombo_) {
      const qv::DtmfMode mode = dtmfCombo_->GetCurSel() == 1 ? qv::DtmfMode::kSipInfo : qv::DtmfMode::kRfc4733;
      qv::SetDtmfMode(mode);
      qv::SaveDtmfMode(mode);
    }
    for (qv::SoundRole role : kRoles)
      if (msg.pSender == ComboFor(role)) ChooseDevice(role);
  } else if (msg.sType == tk::kNotifyValueChanged) {
    // The engine takes each slider move at once; the settings file gets it later, from the save
    // timer or on closing.
    if (msg.pSender == speakerVolume_) qv::SetSpeakerVolume(speakerVolume_->GetValue());
    if (msg.pSender == micVolume_) qv::SetMicrophoneVolume(micVolume_->GetValue());
    volumesDirty_ = true;
  } else if (msg.sType == tk::kNotifyTimer) {
    if (msg.wParam == kMeterTimerId && micLevel_ != nullptr) micLevel_->SetValue(qv::MicrophoneLevel());
    if (msg.wParam == kDeviceTimerId) LookForDevices();
    if (msg.wParam == kSaveTimerId) SaveVolumesNow();
  }
}
