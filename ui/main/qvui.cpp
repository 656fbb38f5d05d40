// QVUI: construction, identity and InitWindow.
#include "ui/main/qvui.h"

#include <algorithm>

#include "sip/sip.h"
#include "storage/call_log.h"
#include "ui/dialogs/address_book_dialog.h"
#include "storage/config.h"
#include "storage/reply_field.h"
#include "storage/text.h"
#include "ui/main/call_lines.h"
#include "ui/main/worker_task.h"
#include "ui/toolkit/dialog_builder.h"
#include "ui/toolkit/paint_manager.h"
#include "web/service_hosts.h"

std::atomic<QVUI*> theMainWindow{nullptr};

QVUI::QVUI() = default;
QVUI::~QVUI() = default;

std::u16string QVUI::GetWindowClassName() const { return std::u16string(kClassName); }
std::u16string QVUI::GetSkinFolder() { return u"Skins/"; }
std::u16string QVUI::GetSkinFile() { return u"quova.xml"; }

// The object outlives its window (change of user closes the window only).
// The account centre, the contact editor and the chat windows are owned by
// this window, so the toolkit has closed them before this point: at a
// change of user none may stay open to act for the next subscriber. The
// next login may open an editor again.
void QVUI::OnFinalMessage(tk::HWND) {
  replyGuard_.Drop();
  contactEditor = nullptr;
  contactEditorOpen = false;
}

const char16_t* QVUI::GetItemText(tk::CControlUI*, int, int) { return nullptr; }

namespace {

template <typename T>
T* FindAs(tk::CPaintManagerUI& pm, std::u16string_view name) {
  return dynamic_cast<T*>(pm.FindControl(name));
}

void SetTextOf(tk::CPaintManagerUI& pm, std::u16string_view name, std::u16string_view text) {
  if (tk::CControlUI* c = pm.FindControl(name)) c->SetText(text);
}

}  // namespace

void QVUI::InitWindow() {
  tk::CPaintManagerUI& pm = m_PaintManager;
  // Message boxes raised from worker replies need an owner to stay above.
  mainHwnd = GetHWND();

  // Record numbers continue where the previous run stopped.
  const std::u16string config = qv::ReadConfig();
  calledListIndex = qv::ToInt(qv::ReplyField(config, u"CalledListIndex", u',', u'='));

  // Each subscriber keeps a call log of their own.
  callLogPath = qv::DataFolder() + u"/calledLog" + phone + u".called";
  // Numbers continue after the highest one in the log: with a lost
  // settings file they would start again at 1, and one deletion would
  // remove every record that shares a number.
  calledListIndex = std::max(calledListIndex, qv::HighestCallRecordIndex(callLogPath));

  SetTextOf(pm, qv::kTitleLabel, qv::MainWindowTitle());

  // The contacts list is made here rather than in the skin because its
  // attributes are fixed by the code that fills it.
  contactsLayout = FindAs<tk::CContainerUI>(pm, u"LayoutMaillist");
  if (contactsLayout != nullptr) {
    auto* list = new tk::CListUI();
    list->SetAttribute(u"name", u"Maillist");
    list->SetAttribute(u"inset", u"0,0,0,0");
    list->SetAttribute(u"itemshowhtml", u"true");
    list->SetAttribute(u"vscrollbar", u"true");
    list->SetAttribute(u"pos", u"0,0,278,360");
    list->SetHeaderVisible(false);
    if (contactsLayout->Add(list)) {
      contactsList = list;
    } else {
      delete list;
    }
  }

  callStatusLabel = pm.FindControl(u"callstatus");
  calledUserNameLabel = pm.FindControl(u"calledUserName");
  numberInput = pm.FindControl(u"input_phoneText");
  firstTabOption = FindAs<tk::COptionUI>(pm, u"tab_heade1");
  tabs = FindAs<tk::CTabLayoutUI>(pm, u"tabs");
  callButton = pm.FindControl(u"CalledBtn");
  hangupButton = pm.FindControl(u"hangupBtn");
  callTimerContainer = pm.FindControl(u"calledTimer_Container");
  if (callTimerContainer != nullptr) callTimerContainer->SetVisible(false);
  callTimerHours = pm.FindControl(u"calledTimer_h");
  callTimerMinutes = pm.FindControl(u"calledTimer_m");
  callTimerSeconds = pm.FindControl(u"calledTimer_s");
  callTypeIcon = pm.FindControl(u"showCallType");
  auto* recordLayout = FindAs<tk::CContainerUI>(pm, u"calledRecordLayout");
  userNameLabel = pm.FindControl(u"userNameLayout");
  sipStateLabel = pm.FindControl(u"sipStateText");

  if (recordLayout != nullptr) BuildRecordPage(recordLayout);

  // Nothing to hang up until a call starts.
  if (hangupButton != nullptr) hangupButton->SetEnabled(false);

  // The call details and the answer button appear only with a call.
  lineOptionsLayout = FindAs<tk::CContainerUI>(pm, u"callingListLayoutForOption");
  callInfoLayout = pm.FindControl(u"showCallInfoLayout");
  if (callInfoLayout != nullptr) callInfoLayout->SetVisible(false);
  answerButton = pm.FindControl(u"answer_btn");
  if (answerButton != nullptr) answerButton->SetVisible(false);
  locationLabel = pm.FindControl(u"show_address");
  showNumberOption = FindAs<tk::COptionUI>(pm, u"whetherShowPhoen");

  showNumberSetting = qv::ReplyField(config, u"whetherShowPhoen", u',', u'=');
  if (!showNumberSetting.empty() && showNumberOption != nullptr) showNumberOption->Selected(true);

  // The tray icon lets a hidden window be brought back.
  trayIcon = tk::NOTIFYICONDATAW{};
  trayIcon.hWnd = mainHwnd;
  trayIcon.uID = kTrayIconId;
  trayIcon.uFlags = tk::NIF_MESSAGE | tk::NIF_ICON | tk::NIF_TIP;
  trayIcon.uCallbackMessage = kTrayMessage;
  trayIcon.hIcon = tk::CPaintManagerUI::GetInstancePath() + u"Skins/app_64.png";
  trayIcon.szTip = std::u16string(kClassName);
  tk::Shell_NotifyIcon(tk::NIM_ADD, &trayIcon);

  // Call status is polled once a second (the talk time counts those ticks)
  // and at once for each engine event; events from before this window are
  // not its calls.
  if (callTimerContainer != nullptr) pm.SetTimer(callTimerContainer, kPollTimerId, 1000);
  qv::TakeCallEvents();
  qv::SetCallEventNotice(PostCallPoll);
  // Whether calls can go out at all: registered, registering, or why not.
  ShowSipState();
  if (sipStateLabel != nullptr) pm.SetTimer(sipStateLabel, kSipStateTimerId, 1000);

  // Mute button, sound settings and the remembered sound devices.
  InitInCallControls();

  // Subscriber kind, balance and contacts come from the service, so they
  // are asked for at once rather than on first use.
  StartWorkerTask(WorkerCommand::kShowSubscriberKind);
  UpdateBalance(u"");
  UpdateContactList(u"");
}

void QVUI::BuildRecordPage(tk::CContainerUI* recordLayout) {
  tk::CPaintManagerUI& pm = m_PaintManager;
  tk::CDialogBuilder builder;
  if (tk::CControlUI* sortBar = builder.Create(u"calledsortLayout.xml", &pm)) {
    sortBar->SetAttribute(u"name", u"showCallSortLayout");
    sortBar->SetAttribute(u"pos", u"0,0,278,30");
    sortBar->SetAttribute(u"bkcolor", u"#ffa0c0ff");
    sortBar->SetFloat(true);
    if (!recordLayout->AddAt(sortBar, 0)) delete sortBar;
  }
  sortCombo = pm.FindControl(u"sortCombo");

  auto* list = new tk::CListUI();
  list->SetAttribute(u"name", u"calledListUI");
  list->SetAttribute(u"pos", u"0,30,278,360");
  list->SetAttribute(u"itemshowhtml", u"true");
  list->SetAttribute(u"vscrollbar", u"true");
  list->SetFloat(true);
  if (recordLayout->AddAt(list, 0)) {
    list->SetHeaderVisible(false);
    callRecordList = list;
  } else {
    delete list;
  }
}

void QVUI::ShowSipState() {
  if (sipStateLabel == nullptr) return;
  const std::u16string text = qv::SipRegistrationText(qv::CurrentSipRegistration());
  if (sipStateLabel->GetText() != text) {
    sipStateLabel->SetText(text);
    sipStateLabel->SetToolTip(text);
  }
}
