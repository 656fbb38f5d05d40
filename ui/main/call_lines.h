// The small fixed parts of call placement and call progress: call
// sources, the statuses a call line shows, what the poll does with each
// call event, and the texts and addresses built from them.
#pragma once

#include <string>
#include <string_view>

#include "sip/sip.h"
#include "ui/shared/constants.h"

class QVUI;
namespace tk {
class COptionUI;
}

// Where RequestCall's number comes from.
enum class CallSource {
  kDialPad,   // the call button, with the number typed
  kContact,   // a contact's call button
  kRecord,    // a call record's redial button
  kAnswer,    // the answer button: the incoming call of line 6
  kRedial,    // the redial button: the last party again
  kIncoming,  // the poll: a new incoming call on line 6
};

// Why EndCall ends a line.
enum class EndReason {
  kHungUp,      // the subscriber pressed the hang-up button
  kFailed,      // the call failed
  kTerminated,  // the call ended after it was connected
  kMissed,      // nobody answered
};

// Statuses of a call line, as the call area shows them.
inline constexpr std::u16string_view kStatusCalling = u"正在呼叫...";
inline constexpr std::u16string_view kStatusIncomingShown = u"来电..";
inline constexpr std::u16string_view kStatusIncoming = u"电话呼入";
inline constexpr std::u16string_view kStatusWaiting = u"等待接通";
inline constexpr std::u16string_view kStatusRinging = u"响铃";
inline constexpr std::u16string_view kStatusTalking = u"通话中";
inline constexpr std::u16string_view kStatusFailed = u"呼叫失败";
inline constexpr std::u16string_view kStatusEnded = u"通话结束";
inline constexpr std::u16string_view kStatusMissed = u"未接听";

// Call types of a line, also the "calledType" of its call record.
inline constexpr std::u16string_view kTypeOutgoing = u"callOut";
inline constexpr std::u16string_view kTypeIncoming = u"callIn";

// The "state" of an outgoing call's record for each end reason ("" when
// the subscriber hung up), and of an incoming call's.
std::u16string_view RecordState(EndReason reason);
inline constexpr std::u16string_view kStateAnswered = u"answered";
inline constexpr std::u16string_view kStateMissed = u"missed";
// The status the call area shows when a line ends for `reason`.
std::u16string_view FinalStatus(EndReason reason);

// The option group of the call-line buttons.
inline constexpr std::u16string_view kLineOptionGroup = qv::kCallLineGroup;
// The prefix that asks the SIP server to show the subscriber's number.
inline constexpr std::u16string_view kShowNumberPrefix = u"512";
// The call-type icons of the call area.
inline constexpr std::u16string_view kIncomingIcon = u"Skins/calledIn.png";
inline constexpr std::u16string_view kOutgoingIcon = u"Skins/calledOut.png";

// What the poll does with an event of a line's call.
struct PollStep {
  std::u16string_view status;  // the line's new status (empty: unchanged)
  bool ends = false;           // a final state: the line is ended
  EndReason reason = EndReason::kTerminated;  // for an end: the reason given to EndCall
};
// The step for a call state other than kIncoming (which announces a call).
PollStep PollStepFor(qv::CallState state);

// Has the current main window poll its call events at once, on the
// user-interface thread; any thread (the adapter's event notice).
void PostCallPoll();

// A part of the timer display: two digits below 10 ("07"), else the number.
std::u16string TimerText(int value);

// The first call-line option whose user data is `line`; null when none.
tk::COptionUI* LineOption(QVUI& window, int line);
// The first selected call-line option; null when none is selected.
tk::COptionUI* SelectedLineOption(QVUI& window);
