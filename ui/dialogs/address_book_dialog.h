// addressBookDialog: the contact editor. The subscriber types a name and a
// number and saves them to the address book on the contacts web server, as
// a new contact ("add") or as a change of the contact the editor was
// opened for ("edit"). Opened only by QVUI::OpenContactEditor, which makes
// the window, fills the boxes and hands over the account and what to do
// after a save; one editor at a time (the main window's contactEditorOpen).
// The editor knows nothing of the main window, so the two libraries do not
// depend on each other.
//
// The save runs on a request thread: the editor and every other window
// stay usable, the save button waits for the reply. After "操作成功" the
// main window fetches the book again and the editor closes; a refusal is
// told in a box the editor owns. The object deletes itself when its
// window is gone, and a reply that comes later is dropped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/shared/service_call.h"
#include "ui/toolkit/edit.h"
#include "web/service_client.h"
#include "ui/toolkit/window.h"

class addressBookDialog : public tk::WindowImplBase {
 public:
  explicit addressBookDialog(std::u16string_view mode);
  ~addressBookDialog() override;

  std::u16string GetWindowClassName() const override;
  std::u16string GetSkinFolder() override;
  std::u16string GetSkinFile() override;
  void InitWindow() override;
  void Notify(tk::TNotifyUI& msg) override;
  void OnFinalMessage(tk::HWND hWnd) override;
  const char16_t* GetItemText(tk::CControlUI* list, int item, int subItem) override;

  // Checks the boxes and sends them to the server.
  void SaveContact();

  std::u16string mode;  // "add" or "edit"
  tk::CControlUI* nameEdit = nullptr;
  tk::CControlUI* phoneEdit = nullptr;
  tk::CControlUI* saveButton = nullptr;
  tk::CControlUI* cancelButton = nullptr;
  tk::CControlUI* infoLabel = nullptr;
  // The account the contact is saved for, copied when the editor opens.
  std::u16string uid;
  std::u16string sign;
  // Set by the window that opened the editor: after a save (fetch the book
  // again), when the editor closes itself (another may open), and when its
  // window is gone whatever closed it.
  std::function<void()> onSaved;
  std::function<void()> onClosing;
  std::function<void()> onGone;
  // "edit": the record id of the contact being changed, taken when the
  // editor opens (the main window's selection may move meanwhile).
  std::u16string contactId;

 private:
  qv::ReplyGuard replyGuard_;
  bool saving_ = false;
  void OnSaveReply(const qv::api::SaveContactReply& reply);
  // Closing by the subscriber or after a save lets the main window open
  // an editor again.
  void CloseEditor();
};
