// Calls through the real SIP server with test phones as far ends: the
// events each call queues, in order, and the lines they name.
#include "sip_engine_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using qv::CallEndReason;
using qv::CallState;
using qvtest::WaitUntil;

using CallTest = SipEngineTest;
using States = std::vector<CallState>;

TEST_F(CallTest, OutgoingCallReportsEachStateInOrder) {
  RegisterMe();
  auto far = Phone();
  qv::CallId id = 0;
  ASSERT_TRUE(qv::InviteOnLine(2, qv::Widen(NumberOf(far.get())), &id));
  EXPECT_NE(id, 0u);
  EXPECT_EQ(qv::LineCallId(2), id);
  EXPECT_TRUE(qv::LineHasCall(2));
  // The start is reported by the invite itself.
  EXPECT_EQ(qv::LineState(2), CallState::kProgress);
  EXPECT_NE(far->WaitFor("state IncomingReceived"), "");
  EXPECT_TRUE(WaitState(2, CallState::kRinging)) << State(2);
  far->Send("answer");
  EXPECT_TRUE(WaitState(2, CallState::kAnswered)) << State(2);
  EXPECT_NE(far->WaitFor("state StreamsRunning"), "");
  // Sound flows both ways without a sound card (files mode).
  EXPECT_TRUE(WaitUntil([&] {
    far->Send("stats");
    std::string line = far->WaitFor("stats", 2s);
    return line.find("recv 0 ") == std::string::npos && line.find("stats recv") != std::string::npos;
  }));
  far->Send("hangup");
  EXPECT_TRUE(WaitState(2, CallState::kEnded)) << State(2);
  EXPECT_FALSE(qv::LineHasCall(2));
  EXPECT_EQ(StatesOf(2), (States{CallState::kProgress, CallState::kRinging, CallState::kAnswered, CallState::kEnded}));
  for (const auto& event : Events()) {
    EXPECT_EQ(event.line, 2);  // other lines saw nothing
    EXPECT_EQ(event.call, id);
  }
  EXPECT_EQ(LastOf(2).reason, CallEndReason::kNormal);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> farArgs;  // empty: no such number
  CallEndReason reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CallFailsTest : public SipEngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CallFailsTest, FarEndRefusalOrUnknownNumberFails) {
  RegisterMe();
  std::string number = "13999999999";
  std::unique_ptr<qvtest::TestPhoneProcess> far;
  if (!GetParam().farArgs.empty()) {
    far = Phone(GetParam().farArgs);
    number = NumberOf(far.get());
  }
  ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(number)));
  EXPECT_TRUE(WaitState(0, CallState::kFailed)) << State(0);
  EXPECT_FALSE(qv::LineHasCall(0));
  EXPECT_EQ(StatesOf(0).back(), CallState::kFailed);
  EXPECT_EQ(LastOf(0).reason, GetParam().reason);
  // Reported once, whatever the engine reports after.
  const States states = StatesOf(0);
  EXPECT_EQ(std::count(states.begin(), states.end(), CallState::kFailed), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, CallFailsTest,
    ::testing::Values(FailureCase{"busy", {"--auto-decline", "busy"}, CallEndReason::kBusy},
                      FailureCase{"declined", {"--auto-decline", "declined"}, CallEndReason::kDeclined},
                      FailureCase{"unknown", {}, CallEndReason::kNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallTest, FarEndRegisteredOverTcpIsReached) {
  RegisterMe();
  auto far = Phone({"--transport", "tcp", "--auto-answer", "0"});
  ASSERT_TRUE(qv::InviteOnLine(5, qv::Widen(NumberOf(far.get()))));
  EXPECT_TRUE(WaitState(5, CallState::kAnswered)) << State(5);
  far->Send("hangup");
  EXPECT_TRUE(WaitState(5, CallState::kEnded)) << State(5);
}

TEST_F(CallTest, IncomingCallCarriesTheCallersNumberAndNameAndIsAnswered) {
  RegisterMe();
  auto caller = Phone({"--display", "Zhang San"});
  caller->Send("call " + me_);
  ASSERT_TRUE(WaitState(6, CallState::kIncoming));
  const qv::CallEvent incoming = LastOf(6);
  EXPECT_EQ(incoming.call, qv::LineCallId(6));
  EXPECT_EQ(qv::ToUtf8(incoming.callerNumber), NumberOf(caller.get()));
  EXPECT_EQ(incoming.callerName, u"Zhang San");
  EXPECT_NE(caller->WaitFor("state OutgoingRinging"), "");
  qv::AcceptIncomingCall();
  EXPECT_EQ(qv::LineState(6), CallState::kAnswered);  // reported inside the accept
  EXPECT_NE(caller->WaitFor("state StreamsRunning"), "");
  caller->Send("hangup");
  EXPECT_TRUE(WaitState(6, CallState::kEnded)) << State(6);
  EXPECT_FALSE(qv::LineHasCall(6));
}

// A caller chooses its display name freely: none of these may change the
// number the call carries, and the next caller still rings.
TEST_F(CallTest, HostileDisplayNamesNeverDecideTheNumber) {
  RegisterMe();
  struct Case {
    const char* name;
    std::string display;
    std::u16string expectedName;
  };
  const Case cases[] = {
      {"colon", "Dr: Wang", u"Dr: Wang"},
      {"a number of its own", "x:13800000099@", u"x:13800000099@"},
      {"record syntax", "伪造;phone=13800000099,state=answered;;", u"伪造;phone=13800000099,state=answered;;"},
      {"direction override", "\xe2\x80\xae" "gnaW", u"gnaW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto caller = Phone({"--display", c.display});
    caller->Send("call " + me_);
    ASSERT_TRUE(WaitState(6, CallState::kIncoming)) << caller->Transcript();
    EXPECT_EQ(qv::ToUtf8(LastOf(6).callerNumber), NumberOf(caller.get()));
    EXPECT_EQ(LastOf(6).callerName, c.expectedName);
    caller->Send("hangup");
    ASSERT_TRUE(WaitState(6, CallState::kMissed)) << State(6);
  }
  // (Names far longer than these are refused by the server; the scripted
  // server of sip_edge_test.py sends them straight to the engine.)
  auto next = Phone();
  next->Send("call " + me_);
  ASSERT_TRUE(WaitState(6, CallState::kIncoming)) << next->Transcript();
  EXPECT_EQ(qv::ToUtf8(LastOf(6).callerNumber), NumberOf(next.get()));
}

TEST_F(CallTest, SecondIncomingCallWhileLineSixIsTakenIsRefused) {
  RegisterMe();
  auto first = Phone();
  auto second = Phone();
  first->Send("call " + me_);
  ASSERT_TRUE(WaitState(6, CallState::kIncoming));
  EXPECT_EQ(qv::ToUtf8(LastOf(6).callerNumber), NumberOf(first.get()));
  second->Send("call " + me_);
  std::string end = second->WaitFor("state Error");
  EXPECT_NE(end.find("reason busy"), std::string::npos) << second->Transcript();
  // Line 6 still belongs to the first call, which can be answered; the
  // second left no event.
  qv::AcceptIncomingCall();
  EXPECT_NE(first->WaitFor("state StreamsRunning"), "") << first->Transcript();
  EXPECT_EQ(qv::LineState(6), CallState::kAnswered);
  first->Send("hangup");
  EXPECT_TRUE(WaitState(6, CallState::kEnded));
  EXPECT_EQ(StatesOf(6), (States{CallState::kIncoming, CallState::kAnswered, CallState::kEnded}));
}

TEST_F(CallTest, NewIncomingCallRightAfterTheLastOneEndedComesAfterThatEnd) {
  RegisterMe();
  auto first = Phone();
  auto second = Phone();
  first->Send("call " + me_);
  ASSERT_TRUE(WaitState(6, CallState::kIncoming));
  qv::AcceptIncomingCall();
  first->Send("hangup");
  ASSERT_TRUE(WaitState(6, CallState::kEnded));
  // Nothing has drained the queue: the new call is still taken, and its
  // announcement follows the end of the first.
  second->Send("call " + me_);
  ASSERT_TRUE(WaitState(6, CallState::kIncoming));
  const auto& events = Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].state, CallState::kEnded);
  EXPECT_EQ(events[3].state, CallState::kIncoming);
  EXPECT_NE(events[3].call, events[2].call);
  EXPECT_EQ(qv::ToUtf8(events[3].callerNumber), NumberOf(second.get()));
}

TEST_F(CallTest, HangingUpAnOutgoingLineEndsItAtOnceWithoutHoldingTheCaller) {
  RegisterMe();
  auto far = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(qv::InviteOnLine(3, qv::Widen(NumberOf(far.get()))));
  ASSERT_TRUE(WaitState(3, CallState::kAnswered)) << State(3);
  const auto start = std::chrono::steady_clock::now();
  qv::TerminateLine(3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  ASSERT_NE(far->WaitFor("state End"), "");
  // The far end stops hearing the subscriber at once (a few tens of
  // milliseconds here); the bound only tells "at once" from the 3 s wait an
  // earlier release had, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_TRUE(WaitUntil([] { return !qv::LineHasCall(3); }));
  EXPECT_EQ(qv::LineState(3), CallState::kEnded);
}

TEST_F(CallTest, LineTakenByANewCallDuringTheWaitKeepsIt) {
  RegisterMe();
  auto a = Phone({"--auto-answer", "0"});
  auto b = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(NumberOf(a.get()))));
  ASSERT_TRUE(WaitState(0, CallState::kAnswered));
  qv::TerminateLine(0);
  // The far end hangs up first; the line is free, and a new call takes it.
  a->Send("hangup");
  ASSERT_TRUE(WaitUntil([] { return !qv::LineHasCall(0); }));
  ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(NumberOf(b.get()))));
  ASSERT_TRUE(WaitState(0, CallState::kAnswered));
  qv::WaitForTerminations();
  EXPECT_TRUE(qv::LineHasCall(0));
  EXPECT_EQ(qv::LineState(0), CallState::kAnswered);
  EXPECT_FALSE(b->Seen("state End")) << b->Transcript();
}

TEST_F(CallTest, HangingUpTheIncomingLineDoesNotWait) {
  RegisterMe();
  auto caller = Phone();
  caller->Send("call " + me_);
  ASSERT_TRUE(WaitUntil([&] { return qv::LineHasCall(qv::kIncomingLine); }));
  qv::AcceptIncomingCall();
  EXPECT_NE(caller->WaitFor("state StreamsRunning"), "");
  qv::TerminateLine(6);
  EXPECT_FALSE(qv::LineHasCall(6));  // ended inside the call
  EXPECT_EQ(qv::LineState(6), CallState::kEnded);
  EXPECT_NE(caller->WaitFor("state End"), "");
}

TEST_F(CallTest, ShutdownCutsAWaitingHangUpShort) {
  RegisterMe();
  auto far = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(qv::InviteOnLine(1, qv::Widen(NumberOf(far.get()))));
  ASSERT_TRUE(WaitState(1, CallState::kAnswered));
  const auto start = std::chrono::steady_clock::now();
  qv::TerminateLine(1);
  qv::ShutdownSipEngine();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  EXPECT_NE(far->WaitFor("state End"), "");
}

TEST_F(CallTest, InviteOnABusyOrBadLineSendsNothing) {
  RegisterMe();
  auto far = Phone();
  ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(NumberOf(far.get()))));
  EXPECT_NE(far->WaitFor("state IncomingReceived"), "");
  qv::CallId id = 1;
  EXPECT_FALSE(qv::InviteOnLine(0, qv::Widen(NumberOf(far.get())), &id));
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(qv::InviteOnLine(6, qv::Widen(NumberOf(far.get())), &id));
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(StatesOf(6).empty());
  far->Send("decline busy");
  EXPECT_TRUE(WaitState(0, CallState::kFailed));
}

}  // namespace
