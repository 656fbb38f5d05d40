#include "ui/dialogs/address_book_dialog.h"

#include "storage/hooks.h"
#include "storage/text.h"
#include "web/http_get.h"
#include "web/service_hosts.h"
#include "web/url.h"

namespace {

constexpr std::u16string_view kSaved = u"操作成功";

// The short number: the last four characters, or the whole number.
std::u16string_view ShortNumber(std::u16string_view phone) {
  return phone.size() > 4 ? phone.substr(phone.size() - 4) : phone;
}

}  // namespace

addressBookDialog::addressBookDialog(std::u16string_view mode) : mode(mode) {}
addressBookDialog::~addressBookDialog() = default;

std::u16string addressBookDialog::GetWindowClassName() const { return u"addressBookDialog"; }
std::u16string addressBookDialog::GetSkinFolder() { return u"Skins/"; }
std::u16string addressBookDialog::GetSkinFile() { return u"addressBookDialog.xml"; }
const char16_t* addressBookDialog::GetItemText(tk::CControlUI*, int, int) { return nullptr; }

void addressBookDialog::OnFinalMessage(tk::HWND) {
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
  if (onClosing) onClosing();
  Close(1);
}

void addressBookDialog::SaveContact() {
  const std::u16string name = nameEdit != nullptr ? nameEdit->GetText() : std::u16string();
  const std::u16string phone = phoneEdit != nullptr ? phoneEdit->GetText() : std::u16string();
  if (!qv::IsAllDigits(phone)) {
    qv::ShowMessage(nullptr, u"电话号码有非法字符！");
    return;
  }
  const std::u16string_view cornet = ShortNumber(phone);
  if (name.empty()) {
    qv::ShowMessage(nullptr, u"请输入联系人姓名！");
    return;
  }
  if (phone.empty()) {
    qv::ShowMessage(nullptr, u"请输入联系人电话号码");
    return;
  }
  if (uid.empty() || (mode != u"add" && mode != u"edit")) {
    qv::ShowMessage(nullptr, u"通讯录数据发生错误");
    return;
  }
  const std::string base = qv::ServiceBase(qv::Service::Contacts);
  const std::string url =
      mode == u"add"
          ? qv::BuildUrl(base, "/pcphone/addContacte.php",
                         {{"uid", uid},
                          {"sign", sign},
                          {"phone", phone},
                          {"cornet", cornet},
                          {"action", u"add"},
                          {"username", name}})
          : qv::BuildUrl(base, "/pcphone/addContacte.php",
                         {{"uid", uid},
                          {"sign", sign},
                          {"phone", phone},
                          {"cornet", cornet},
                          {"action", u"edit"},
                          {"id", contactId},
                          {"username", name}});
  const std::u16string reply = qv::HttpGet(url, "");
  if (reply != kSaved) {
    // A failed fetch has said "网络连接失败" already; an empty box after it
    // would tell nothing.
    if (!reply.empty()) qv::ShowMessage(nullptr, reply);
    return;
  }
  qv::ShowMessage(nullptr, kSaved);
  if (nameEdit != nullptr) nameEdit->SetText(u"");
  if (phoneEdit != nullptr) phoneEdit->SetText(u"");
  if (onSaved) onSaved();
  CloseEditor();
}
