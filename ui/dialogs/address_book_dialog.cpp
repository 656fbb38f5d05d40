/*
 * Runs the contact editor window. InitWindow finds the boxes and labels the form by mode, and
 * Notify sends the save button and Return in either box to SaveContact. SaveContact checks the
 * input and hands the request to CallService; OnSaveReply then re-enables the form and either
 * reports a failure or finishes with onSaved and CloseEditor. The saving_ flag and the disabled
 * button keep at most one save in flight from this editor, and OnFinalMessage drops pending
 * replies, calls onGone and deletes the object.
 */
#include "ui/dialogs/address_book_dialog.h"

#include "storage/text.h"
#include "ui/shared/reply_texts.h"
#include "ui/toolkit/shell.h"

addressBookDialog::addressBookDialog(std::u16string_view mode) : mode(mode) {}
addressBookDialog::~addressBookDialog() = default;

std::u16string addressBookDialog::GetWindowClassName() const { return u"addressBookDialog"; }
std::u16string addressBookDialog::GetSkinFolder() { return u"Skins/"; }
std::u16string addressBookDialog::GetSkinFile() { return u"addressBookDialog.xml"; }
const char16_t* addressBookDialog::GetItemText(tk::CControlUI*, int, int) { return nullptr; }

void addressBookDialog::OnFinalMessage(tk::HWND) {
  // The guard is dropped before the object deletes itself, so a reply arriving afterwards does not
  // reach OnSaveReply on a freed object.
  replyGuard_.Drop();
  if (onGone) onGone();
  delete this;
}

void addressBookDialog::InitWindow() {
  if (tk::CControlUI* title = m_PaintManager.FindControl(u"mainTitle")) title->SetText(u"通讯录管理");
  nameEdit = m_PaintManager.FindControl(u"ContactesName");
  phoneEdit = m_PaintManager.FindControl(u"ContactesPhone");
  saveButton = m_PaintManager.FindControl(u"saveContacetBtn");
  cancelButton = m_PaintManager.FindControl(u"cancelBtn");
  infoLabel = m_PaintManager.FindControl(u"currentInfo");
  if (infoLabel != nullptr) {
    // A mode other than "add" or "edit" leaves the label as the skin has it; SaveContact refuses
    // such a mode.
    if (mode == u"add") infoLabel->SetText(u"添加通讯：");
    if (mode == u"edit") infoLabel->SetText(u"修改通讯：");
  }
}

void addressBookDialog::Notify(tk::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::u16string& name = msg.pSender->GetName();
  if (msg.sType == tk::kNotifyClick) {
    if (name == u"closebtn" || name == u"cancelBtn") {
      CloseEditor();
    } else if (HandleSizeButton(name)) {
    } else if (name == u"saveContacetBtn") {
      SaveContact();
    }
  } else if (msg.sType == tk::kNotifyReturn && (name == u"ContactesName" || name == u"ContactesPhone")) {
    // Return in either box saves, as the save button would.
    SaveContact();
  }
}

void addressBookDialog::CloseEditor() {
  // onClosing runs only on this path; a window closed any other way reaches only onGone.
  if (onClosing) onClosing();
  Close(1);
}

void addressBookDialog::SaveContact() {
  if (saving_) return;  // Return in a box while the save button waits
  const std::u16string name = nameEdit != nullptr ? nameEdit->GetText() : std::u16string();
  const std::u16string phone = phoneEdit != nullptr ? phoneEdit->GetText() : std::u16string();
  const tk::HWND self = GetHWND();
  auto say = [self](std::u16string_view text) { tk::MessageBox(self, text, u"提示", tk::MB_OK); };
  // The digit check comes before the emptiness checks, so a number with letters is reported as
  // such even when the name is empty.
  if (!qv::IsAllDigits(phone)) return say(u"电话号码有非法字符！");
  if (name.empty()) return say(u"请输入联系人姓名！");
  if (phone.empty()) return say(u"请输入联系人电话号码");
  if (uid.empty() || (mode != u"add" && mode != u"edit")) return say(u"通讯录数据发生错误");
  saving_ = true;
  if (saveButton != nullptr) saveButton->SetEnabled(false);
  qv::api::Account account;
  account.uid = uid;
  account.sign = sign;
  qv::CallService(
      replyGuard_.Token(),
      [account, entry = qv::api::ContactEntry{name, phone, mode == u"edit" ? contactId : std::u16string()}] {
        return qv::api::SaveContact(account, entry);
      },
      [this](const qv::api::SaveContactReply& reply) { OnSaveReply(reply); });
}

void addressBookDialog::OnSaveReply(const qv::api::SaveContactReply& reply) {
  saving_ = false;
  if (saveButton != nullptr) saveButton->SetEnabled(true);
  const tk::HWND self = GetHWND();
  switch (reply.code) {
    case qv::api::SaveContactCode::kSaved: break;
    // Every code other than kSaved returns here with the form as typed, so the subscriber can
    // retry.
    case qv::api::SaveContactCode::kRefused: tk::MessageBox(self, reply.refusal, u"提示", tk::MB_OK); return;
    case qv::api::SaveContactCode::kNetworkFailed:
      tk::MessageBox(self, qv::ReplyText(reply.code), u"提示", tk::MB_OK);
      return;
    // An empty answer says nothing the subscriber could act on; the form
    // stays as typed for another try.
    case qv::api::SaveContactCode::kEmptyReply: return;
  }
  tk::MessageBox(self, qv::ReplyText(reply.code), u"提示", tk::MB_OK);
  if (nameEdit != nullptr) nameEdit->SetText(u"");
  if (phoneEdit != nullptr) phoneEdit->SetText(u"");
  if (onSaved) onSaved();
  CloseEditor();
}
