// The contacts page: the address book kept on the contacts web server,
// fetched on a worker after login and after every change, shown newest
// record on top, with selection, deletion and the editor and chat window.
#include "storage/hooks.h"
#include "storage/text.h"
#include "ui/dialogs/address_book_dialog.h"
#include "ui/dialogs/qv_dialog.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/main/worker_task.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/shared/reply_texts.h"
#include "web/service_hosts.h"
#include "web/url.h"

namespace {

constexpr std::u16string_view kCaption = u"提示";
constexpr std::u16string_view kItemSkin = u"ailist.xml";

struct ContactFields {
  std::u16string_view name, phone, third, id;
};

// Splits at the first colon: the part before it and the rest. Without a
// colon the part before is empty and the rest is the whole text.
std::pair<std::u16string_view, std::u16string_view> SplitAtColon(std::u16string_view text) {
  const size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos) return {{}, text};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// The records of a contacts reply in reply order; empty pieces are passed
// over. Nothing is trimmed; the id keeps any further colons.
std::vector<ContactFields> ParseContacts(std::u16string_view reply) {
  std::vector<ContactFields> records;
  while (!reply.empty()) {
    const size_t comma = reply.find(u',');
    const std::u16string_view piece = reply.substr(0, comma);
    reply = comma == std::u16string_view::npos ? std::u16string_view{} : reply.substr(comma + 1);
    if (piece.empty()) continue;
    ContactFields f;
    auto [name, rest] = SplitAtColon(piece);
    auto [phone, rest2] = SplitAtColon(rest);
    auto [third, id] = SplitAtColon(rest2);
    f.name = name;
    f.phone = phone;
    f.third = third;
    f.id = id;
    records.push_back(f);
  }
  return records;
}

tk::CTextUI* MakeText(std::u16string_view name, std::u16string_view pos, std::u16string_view text) {
  auto* control = new tk::CTextUI();
  control->SetAttribute(u"name", name);
  control->SetAttribute(u"textcolor", u"#339999");
  control->SetAttribute(u"float", u"true");
  control->SetAttribute(u"pos", pos);
  control->SetText(text);
  return control;
}

// Every record has at least one colon (between name and number): a reply
// without one holds no contact. The server answers a refusal ("-4", "-6",
// "-10") that way, and a refusal must not empty the book (the service
// client reads its replies the same way).
bool ContactsReplyIsFailure(std::u16string_view reply) {
  return !reply.empty() && reply.find(u':') == std::u16string_view::npos;
}

}  // namespace

void QVUI::UpdateContactList(std::u16string_view reply) {
  if (reply.empty()) {
    contactsFetching = true;
    StartWorkerTask(WorkerCommand::kUpdateContacts);
    return;
  }
  ShowContacts({ContactsReplyIsFailure(reply) ? qv::api::ContactsCode::kRefused : qv::api::ContactsCode::kListed,
                std::u16string(reply)});
}

void QVUI::EnsureContacts() {
  if (!contactsKnown && !contactsFetching) UpdateContactList(u"");
}

void QVUI::ShowContacts(const qv::api::ContactsReply& reply) {
  contactsFetching = false;
  if (reply.code != qv::api::ContactsCode::kListed) {
    TellWithoutWaiting(qv::ReplyText(reply.code));
    return;
  }
  // An empty book is a book: it is known, and shown empty.
  contactsKnown = true;
  const std::u16string_view records = reply.records;
  if (tk::CControlUI* layout = m_PaintManager.FindControl(u"LayoutMaillist")) {
    layout->SetFixedWidth(280);
    layout->SetMaxHeight(390);
  } else {
    qv::ShowMessage(nullptr, u"获取通讯录布局失败");
  }
  if (contactsList == nullptr) return;
  contactsList->RemoveAll();
  if (contactsLayout == nullptr) {
    qv::ShowMessage(nullptr, u"获取通讯录布局失败");
    return;
  }

  // Each record goes on top of the ones before it, so the last record is
  // the top item. Appending the records from the last one gives the same
  // list without moving every item down once per record.
  const std::vector<ContactFields> contacts = ParseContacts(records);
  contactSkin_ = std::make_unique<tk::CDialogBuilder>();
  for (auto r = contacts.rbegin(); r != contacts.rend(); ++r) {
    if (tk::CControlUI* item = MakeContactItem(r->name, r->phone, r->id)) {
      if (!contactsList->Add(item)) delete item;
    }
  }
  contactSkin_.reset();
}

void QVUI::AddContactItem(std::u16string_view name, std::u16string_view phone, std::u16string_view,
                          std::u16string_view id) {
  if (contactsLayout == nullptr) {
    qv::ShowMessage(nullptr, u"获取通讯录布局失败");
    return;
  }
  if (contactsList == nullptr) return;
  tk::CControlUI* item = MakeContactItem(name, phone, id);
  if (item != nullptr && !contactsList->AddAt(item, 0)) delete item;
}

tk::CControlUI* QVUI::MakeContactItem(std::u16string_view name, std::u16string_view phone, std::u16string_view id) {
  if (phone.empty()) return nullptr;
  auto* item = new tk::CListContainerElementUI();
  item->SetAttribute(u"name", u"clistElmentCon");
  item->SetAttribute(u"pos", u"0,0,245,30");
  item->SetFixedHeight(30);

  tk::CContainerUI* box = nullptr;
  if (!contactSkin_) contactSkin_ = std::make_unique<tk::CDialogBuilder>();
  tk::CControlUI* built = contactSkin_->IsLoaded() ? contactSkin_->Create(&m_PaintManager)
                                                   : contactSkin_->Create(kItemSkin, &m_PaintManager);
  box = built != nullptr ? built->AsContainer() : nullptr;
  if (box == nullptr) {
    // Without its skin the item still shows the contact, without a call
    // button.
    delete built;
    box = new tk::CContainerUI();
  }
  box->SetName(u"MLacch_Container");

  auto* idText = new tk::CTextUI();
  idText->SetName(u"cornetID");
  idText->SetVisible(false);
  idText->SetText(id);
  auto* chatFlag = new tk::CLabelUI();
  chatFlag->SetName(u"isOpen_chat");
  chatFlag->SetVisible(false);
  chatFlag->SetText(u"0");
  for (tk::CControlUI* control : {static_cast<tk::CControlUI*>(MakeText(u"user_text", u"10,6,70,25", name)),
                                  static_cast<tk::CControlUI*>(MakeText(u"phoneText_Number", u"70,10,170,25", phone)),
                                  static_cast<tk::CControlUI*>(idText), static_cast<tk::CControlUI*>(chatFlag)}) {
    if (!box->AddAt(control, 0)) delete control;
  }
  if (!item->AddAt(box, 0)) delete box;
  return item;
}

void QVUI::ReadSelectedContact() {
  tk::CListUI* list = contactsList;
  if (list == nullptr) return;
  const int count = list->GetCount();
  tk::CControlUI* item = list->GetItemAt(selectedContactIndex);
  tk::CControlUI* phoneText = item != nullptr ? m_PaintManager.FindSubControlByName(item, u"phoneText_Number") : nullptr;
  if (phoneText == nullptr) {
    qv::ShowMessage(nullptr, u"读数据错误");
    return;
  }
  selectedContactPosition = qv::IntText(count - selectedContactIndex);
  selectedContactPhone = phoneText->GetText();
  tk::CControlUI* nameText = m_PaintManager.FindSubControlByName(item, u"user_text");
  selectedContactName = nameText != nullptr ? nameText->GetText() : std::u16string();
  tk::CControlUI* idText = m_PaintManager.FindSubControlByName(item, u"cornetID");
  selectedContactId = idText != nullptr ? idText->GetText() : std::u16string();
}

void QVUI::DeleteSelectedContact() {
  if (contactsList == nullptr) return;
  if (selectedContactIndex < 0 || selectedContactId.empty()) {
    qv::ShowMessage(nullptr, u"请选择要删除的记录");
    return;
  }
  if (tk::MessageBox(nullptr, u"确认删除吗？", u"Velto提示", tk::MB_YESNO) != tk::IDYES) return;
  const std::u16string id = selectedContactId;
  // The page stays usable while the server answers; only a second delete
  // waits for the first one's reply.
  tk::CControlUI* button = m_PaintManager.FindControl(u"del_mailList_info");
  if (button != nullptr) button->SetEnabled(false);
  qv::CallService(
      RepliesToken(), [account = RequestAccount(), id] { return qv::api::DeleteContact(account, id); },
      [this, id](qv::api::DeleteContactCode code) { OnContactDeleted(id, code); });
}

void QVUI::OnContactDeleted(const std::u16string& id, qv::api::DeleteContactCode code) {
  if (tk::CControlUI* button = m_PaintManager.FindControl(u"del_mailList_info")) button->SetEnabled(true);
  tk::MessageBox(mainHwnd, qv::ReplyText(code), kCaption, tk::MB_OK);
  if (code == qv::api::DeleteContactCode::kUnknown) {
    UpdateContactList(u"");
    return;
  }
  if (code != qv::api::DeleteContactCode::kDeleted || contactsList == nullptr) return;
  // The contact that was deleted leaves the list, wherever a refetch
  // since the selection has put it.
  for (int i = 0; i < contactsList->GetCount(); ++i) {
    tk::CControlUI* item = contactsList->GetItemAt(i);
    tk::CControlUI* idText = m_PaintManager.FindSubControlByName(item, u"cornetID");
    if (idText != nullptr && idText->GetText() == id) {
      contactsList->RemoveAt(i);
      break;
    }
  }
  // Nothing is selected any more: editing would open an empty editor.
  selectedContactId.clear();
  selectedContactPhone.clear();
  selectedContactName.clear();
  selectedContactIndex = -1;
}

void QVUI::OpenContactEditor(std::u16string_view mode) {
  if (contactEditorOpen) return;
  contactEditorOpen = true;
  auto* editor = new addressBookDialog(mode == u"add_from_callling" ? u"add" : mode);
  if (editor->Create(mainHwnd, u"通讯录管理", tk::WS_VISIBLE | tk::WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 550) ==
      nullptr) {
    contactEditorOpen = false;
    tk::KeepUntilExit(editor);
    return;
  }
  editor->CenterWindow();
  editor->uid = uid;
  editor->sign = sign;
  editor->onSaved = [this] { UpdateContactList(u""); };
  editor->onClosing = [this] { contactEditorOpen = false; };
  editor->onGone = [this, editor] {
    if (contactEditor == editor) contactEditor = nullptr;
  };
  contactEditor = editor;
  if (mode == u"edit") {
    if (editor->nameEdit != nullptr) editor->nameEdit->SetText(selectedContactName);
    if (editor->phoneEdit != nullptr) editor->phoneEdit->SetText(selectedContactPhone);
    editor->contactId = selectedContactId;
  } else if (mode == u"add_from_callling") {
    if (editor->phoneEdit != nullptr && numberInput != nullptr) editor->phoneEdit->SetText(numberInput->GetText());
  }
  editor->ShowWindow(tk::SW_SHOW);
  tk::SetForegroundWindow(editor->GetHWND());
  if (editor->nameEdit != nullptr) editor->nameEdit->SetFocus();
}

void QVUI::EditSelectedContact() {
  if (selectedContactIndex >= 0) {
    OpenContactEditor(u"edit");
  } else {
    tk::MessageBox(mainHwnd, u"请选择一条通讯录", kCaption, tk::MB_OK);
  }
}

void QVUI::OpenChat() {
  auto* chat = new QVDialog();
  chat->title = u"与" + selectedContactName + u"聊天";
  chat->peerKey = selectedContactPosition;
  chat->ownPhone = phone;
  // Owned by the main window: a change of user closes it with the rest.
  if (chat->Create(mainHwnd, chat->title, tk::WS_VISIBLE | tk::WS_OVERLAPPEDWINDOW, 0, 0, 600, 450,
                   tk::CW_USEDEFAULT) == nullptr) {
    tk::KeepUntilExit(chat);
    return;
  }
  chat->CenterWindow();
}
