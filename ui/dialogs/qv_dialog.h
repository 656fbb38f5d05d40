// QVDialog: the chat window of a contact, a local notepad. Each line the
// subscriber sends is appended under the own number and the local time;
// nothing leaves the machine and nothing is kept when the window closes.
// Opened by QVUI::OpenChat (a double click on a contact); several may be
// open at once. The object deletes itself when its window is gone.
#pragma once

#include <string>

#include "ui/toolkit/edit.h"
#include "ui/toolkit/window.h"

class QVDialog : public tk::WindowImplBase {
 public:
  QVDialog();
  ~QVDialog() override;

  std::u16string GetWindowClassName() const override;
  std::u16string GetSkinFolder() override;
  std::u16string GetSkinFile() override;
  void InitWindow() override;
  void Notify(tk::TNotifyUI& msg) override;
  void OnFinalMessage(tk::HWND hWnd) override;
  const char16_t* GetItemText(tk::CControlUI* list, int item, int subItem) override;

  // Appends the typed line to the conversation and empties the entry box.
  void SendChatLine();

  std::u16string title;     // "与" + contact name + "聊天"
  std::u16string peerKey;   // the contact's position in the list when opened
  std::u16string ownPhone;  // the subscriber's number
  tk::CControlUI* wordEdit = nullptr;
  tk::CRichEditUI* chatContent = nullptr;
};
