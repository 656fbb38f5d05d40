#include "ui/main/call_lines.h"

#include "sip/sip.h"
#include "storage/text.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/paint_manager.h"

namespace {

struct CallbackMessage {
  std::u16string_view result;
  std::u16string_view text;
};
constexpr CallbackMessage kCallbackMessages[] = {
    {u"0", u"提交成功！"},
    {u"-2", u"密码错误"},
    {u"-3", u"号码错误，请注意本地外地固定电话号码须加区号！"},
    {u"-4", u"账户不存在"},
    {u"-7", u"账户不存在"},
    {u"-8", u"号码已过期"},
    {u"-9", u"您的余额不足，请充值！"},
    {u"-10", u"帐户已被冻结，请联系客服人员!"},
};

// The call states and what each means for the line.
struct TableRow {
  qv::CallState state;
  PollStep step;
};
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
  return {};
}

std::u16string_view RecordState(EndReason reason) {
  switch (reason) {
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

std::u16string_view CallbackResultMessage(std::u16string_view result) {
  for (const CallbackMessage& m : kCallbackMessages) {
    if (m.result == result) return m.text;
  }
  return {};
}

std::u16string TimerText(int value) {
  const std::string digits = std::to_string(value);
  return qv::Widen(value < 10 ? "0" + digits : digits);
}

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
