/*
 * This file maps call states to what the poll does with a line, turns end reasons into record
 * states and call-area statuses, formats timer digits, and finds call-line option buttons.
 * PollStepFor looks each state up in kPollTable. A state missing from the table gives a default
 * PollStep, whose empty status and false ends change nothing but the stored state. The option
 * lookups read the window's option group afresh on each call and skip null entries.
 */
#include "ui/main/call_lines.h"

#include "sip/sip.h"
#include "storage/text.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/paint_manager.h"

namespace {

// The call states and what each means for the line.
struct TableRow {
  qv::CallState state;
  PollStep step;
};
// Three final states end the line with their reason, and the other three only set a status.
// kIncoming is absent because HandleCallEvent deals with it before calling PollStepFor.
constexpr TableRow kPollTable[] = {
    {qv::CallState::kFailed, {kStatusFailed, true, EndReason::kFailed}},
    {qv::CallState::kEnded, {kStatusEnded, true, EndReason::kTerminated}},
    {qv::CallState::kMissed, {kStatusMissed, true, EndReason::kMissed}},
    {qv::CallState::kRinging, {kStatusRinging, false, {}}},
    {qv::CallState::kProgress, {kStatusWaiting, false, {}}},
    {qv::CallState::kAnswered, {kStatusTalking, false, {}}},
};

tk::OptionGroup* LineOptions(QVUI& window) {
  return window.GetPaintManager()->GetOptionGroup(kLineOptionGroup);
}

}  // namespace

PollStep PollStepFor(qv::CallState state) {
  for (const TableRow& row : kPollTable) {
    if (state == row.state) return row.step;
  }
  // For example, kNone is not in the table, so it gets an empty status with ends false, and the
  // default reason is never used.
  return {};
}

std::u16string_view RecordState(EndReason reason) {
  switch (reason) {
    // A hang-up gives an empty record state.
    case EndReason::kHungUp: return u"";
    case EndReason::kFailed: return u"Call failed";
    case EndReason::kTerminated: return u"Call terminated";
    case EndReason::kMissed: return kStateMissed;
  }
  return u"";
}

std::u16string_view FinalStatus(EndReason reason) {
  switch (reason) {
    case EndReason::kFailed: return kStatusFailed;
    case EndReason::kMissed: return kStatusMissed;
    case EndReason::kHungUp:
    case EndReason::kTerminated: return kStatusEnded;
  }
  return kStatusEnded;
}

// For example, 7 gives "07", 10 gives "10" and 125 gives "125".
std::u16string TimerText(int value) {
  const std::string digits = std::to_string(value);
  return qv::Widen(value < 10 ? "0" + digits : digits);
}

// The option's tag holds its line number, as AddLineOption sets it. This returns the first match,
// or null when the group is absent.
tk::COptionUI* LineOption(QVUI& window, int line) {
  tk::OptionGroup* group = LineOptions(window);
  if (group == nullptr) return nullptr;
  for (tk::COptionUI* option : *group) {
    if (option != nullptr && static_cast<int>(option->GetTag()) == line) return option;
  }
  return nullptr;
}

tk::COptionUI* SelectedLineOption(QVUI& window) {
  tk::OptionGroup* group = LineOptions(window);
  if (group == nullptr) return nullptr;
  for (tk::COptionUI* option : *group) {
    if (option != nullptr && option->IsSelected()) return option;
  }
  return nullptr;
}
