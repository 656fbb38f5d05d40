// SoundSettings: the sound-settings window. Lists the engine's capture,
// playback and ringer devices, shows the microphone's level, plays a test
// tone, and sets both volumes and how key presses are sent; every change
// applies at once and is remembered in the settings file. Devices plugged
// in or taken away while it is open show up or leave the lists.
//
// Opened by the main window, which it belongs to; `onClosed` runs when the
// window is gone.
#pragma once

#include <functional>
#include <string>

#include "sip/media.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/window.h"

class SoundSettings : public tk::WindowImplBase {
 public:
  static constexpr std::u16string_view kTitle = u"声音设置";
  static constexpr tk::UINT kMeterTimerId = 1201;
  static constexpr tk::UINT kDeviceTimerId = 1202;
  static constexpr tk::UINT kSaveTimerId = 1203;

  explicit SoundSettings(std::function<void()> onClosed);

  // Creates and shows the window, owned by `owner`, centred. Null when the
  // window could not be made.
  tk::HWND Open(tk::HWND owner);

  std::u16string GetWindowClassName() const override { return u"SoundSettings"; }
  std::u16string GetSkinFolder() override { return u"Skins/"; }
  std::u16string GetSkinFile() override { return u"soundSettings.xml"; }
  void InitWindow() override;
  void OnFinalMessage(tk::HWND hWnd) override;
  tk::LRESULT HandleMessage(tk::UINT uMsg, tk::WPARAM wParam, tk::LPARAM lParam) override;
  void Notify(tk::TNotifyUI& msg) override;
  const char16_t* GetItemText(tk::CControlUI*, int, int) override { return nullptr; }

  // The test tone beside the executable.
  static std::u16string TestTonePath();

 private:
  tk::CComboUI* ComboFor(qv::SoundRole role) const;
  // Fills the three device lists from the engine, each showing the
  // device in use.
  void FillDevices();
  void ChooseDevice(qv::SoundRole role);
  void LookForDevices();
  void SaveVolumesNow();
  void ShowNotice(std::u16string_view text);

  std::function<void()> onClosed_;
  tk::CComboUI* combos_[3] = {nullptr, nullptr, nullptr};
  tk::CComboUI* dtmfCombo_ = nullptr;
  tk::CProgressUI* micLevel_ = nullptr;
  tk::CSliderUI* speakerVolume_ = nullptr;
  tk::CSliderUI* micVolume_ = nullptr;
  tk::CControlUI* notice_ = nullptr;
  unsigned generation_ = 0;  // the device list shown
  bool filling_ = false;
  bool volumesDirty_ = false;
};
