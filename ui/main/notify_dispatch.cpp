// QVUI::Notify: routes every control event of the main window to the
// operation that handles it. The event type is tested first, then the
// sender's name; the first matching row runs and nothing else does.
#include <utility>

#include "storage/config.h"
#include "storage/text.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/web_browser.h"
#include "web/service_hosts.h"

namespace {

// Dial-pad buttons and the key each one enters.
constexpr std::pair<std::u16string_view, std::u16string_view> kDialPadButtons[] = {
    {u"nuberBtn1", u"1"}, {u"nuberBtn2", u"2"}, {u"nuberBtn3", u"3"},  {u"nuberBtn4", u"4"},
    {u"nuberBtn5", u"5"}, {u"nuberBtn6", u"6"}, {u"nuberBtn7", u"7"},  {u"nuberBtn8", u"8"},
    {u"nuberBtn9", u"9"}, {u"nuberBtn0", u"0"}, {u"asterisk", u"*"},   {u"poundSign", u"#"},
    {u"call_EditTextDel", u"Del"},
};

// A button inside a contact item's box sits two levels below the list item (button, box, item).
// This gives null if either level is missing.
tk::CControlUI* GrandParent(tk::CControlUI* control) {
  tk::CControlUI* parent = control != nullptr ? control->GetParent() : nullptr;
  return parent != nullptr ? parent->GetParent() : nullptr;
}

// Each byte becomes one UTF-16 unit, which keeps an ASCII address as it is.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

// Events with no sender are dropped before anything reads the sender's name.
void QVUI::Notify(tk::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::u16string& type = msg.sType;
  const std::u16string& name = msg.pSender->GetName();

  if (type == tk::kNotifyClick) {
    OnClickNotify(msg);
  } else if (type == tk::kNotifySelectChanged) {
    OnSelectChanged(msg);
  } else if (type == tk::kNotifyItemSelect) {
    if (name == u"sortCombo") {
      // The item chosen names its filter; its shown text may change.
      auto* combo = dynamic_cast<tk::CComboUI*>(msg.pSender);
      tk::CControlUI* item = combo != nullptr ? combo->GetItemAt(combo->GetCurSel()) : nullptr;
      // The filter comes from the item's user data, not from its shown text.
      if (item != nullptr) BuildCallRecordList(item->GetUserData());
    }
  } else if (type == tk::kNotifyItemClick) {
    if (name == u"clistElmentCon") {
      // The index must be stored before ReadSelectedContact, which reads the item at
      // selectedContactIndex. A sender that is not a list item leaves the previous index to be
      // read again.
      if (auto* item = dynamic_cast<tk::IListItemUI*>(msg.pSender)) selectedContactIndex = item->GetIndex();
      ReadSelectedContact();
    } else if (name == u"CListContainerElementUI") {
      // Each record row carries its own index in its user data.
      selectedRecordIndex = qv::ToInt(msg.pSender->GetUserData());
    } else if (name == u"calledList_node") {
      // A group header: its user data names what this click does.
      tk::CControlUI* header = msg.pSender;
      tk::CControlUI* icon = m_PaintManager.FindSubControlByName(header, u"tree_ico");
      int position = -1;
      if (auto* item = dynamic_cast<tk::IListItemUI*>(header)) position = item->GetIndex();
      // A header that is not a list item passes -1. The user data flips between "close" and "open"
      // on every click, with the icon changed to match.
      ToggleRecordGroup(position);
      const std::u16string skins = GetSkinFolder();
      if (header->GetUserData() == u"close") {
        header->SetUserData(u"open");
        if (icon != nullptr) icon->SetAttribute(u"bkimage", skins + u"tree_close.png");
      } else {
        header->SetUserData(u"close");
        if (icon != nullptr) icon->SetAttribute(u"bkimage", skins + u"tree_open.png");
      }
    }
  } else if (type == tk::kNotifyItemActivate) {
    if (name == u"clistElmentCon") {
      if (auto* item = dynamic_cast<tk::IListItemUI*>(msg.pSender)) selectedContactIndex = item->GetIndex();
      ReadSelectedContact();
      // The chat window takes the name and position that ReadSelectedContact has just set, so the
      // order of these three calls matters.
      OpenChat();
    }
  } else if (type == tk::kNotifyTimer) {
    // Timers are told apart by the control they were set on: for example, muteBtn at 500 ms and
    // soundSettingsBtn at the device-check interval. Each name is tested on its own.
    if (name == u"calledTimer_Container") PollCallStatus();
    if (name == u"muteBtn") ShowMuteState();
    if (name == u"soundSettingsBtn") CheckSoundDevices();
    if (name == u"sipStateText") ShowSipState();
  }
}

void QVUI::OnClickNotify(tk::TNotifyUI& msg) {
  const std::u16string& name = msg.pSender->GetName();
  if (name == u"closebtn" || name == u"minbtn" || name == u"maxbtn" || name == u"restorebtn") {
    HandleTitleButton(msg);
    return;
  }
  // The first dial-pad button whose name matches sends its key, and the search stops there.
  for (const auto& [button, key] : kDialPadButtons) {
    if (name == button) {
      DialPadKey(key);
      return;
    }
  }
  if (name == u"mainuneuBtn" || name == u"logoBtn") {
    OpenAccountCentre(u"");
  } else if (name == u"changUserBtn") {
    ChangeUser(u"");
  } else if (name == u"add_addressList_Btn") {
    OpenContactEditor(u"add_from_callling");
  } else if (name == u"add_mailList_info") {
    OpenContactEditor(u"add");
  } else if (name == u"edit_mailList_info") {
    EditSelectedContact();
  } else if (name == u"del_mailList_info") {
    DeleteSelectedContact();
  } else if (name == u"quovabtn_list") {
    // The call button of a contact item: select the item it belongs to.
    if (auto* item = dynamic_cast<tk::IListItemUI*>(GrandParent(msg.pSender))) {
      item->Select(true);
      selectedContactIndex = item->GetIndex();
    }
    ReadSelectedContact();
    RequestCall(CallSource::kContact);
  } else if (name == u"CalledBtn") {
    RequestCall(CallSource::kDialPad);
  } else if (name == u"reCallBtn") {
    RequestCall(CallSource::kRedial);
  } else if (name == u"calledListItemBtn") {
    RedialRecord(msg.pSender);
  } else if (name == u"deleterecord") {
    DeleteSelectedRecord();
  } else if (name == u"rechargeBtn") {
    tk::ShellOpen(Wide(qv::ServiceBase(qv::Service::Site) + "/index/acct"));
  } else if (name == u"hangupBtn") {
    EndCall(currentLine, EndReason::kHungUp);
  } else if (name == u"answer_btn") {
    RequestCall(CallSource::kAnswer);
  } else if (name == u"delBtnForCalledList") {
    tk::CControlUI* row = GrandParent(msg.pSender);
    // Without a row the index falls back to 0.
    selectedRecordIndex = row != nullptr ? qv::ToInt(row->GetUserData()) : 0;
    DeleteSelectedRecord();
  } else if (name == u"removeAllcalledBtn") {
    ClearCallLog();
  } else if (name == u"soundSettingsBtn") {
    OpenSoundSettings();
  }
}

void QVUI::OnSelectChanged(tk::TNotifyUI& msg) {
  const std::u16string& name = msg.pSender->GetName();
  if (name == u"tab_heade1") {
    // Each tab is switched only when it is not already current, so clicking the current tab again
    // fetches and builds nothing. For the contacts tab, EnsureContacts fetches only when the book
    // is neither known nor already being fetched.
    if (tabs != nullptr && tabs->GetCurSel() != 0) tabs->SelectItem(0);
  } else if (name == u"tab_heade2") {
    if (tabs != nullptr && tabs->GetCurSel() != 1) {
      tabs->SelectItem(1);
      EnsureContacts();
    }
  } else if (name == u"tab_heade3") {
    if (tabs != nullptr && tabs->GetCurSel() != 2) {
      // The record list is built only while it is empty, and before the tab shows.
      if (callRecordList != nullptr && callRecordList->GetCount() == 0) BuildCallRecordList(u"");
      tabs->SelectItem(2);
    }
  } else if (name == u"tab_heade4") {
    if (tabs != nullptr && tabs->GetCurSel() != 3) {
      PrepareWebPage();
      tabs->SelectItem(3);
    }
  } else if (name == u"muteBtn") {
    // Selection changes made by ShowMuteState itself are ignored inside MuteButtonChanged through
    // showingMuteState.
    MuteButtonChanged();
  } else if (name == u"whetherShowPhoen") {
    const bool selected = showNumberOption != nullptr && showNumberOption->IsSelected();
    // The setting is stored as "1" when on and as an empty value when off.
    qv::SetConfigValue(u"whetherShowPhoen", selected ? u"1" : u"");
  } else if (tk::CControlUI* parent = msg.pSender->GetParent();
             parent != nullptr && parent->GetName() == u"callingListLayoutForOption") {
    // A call-line option was chosen: the chosen line is shown, and the mute button then reflects
    // that line.
    ShowSelectedLine();
    ShowMuteState();
  }
}

void QVUI::PrepareWebPage() {
  // The layout is sized on every visit, but the browser is created only once. Its name "webs" is
  // set right after a successful Add, and that name is what the check below finds on later visits.
  // A browser that fails to be added is deleted.
  auto* layout = dynamic_cast<tk::CContainerUI*>(m_PaintManager.FindControl(u"tab_heade4_layout"));
  if (layout == nullptr) return;
  layout->SetFixedHeight(390);
  layout->SetFixedWidth(280);
  if (layout->FindSubControl(u"webs") != nullptr) return;
  auto* browser = new tk::CWebBrowserUI();
  if (!layout->Add(browser)) {
    delete browser;
    return;
  }
  browser->SetName(u"webs");
  browser->SetFixedWidth(278);
  browser->SetAutoNavigation(true);
  browser->SetHomePage(Wide(qv::ServiceBase(qv::Service::Contacts) + "/pcphone/preferential.php"));
}
