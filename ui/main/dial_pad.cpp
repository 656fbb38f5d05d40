// QVUI: the dial pad and keyboard entry of the number box.
#include "sip/media.h"
#include "storage/hooks.h"
#include "ui/main/qvui.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/paint_manager.h"

std::u16string QVUI::KeySoundPath() { return tk::CPaintManagerUI::GetInstancePath() + u"sound/sound.wav"; }

void QVUI::DialPadKey(std::u16string_view key) {
  const std::u16string sound = KeySoundPath();
  if (numberInput == nullptr) {
    tk::MessageBox(nullptr, u"系统错误，文本框不存在", u"提示", tk::MB_OKCANCEL);
    return;
  }
  std::u16string text = numberInput->GetText();
  if (key != u"Del" && key.size() == 1 && CurrentLineTalking() && qv::SendDtmfOnLine(currentLine, key[0])) {
    // A key of the call in progress: the engine plays its tone, and the box
    // shows what was sent as long as it has room; a full box is no reason
    // to stop the subscriber in the middle of a voice menu.
    if (text.size() < qv::kMaxNumberLength) numberInput->SetText(text + std::u16string(key));
    return;
  }
  if (key == u"Del") {
    if (text.empty()) return;
    text.pop_back();
    numberInput->SetText(text);
    qv::PlaySoundFile(sound);
    return;
  }
  if (text.size() >= qv::kMaxNumberLength) {
    qv::ShowMessage(mainHwnd, u"输入的号码不能大于22位数");
    return;
  }
  numberInput->SetText(text + std::u16string(key));
  qv::PlaySoundFile(sound);
}

void QVUI::KeyboardDial(tk::UINT virtualKey) {
  if (tk::GetKeyState(static_cast<int>(tk::VK_CONTROL)) < 0 && (virtualKey == 'M' || virtualKey == 'D')) {
    if (virtualKey == 'M') ToggleMute();
    if (virtualKey == 'D') OpenSoundSettings();
    return;
  }
  if (virtualKey == tk::VK_BACK) {
    DialPadKey(u"Del");
  } else if (virtualKey >= '0' && virtualKey <= '9') {
    // Shift with a digit of the main keyboard types its symbol ('*', '#'),
    // which arrives as a character of its own.
    if (tk::GetKeyState(static_cast<int>(tk::VK_SHIFT)) < 0) return;
    const char16_t digit = static_cast<char16_t>(virtualKey);
    DialPadKey(std::u16string_view(&digit, 1));
  } else if (virtualKey >= tk::VK_NUMPAD0 && virtualKey <= tk::VK_NUMPAD9) {
    const char16_t digit = static_cast<char16_t>(u'0' + (virtualKey - tk::VK_NUMPAD0));
    DialPadKey(std::u16string_view(&digit, 1));
  }
}
