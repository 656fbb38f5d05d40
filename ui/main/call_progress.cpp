// QVUI call progress: the call events of the SIP adapter handled in the
// order they came, the talk time and its display, the call-line options
// that choose the line shown (and talked on), and the end of a call with
// its record. The poll runs on the one-second timer and, for each engine
// event, at once.
#include <array>
#include <atomic>
#include <string>
#include <string_view>

#include "sip/sip.h"
#include "storage/call_log.h"
#include "storage/config.h"
#include "storage/text.h"
#include "ui/main/call_lines.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/paint_manager.h"

namespace {

// How long the call area shows the final state of the last call.
constexpr std::uint64_t kFinalStateMs = 3000;

bool ValidLine(int line) { return line >= 0 && line < qv::kCallLines; }

// One more second of talk time; seconds carry into minutes, minutes into
// hours.
void AddSecond(std::array<int, 3>& time) {
  if (++time[kSeconds] < 60) return;
  time[kSeconds] = 0;
  if (++time[kMinutes] < 60) return;
  time[kMinutes] = 0;
  ++time[kHours];
}

void SetText(tk::CControlUI* control, std::u16string_view text) {
  if (control != nullptr) control->SetText(text);
}

void HandleCallEvent(QVUI& w, const qv::CallEvent& event) {
  if (!ValidLine(event.line)) return;
  if (event.state == qv::CallState::kIncoming) {
    if (event.line != qv::kIncomingLine) return;
    w.lineCallIds[event.line] = event.call;
    w.lineStates[event.line] = event.state;
    w.lineInfo[event.line][kLineStatus] = kStatusIncoming;
    w.incomingNumber = event.callerNumber;
    w.incomingName = event.callerName;
    w.RequestCall(CallSource::kIncoming);
    return;
  }
  // An event of a call the window no longer shows (it hung it up) or never
  // showed.
  if (event.call == 0 || event.call != w.lineCallIds[event.line]) return;
  const PollStep step = PollStepFor(event.state);
  w.lineStates[event.line] = event.state;
  if (!step.status.empty()) w.lineInfo[event.line][kLineStatus] = step.status;
  if (step.ends) w.EndCall(event.line, step.reason);
}

// Set while a poll is posted and has not run yet: a burst of engine events
// needs one poll.
std::atomic<bool> pollPosted{false};

}  // namespace

// The engine's notice: runs on the thread that queued an event.
void PostCallPoll() {
  if (pollPosted.exchange(true)) return;
  tk::PostToUiThread([] {
    pollPosted = false;
    QVUI* w = theMainWindow.load();
    if (w != nullptr) w->PostCall([w] { w->PollCallStatus(false); });
  });
}

void QVUI::PollCallStatus(bool tick) {
  // A message box opened while an event is handled runs a loop of its own
  // in which this poll goes on: the events after it wait for the outer
  // poll, so they are still handled in order.
  if (!handlingCallEvents) {
    handlingCallEvents = true;
    for (auto events = qv::TakeCallEvents(); !events.empty(); events = qv::TakeCallEvents()) {
      for (const qv::CallEvent& event : events) HandleCallEvent(*this, event);
    }
    handlingCallEvents = false;
  }
  if (tick) {
    for (int line = 0; line < qv::kCallLines; ++line) {
      if (lineStates[line] != qv::CallState::kAnswered) continue;
      AddSecond(lineTime[line]);
      currentLine = SelectedLine();
      if (!ValidLine(currentLine)) continue;
      const auto& shown = lineTime[currentLine];
      SetText(callTimerMinutes, TimerText(shown[kMinutes]));
      SetText(callTimerHours, TimerText(shown[kHours]));
      SetText(callTimerSeconds, TimerText(shown[kSeconds]));
    }
    if (callAreaBlankAt != 0 && tk::CPaintManagerUI::Now() >= callAreaBlankAt) BlankCallArea();
  }
  if (ValidLine(currentLine)) {
    const auto& info = lineInfo[currentLine];
    SetText(calledUserNameLabel, info[kLineNumber]);
    SetText(callStatusLabel, info[kLineStatus]);
    SetText(locationLabel, info[kLineLocation]);
  }
  // The selected line is the one talked on: a selection made while the
  // engine could not resume the line (another call still ringing) takes
  // effect as soon as it can.
  if (tk::COptionUI* selected = SelectedLineOption(*this)) qv::ResumeLine(static_cast<int>(selected->GetTag()));
}

int QVUI::SelectedLine() {
  if (callingOptions == nullptr || callingOptions->empty()) return 0;
  for (tk::COptionUI* option : *callingOptions) {
    if (option != nullptr && option->IsSelected()) return static_cast<int>(option->GetTag());
  }
  return 0;
}

void QVUI::ShowSelectedLine() {
  currentLine = SelectedLine();
  if (!ValidLine(currentLine)) return;
  callAreaBlankAt = 0;
  const auto& info = lineInfo[currentLine];
  SetText(calledUserNameLabel, info[kLineNumber]);
  SetText(callStatusLabel, info[kLineStatus]);
  SetText(locationLabel, info[kLineLocation]);
  // Talking on the line chosen: its call comes off hold, and the engine
  // holds the call that had the sound.
  if (SelectedLineOption(*this) != nullptr) qv::ResumeLine(currentLine);
}

void QVUI::BlankCallArea() {
  callAreaBlankAt = 0;
  callingOptions = m_PaintManager.GetOptionGroup(kLineOptionGroup);
  if (callingOptions == nullptr || callingOptions->empty()) {
    if (callInfoLayout != nullptr) callInfoLayout->SetVisible(false);
    if (callTimerContainer != nullptr) callTimerContainer->SetVisible(false);
  }
  SetText(callStatusLabel, u"");
  SetText(calledUserNameLabel, u"");
  SetText(callTimerSeconds, u"00");
  SetText(callTimerMinutes, u"00");
  SetText(callTimerHours, u"00");
  SetText(locationLabel, u"");
}

void QVUI::EndCall(int line, EndReason reason) {
  // Every end hands out a record number, written at once, so numbers stay
  // unique even if the phone stops before the record is written.
  ++calledListIndex;
  qv::SetConfigValue(u"CalledListIndex", qv::Widen(std::to_string(calledListIndex)));
  // The option group may have been made or emptied since the last look.
  callingOptions = m_PaintManager.GetOptionGroup(kLineOptionGroup);

  // What the call area shows of the ended line until it blanks.
  std::u16string finalNumber, finalLocation;
  if (ValidLine(line)) {
    finalNumber = lineInfo[line][kLineNumber];
    finalLocation = lineInfo[line][kLineLocation];
  }

  if (reason == EndReason::kMissed && line == qv::kIncomingLine) {
    // An incoming call that was never answered: recorded with the party
    // shown at its announcement.
    if (answerButton != nullptr) answerButton->SetVisible(false);
    auto& incoming = lineInfo[qv::kIncomingLine];
    const bool shown = !incoming[kLineNumber].empty();
    const std::u16string number = shown ? incoming[kLineNumber] : peerNumber;
    const std::u16string name = shown ? incoming[kLineName] : selectedContactName;
    finalNumber = number;
    if (!number.empty()) {
      qv::AppendCallRecord(name, number, u"", kTypeIncoming, kStateMissed, callLogPath, calledListIndex);
      BuildCallRecordList(u"");
      for (auto& text : incoming) text.clear();
    }
  } else {
    // The subscriber hung up: the engine ends the call at once (an outgoing
    // one aside, without holding up this window).
    if (reason == EndReason::kHungUp) qv::TerminateLine(line);
    if (line == qv::kIncomingLine && answerButton != nullptr) answerButton->SetVisible(false);
  }

  bool ended = false;
  if (callingOptions == nullptr) {
    // No option was ever made: only the call area needs resetting.
    if (hangupButton != nullptr) hangupButton->SetEnabled(false);
    if (callInfoLayout != nullptr) callInfoLayout->SetVisible(false);
    if (callTimerContainer != nullptr) callTimerContainer->SetVisible(false);
  } else {
    // The record is written from the line before its option and line data go.
    const size_t count = callingOptions->size();
    for (size_t i = 0; i < count && i < callingOptions->size(); ++i) {
      tk::COptionUI* option = (*callingOptions)[i];
      if (option == nullptr || !ValidLine(line) || static_cast<int>(option->GetTag()) != line) continue;
      if (!m_PaintManager.RemoveOptionGroup(kLineOptionGroup, option)) continue;
      {
        auto& info = lineInfo[line];
        auto& time = lineTime[line];
        const std::u16string duration = qv::DurationText(time[kHours], time[kMinutes], time[kSeconds]);
        if (!info[kLineNumber].empty()) {
          std::u16string_view state;
          if (line == qv::kIncomingLine) {
            const bool answered = reason == EndReason::kTerminated || lineStates[line] == qv::CallState::kAnswered;
            state = answered ? kStateAnswered : kStateMissed;
          } else {
            state = RecordState(reason);
            UpdateBalance(u"");
          }
          qv::AppendCallRecord(info[kLineName], info[kLineNumber], duration, info[kLineType], state, callLogPath,
                               calledListIndex);
        }
        BuildCallRecordList(u"");
        for (auto& text : info) text.clear();
        time = {0, 0, 0};
      }
      if (lineOptionsLayout != nullptr) lineOptionsLayout->Remove(option);
      if (callingOptions->empty()) {
        if (hangupButton != nullptr) hangupButton->SetEnabled(false);
      } else {
        // The first remaining line is shown (and talked on).
        tk::COptionUI* first = callingOptions->front();
        currentLine = static_cast<int>(first->GetTag());
        first->Selected(true);
      }
      ended = true;
      break;
    }
    // A line is free again, so a further call can be placed.
    if (callButton != nullptr) callButton->SetEnabled(true);
    if (callingOptions->empty()) {
      if (hangupButton != nullptr) hangupButton->SetEnabled(false);
      currentLine = -1;
    }
  }

  // The line is free: later events of its call are not for this window.
  if (ValidLine(line)) {
    lineCallIds[line] = 0;
    lineStates[line] = qv::CallState::kNone;
  }

  if (callingOptions != nullptr && !callingOptions->empty() && ValidLine(currentLine)) {
    // Another line goes on: the area shows it.
    callAreaBlankAt = 0;
    const auto& info = lineInfo[currentLine];
    SetText(calledUserNameLabel, info[kLineNumber]);
    SetText(callStatusLabel, info[kLineStatus]);
    SetText(locationLabel, info[kLineLocation]);
  } else if ((ended || reason == EndReason::kMissed) && !finalNumber.empty()) {
    // The last call: its final state stays readable for a while (or until
    // the next call), with its talk time, before the area blanks.
    if (callInfoLayout != nullptr) callInfoLayout->SetVisible(true);
    if (callTimerContainer != nullptr) callTimerContainer->SetVisible(true);
    SetText(calledUserNameLabel, finalNumber);
    SetText(callStatusLabel, FinalStatus(reason));
    SetText(locationLabel, finalLocation);
    callAreaBlankAt = tk::CPaintManagerUI::Now() + kFinalStateMs;
  } else {
    BlankCallArea();
  }
}
