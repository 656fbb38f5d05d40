// QVUI call placement: every way of starting, answering or announcing a
// call ends in RequestCall. A trial subscriber's call becomes a callback
// request to the service; a regular subscriber's call goes out over SIP on
// the lowest free call line and gets an option button in the call area.
#include <string>
#include <string_view>

#include "sip/sip.h"
#include "storage/hooks.h"
#include "storage/text.h"
#include "ui/main/call_lines.h"
#include "ui/main/qvui.h"
#include "ui/main/worker_task.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/foreground.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/shared/reply_texts.h"
#include "ui/toolkit/shell.h"
#include "web/service_client.h"

namespace {

constexpr std::u16string_view kCaption = u"提示";
constexpr std::u16string_view kTrialOnlyCallback = u"您当前是体验用户，只能使用回拨功能！";
constexpr std::u16string_view kNumberLength = u"电话不能小于6位号码";
constexpr std::u16string_view kNumberCharacters = u"拨打的电话号码有非法字符！请重新输入";
constexpr std::u16string_view kNumberOnLine = u"此号码已在通话中";
constexpr std::u16string_view kUnknownCaller = u"未知号码";
constexpr std::u16string_view kLinesFull = u"六条线路都在通话中，请先挂断一路再拨打";

// With this many call-line options the call button is disabled.
constexpr size_t kOptionsDisablingCall = 5;

// The answer button: the subscriber answers the incoming call of line 6.
void AnswerIncomingCall(QVUI& w) {
  w.currentLine = qv::kIncomingLine;
  auto& line = w.lineInfo[qv::kIncomingLine];
  line[kLineNumber] = w.peerNumber;
  line[kLineName] = w.selectedContactName;
  line[kLineStatus] = kStatusTalking;
  line[kLineType] = kTypeIncoming;
  // Answered as far as this window is concerned: the engine's own word
  // comes with the next poll, and a hang-up before it is still an
  // answered call.
  w.lineStates[qv::kIncomingLine] = qv::CallState::kAnswered;
  if (w.answerButton != nullptr) w.answerButton->SetVisible(false);
  StartWorkerTask(WorkerCommand::kLookUpLocation, qv::kIncomingLine, w.peerNumber);
  // The line answered is the line talked on: its option becomes the
  // selected one, and the engine holds the call that had the sound.
  if (tk::COptionUI* option = LineOption(w, qv::kIncomingLine)) option->Selected(true);
  qv::AcceptIncomingCall();
}

// The poll found a new incoming call on line 6.
void AnnounceIncomingCall(QVUI& w) {
  // A caller without a number (an anonymous or malformed address) is still
  // announced, and recorded, under a name the user can read.
  w.peerNumber = !w.incomingNumber.empty() ? w.incomingNumber : std::u16string(kUnknownCaller);
  w.lineInfo[qv::kIncomingLine][kLineType] = kTypeIncoming;
  w.selectedContactName = w.LookupContactName(w.peerNumber);
  if (w.firstTabOption != nullptr) w.firstTabOption->Selected(true);
  if (w.tabs != nullptr) w.tabs->SelectItem(0);
  if (w.answerButton != nullptr) w.answerButton->SetVisible(true);
  if (!w.windowShown) {
    tk::ShowWindow(w.mainHwnd, tk::SW_SHOW);
    w.windowShown = true;
  }
  tk::SetForegroundWindow(w.mainHwnd);
}

// A trial subscriber asks the service to call peerNumber back.
void RequestCallback(QVUI& w) {
  // The number asked for now: while the box is open the poll goes on and
  // may announce another call.
  const std::u16string called = w.peerNumber;
  tk::MessageBox(w.mainHwnd, kTrialOnlyCallback, kCaption, tk::MB_OK);
  // The window waits for the service's answer without freezing: it keeps
  // painting while its input is held.
  tk::RunTypedInForeground(
      w.mainHwnd, [account = w.RequestAccount(), called] { return qv::api::RequestCallback(account, called); },
      [](qv::api::CallbackCode code) {
        const std::u16string_view message = qv::ReplyText(code);
        if (!message.empty()) qv::ShowMessage(nullptr, message);
      });
}

// The option button of the line currentLine, selected; the fifth one
// disables the call button.
void AddLineOption(QVUI& w) {
  tk::CPaintManagerUI& pm = *w.GetPaintManager();
  auto* option = new tk::COptionUI();
  const std::u16string line = qv::Widen(std::to_string(w.currentLine));
  option->SetAttribute(u"name", line);
  option->SetAttribute(u"group", kLineOptionGroup);
  option->SetAttribute(u"selectedimage", u"calling_op_bk.png");
  option->SetFixedWidth(40);
  option->SetFixedHeight(25);
  option->SetUserData(line);
  option->SetTag(static_cast<std::uintptr_t>(w.currentLine));
  if (w.callInfoLayout != nullptr) w.callInfoLayout->SetVisible(true);
  if (w.lineOptionsLayout == nullptr || !w.lineOptionsLayout->Add(option)) {
    delete option;
    return;
  }
  w.callingOptions = pm.GetOptionGroup(kLineOptionGroup);
  if (w.callingOptions == nullptr || w.callingOptions->empty()) return;
  tk::COptionUI* last = w.callingOptions->back();
  last->SetText(!w.selectedContactName.empty() ? w.selectedContactName
                                                : u"通话" + qv::Widen(std::to_string(w.callingOptions->size())));
  // Selecting it shows its line in the call area (ShowSelectedLine); a
  // final state still shown of the last call gives way.
  w.callAreaBlankAt = 0;
  last->Selected(true);
  if (w.callingOptions->size() == kOptionsDisablingCall && w.callButton != nullptr) w.callButton->SetEnabled(false);
}

// An announced incoming call takes the incoming line, whatever its number:
// the checks of a number to dial are not for a caller. The number being
// typed stays as it is.
void PlaceIncomingCall(QVUI& w) {
  if (w.callTimerContainer != nullptr) w.callTimerContainer->SetVisible(true);
  if (w.hangupButton != nullptr) w.hangupButton->SetEnabled(true);
  auto& line = w.lineInfo[qv::kIncomingLine];
  line[kLineStatus] = kStatusIncomingShown;
  line[kLineNumber] = w.peerNumber;
  line[kLineName] = w.selectedContactName;
  w.currentLine = qv::kIncomingLine;
  if (w.callTypeIcon != nullptr) w.callTypeIcon->SetBkImage(kIncomingIcon);
  AddLineOption(w);
}

// A regular subscriber's call on a line.
void PlaceSipCall(QVUI& w) {
  // A number that fails a check is never dialled: the message ends the attempt.
  const size_t length = w.peerNumber.size();
  if (length < qv::kMinNumberLength || length > qv::kMaxNumberLength) {
    tk::MessageBox(w.mainHwnd, kNumberLength, kCaption, tk::MB_OK);
    return;
  }
  if (!qv::IsAllDigits(w.peerNumber)) {
    qv::ShowMessage(w.mainHwnd, kNumberCharacters);
    return;
  }
  // An account the server does not hold (or a server that is gone) would
  // leave the call waiting half a minute for nothing: say so now.
  const qv::SipRegistrationStatus registration = qv::CurrentSipRegistration();
  if (registration.state == qv::SipRegistration::kFailed) {
    tk::MessageBox(w.mainHwnd, u"未注册到服务器（" + registration.reason + u"），现在不能呼叫，请稍后再试。",
                   kCaption, tk::MB_OK);
    return;
  }
  if (w.numberInput != nullptr) w.numberInput->SetText(u"");
  // Two lines to one number would be two calls the user cannot tell apart.
  for (const auto& line : w.lineInfo) {
    if (line[kLineNumber] == w.peerNumber) {
      tk::MessageBox(w.mainHwnd, kNumberOnLine, kCaption, tk::MB_OK);
      return;
    }
  }
  // The lowest free outgoing line. A line whose hung-up call the engine has
  // not yet ended is not free; the incoming line is kept for incoming calls,
  // so a caller always finds it.
  int free = -1;
  for (int line = 0; line < qv::kIncomingLine; ++line) {
    if (w.lineInfo[line][kLineNumber].empty() && !qv::LineHasCall(line)) {
      free = line;
      break;
    }
  }
  if (free < 0) {
    tk::MessageBox(w.mainHwnd, kLinesFull, kCaption, tk::MB_OK);
    return;
  }
  // The call is followed on the dial-pad page, whatever page it came from.
  if (w.callTimerContainer != nullptr) w.callTimerContainer->SetVisible(true);
  if (w.firstTabOption != nullptr) w.firstTabOption->Selected(true);
  if (w.tabs != nullptr) w.tabs->SelectItem(0);
  if (w.hangupButton != nullptr) w.hangupButton->SetEnabled(true);

  w.currentLine = free;
  w.lineInfo[free][kLineType] = kTypeOutgoing;
  w.lineInfo[free][kLineStatus] = kStatusCalling;
  if (w.callTypeIcon != nullptr) w.callTypeIcon->SetBkImage(kOutgoingIcon);
  // The prefix goes to the SIP server only; the line, the option and the
  // call log keep the number as dialled.
  const bool prefixed = w.showNumberOption != nullptr && w.showNumberOption->IsSelected();
  const std::u16string destination = prefixed ? std::u16string(kShowNumberPrefix) + w.peerNumber : w.peerNumber;
  StartWorkerTask(WorkerCommand::kLookUpLocation, free, w.peerNumber);
  // An invite that the engine refuses fails at the next poll.
  qv::CallId call = 0;
  qv::InviteOnLine(free, destination, &call);
  w.lineCallIds[free] = call;
  w.lineStates[free] = qv::CallState::kNone;
  w.lineInfo[free][kLineNumber] = w.peerNumber;
  w.lineInfo[free][kLineName] = w.selectedContactName;
  AddLineOption(w);
}

}  // namespace

void QVUI::RequestCall(CallSource source) {
  // Each source keeps its own number: the entry box, the chosen contact or
  // record, or the last number for a redial.
  switch (source) {
    case CallSource::kDialPad:
      peerNumber = numberInput != nullptr ? numberInput->GetText() : std::u16string();
      selectedContactName = LookupContactName(peerNumber);
      break;
    case CallSource::kContact:
      peerNumber = selectedContactPhone;
      break;
    case CallSource::kRecord:
      peerNumber = selectedRecordPhone;
      selectedContactName = selectedRecordName;
      break;
    case CallSource::kAnswer:
      AnswerIncomingCall(*this);
      return;
    case CallSource::kRedial:
      if (peerNumber.empty()) return;
      break;
    case CallSource::kIncoming:
      // Announced and put on the incoming line, for every kind of
      // subscriber: a caller's number is never called back.
      AnnounceIncomingCall(*this);
      PlaceIncomingCall(*this);
      return;
  }

  // A trial subscriber can only ask to be called back (a subscriber
  // whose kind is not known yet calls over SIP).
  if (subscriberKind == SubscriberKind::kTrial) {
    RequestCallback(*this);
    return;
  }
  PlaceSipCall(*this);
}

std::u16string QVUI::LookupContactName(std::u16string_view number) {
  if (contactsList == nullptr) return {};
  // A book not yet come is asked for; this lookup goes on with the list
  // as it is.
  EnsureContacts();
  for (int i = 0; i < contactsList->GetCount(); ++i) {
    tk::CControlUI* item = contactsList->GetItemAt(i);
    tk::CControlUI* phoneText = m_PaintManager.FindSubControlByName(item, u"phoneText_Number");
    if (phoneText == nullptr || phoneText->GetText() != number) continue;
    tk::CControlUI* name = m_PaintManager.FindSubControlByName(item, u"user_text");
    return name != nullptr ? name->GetText() : std::u16string();
  }
  return {};
}
