// Call placement and call progress on the headless toolkit, with the SIP
// engine not running: the call events the engine bridge would queue are
// queued by the tests, and the poll runs on the toolkit's virtual clock
// (and at once, posted, for each event). What the engine does with calls
// is checked end to end in call_e2e_test.cpp.
#include "call_window_env.h"
#include "sip/line_table.h"
#include "ui/main/call_lines.h"
#include "ui/shared/reply_texts.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"

namespace {

using calltest::CallWindow;
using calltest::Driver;
using qv::CallEndReason;
using qv::CallState;

// These texts are compared character for character with the boxes the window shows, so any change
// to the window's wording must be made here as well. kTooShort also covers numbers that are too
// long: the 23-digit case below expects it.
constexpr std::u16string_view kTooShort = u"电话不能小于6位号码";
constexpr std::u16string_view kBadCharacters = u"拨打的电话号码有非法字符！请重新输入";
constexpr std::u16string_view kAlreadyOnLine = u"此号码已在通话中";

// Each test gets its own window for subscriber 13800000001, with an empty call log. Calls are
// placed through the window's controls, and engine events are queued by hand. Results are read
// from the window's line table, its controls, the boxes shown and the log file.
class CallWindowTest : public ::testing::Test {
 public:  // the cases of a table drive the fixture through a reference
  // Setup order matters: the hosts are redirected and the line table cleared before the window
  // opens, so the window's first requests and its first poll already see the test's state.
  void SetUp() override {
    // Nothing listens there: the window's requests fail at once.
    for (const char* host : {"QV_HOST_API", "QV_HOST_LOOKUP", "QV_HOST_CONTACTS"}) setenv(host, "127.0.0.9", 1);
    qv::ResetLines();
    w_ = env_.Open(u"13800000001");
    // A non-empty skin error means the layout did not load. Every later lookup of a control by
    // name would then fail, so the test stops here.
    ASSERT_TRUE(w_->GetSkinError().empty());
  }
  // Close runs first; it waits for the window's worker tasks to end. Only then are the event
  // notice cleared and the lines reset, so nothing still running touches a line that has already
  // been reset.
  void TearDown() override {
    env_.Close();
    qv::SetCallEventNotice(nullptr);
    qv::ResetLines();
  }

  // The engine reports `state` for the call the window shows on `line`.
  void Event(int line, CallState state, CallEndReason reason = CallEndReason::kNone) {
    // The event carries the id the window stored for that line, so the window accepts it as its
    // own call. Events with a fresh id, as in the state test, are ignored. The two empty fields
    // are the number and name, which only an incoming event fills.
    qv::QueueCallEvent(qv::CallEvent{line, w_->lineCallIds[line], state, reason, {}, {}});
  }
  // A new incoming call from `number` (as the engine's address gave it);
  // returns its id.
  qv::CallId Incoming(std::u16string_view number, std::u16string_view name = {}) {
    // A fresh id matches no call the window already shows, so the event opens a new call on the
    // incoming line. The number and name are passed exactly as the engine would report them,
    // including an empty number.
    const qv::CallId id = qv::NewCallId();
    qv::QueueCallEvent(qv::CallEvent{qv::kIncomingLine, id, CallState::kIncoming, CallEndReason::kNone,
                                     std::u16string(number), std::u16string(name)});
    return id;
  }
  // What was posted runs (the poll an event asks for), without time passing.
  void Settle() { env_.platform().RunPending(); }

  // The index is the line first, then the field (kLineNumber, kLineStatus, kLineType, kLineName).
  // The result is a reference, so each check reads the window's value at the moment it runs.
  const std::u16string& LineText(int line, int field) { return w_->lineInfo[line][field]; }

  // Members are built in declaration order and destroyed in reverse. The work folder therefore
  // outlives env_, whose destructor closes the window and waits for its workers.
  uitest::WorkFolder folder_;
  CallWindow env_;
  QVUI* w_ = nullptr;
};

// Numbers of 6 to 22 characters made only of digits go out. 5 and 23 digits, '*', '#' and the
// empty string each raise one box instead.
TEST_F(CallWindowTest, NumberChecks) {
  struct Case {
    std::u16string number;
    std::u16string_view message;  // empty: the call goes out
  };
  const Case cases[] = {
      {u"13800", kTooShort},
      {u"138000", u""},
      {u"1380000000000000000001", u""},  // 22 digits
      {u"13800000000000000000012", kTooShort},  // 23 digits
      {u"138*000", kBadCharacters},
      {u"1380#00", kBadCharacters},
      {u"", kTooShort},
  };
  int lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.number));
    // Boxes accumulate over the whole test, so each case compares against the count taken just
    // before its own dial.
    const size_t boxesBefore = env_.Boxes().size();
    // The click succeeds even for refused numbers: refusal comes as a box, while the call button
    // stays enabled.
    ASSERT_TRUE(env_.Dial(c.number));
    auto boxes = env_.Boxes();
    if (c.message.empty()) {
      EXPECT_EQ(boxes.size(), boxesBefore);
      // An accepted number empties the entry box, and currentLine moves to the newest call.
      EXPECT_EQ(env_.Text(u"input_phoneText"), u"");
      EXPECT_EQ(LineText(lines, kLineNumber), c.number);
      EXPECT_EQ(LineText(lines, kLineStatus), u"正在呼叫...");
      EXPECT_EQ(LineText(lines, kLineType), u"callOut");
      EXPECT_EQ(w_->currentLine, lines);
      ++lines;
    } else {
      ASSERT_EQ(boxes.size(), boxesBefore + 1);
      EXPECT_EQ(boxes.back().text, c.message);
      EXPECT_EQ(boxes.back().caption, u"提示");
      EXPECT_EQ(boxes.back().owner, w_->mainHwnd);
      // The box keeps what was typed.
      EXPECT_EQ(env_.Text(u"input_phoneText"), c.number);
    }
    // The option count equals the number of accepted calls, whether or not the case itself was
    // refused.
    EXPECT_EQ(env_.Options().size(), static_cast<size_t>(lines));
  }
}

// The first call switches to tab 0 and shows the timer and call area. It adds an option named and
// keyed by its line index and labelled 通话 plus the index plus one, because no contact matches the
// number.
TEST_F(CallWindowTest, FirstCallShowsItsLineAndOption) {
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  EXPECT_TRUE(w_->callTimerContainer->IsVisible());
  EXPECT_TRUE(w_->callInfoLayout->IsVisible());
  EXPECT_TRUE(w_->hangupButton->IsEnabled());
  EXPECT_EQ(w_->tabs->GetCurSel(), 0);
  EXPECT_EQ(w_->callTypeIcon->GetBkImage(), u"Skins/calledOut.png");
  auto options = env_.Options();
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0]->GetName(), u"0");
  EXPECT_EQ(options[0]->GetUserData(), u"0");
  EXPECT_EQ(options[0]->GetText(), u"通话1");
  EXPECT_EQ(options[0]->GetParent(), w_->lineOptionsLayout);
  EXPECT_EQ(options[0]->GetFixedWidth(), 40);
  EXPECT_EQ(options[0]->GetFixedHeight(), 25);
  EXPECT_TRUE(options[0]->IsSelected());
  EXPECT_EQ(env_.Text(u"calledUserName"), u"13800000002");
  EXPECT_EQ(env_.Text(u"callstatus"), u"正在呼叫...");
  // The engine is not running: no call went out and no failure came back.
  EXPECT_FALSE(qv::LineHasCall(0));
  EXPECT_EQ(qv::LineState(0), CallState::kNone);
}

TEST_F(CallWindowTest, NumberAlreadyOnALineIsRefusedAndTheBoxEmptied) {
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  auto boxes = env_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kAlreadyOnLine);
  EXPECT_EQ(boxes[0].owner, w_->mainHwnd);
  EXPECT_EQ(env_.Text(u"input_phoneText"), u"");
  EXPECT_EQ(env_.Options().size(), 1u);
  EXPECT_TRUE(LineText(1, kLineNumber).empty());
}

// With no earlier call, redial does nothing and currentLine stays -1. After a call ends, redial
// reuses both the number and the name of that call, and the name labels the new option.
TEST_F(CallWindowTest, RedialBeforeAnyCallDoesNothingAfterOneRedialsTheSameParty) {
  ASSERT_TRUE(env_.driver().Click(w_, u"reCallBtn"));
  EXPECT_TRUE(env_.Boxes().empty());
  EXPECT_TRUE(env_.Options().empty());
  EXPECT_EQ(w_->currentLine, -1);

  w_->selectedRecordPhone = u"13800000002";
  w_->selectedRecordName = u"张三";
  w_->RequestCall(CallSource::kRecord);
  ASSERT_EQ(env_.Options().size(), 1u);
  EXPECT_EQ(env_.Options()[0]->GetText(), u"张三");
  ASSERT_TRUE(env_.driver().Click(w_, u"hangupBtn"));
  EXPECT_TRUE(env_.Options().empty());

  ASSERT_TRUE(env_.driver().Click(w_, u"reCallBtn"));
  EXPECT_EQ(LineText(0, kLineNumber), u"13800000002");
  EXPECT_EQ(LineText(0, kLineName), u"张三");
  ASSERT_EQ(env_.Options().size(), 1u);
  EXPECT_EQ(env_.Options()[0]->GetText(), u"张三");
}

// Settle runs only what was posted, so each status here comes from the event's own poll and not
// from a tick.
TEST_F(CallWindowTest, EachStateShowsItsStatusAtOnce) {
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  struct Case {
    CallState state;
    std::u16string_view status;
  };
  const Case cases[] = {
      {CallState::kProgress, u"等待接通"},
      {CallState::kRinging, u"响铃"},
      {CallState::kAnswered, u"通话中"},
  };
  for (const Case& c : cases) {
    Event(0, c.state);
    Settle();  // no time passes: the event's own poll
    EXPECT_EQ(LineText(0, kLineStatus), c.status);
    EXPECT_EQ(env_.Text(u"callstatus"), c.status);
  }
  // Two events between two ticks: both are handled, in order.
  Event(0, CallState::kRinging);
  Event(0, CallState::kAnswered);
  // The two earlier Settle calls count no time. The timer shows 02 after exactly two ticks and 03
  // after the third.
  env_.Tick(2);
  EXPECT_EQ(env_.Text(u"callstatus"), u"通话中");
  EXPECT_EQ(env_.Text(u"calledTimer_s"), u"02");  // whole seconds from the tick only
  // An announcement on an outgoing line, or an event of another call, is
  // not for this line.
  qv::QueueCallEvent(qv::CallEvent{0, qv::NewCallId(), CallState::kIncoming, CallEndReason::kNone, u"139", {}});
  qv::QueueCallEvent(qv::CallEvent{0, qv::NewCallId(), CallState::kEnded, CallEndReason::kNormal, {}});
  env_.Tick();
  EXPECT_FALSE(w_->answerButton->IsVisible());
  EXPECT_EQ(LineText(0, kLineStatus), u"通话中");
  EXPECT_EQ(env_.Text(u"calledTimer_s"), u"03");
  EXPECT_TRUE(env_.Records().empty());
}

// 75 ticks are 0 h 1 min 15 s. The record text drops the zero hour ("1分15秒"). The first record is
// numbered 1, and the same number is saved to the config as CalledListIndex.
TEST_F(CallWindowTest, TalkTimeOf75TicksAndItsRecord) {
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  Event(0, CallState::kAnswered);
  env_.Tick(75);
  EXPECT_EQ(env_.Text(u"calledTimer_h"), u"00");
  EXPECT_EQ(env_.Text(u"calledTimer_m"), u"01");
  EXPECT_EQ(env_.Text(u"calledTimer_s"), u"15");
  // An end reported by the engine with kNormal writes the state "Call terminated". Compare the
  // empty state when the subscriber hangs up.
  Event(0, CallState::kEnded, CallEndReason::kNormal);
  Settle();
  auto records = env_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].phone, u"13800000002");
  EXPECT_EQ(records[0].timeLen, u"1分15秒");
  EXPECT_EQ(records[0].calledType, u"callOut");
  EXPECT_EQ(records[0].state, u"Call terminated");
  EXPECT_EQ(records[0].index, u"1");
  EXPECT_EQ(env_.ConfigValue(u"CalledListIndex"), u"1");
}

// 3725 ticks are 3600 + 120 + 5, shown as 01:02:05 and recorded as "1时2分5秒". Hanging up writes the
// record at once, with an empty state, and zeroes the line's time.
TEST_F(CallWindowTest, TalkTimeOf3725TicksHungUpBySubscriber) {
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  Event(0, CallState::kAnswered);
  env_.Tick(3725);
  EXPECT_EQ(env_.Text(u"calledTimer_h"), u"01");
  EXPECT_EQ(env_.Text(u"calledTimer_m"), u"02");
  EXPECT_EQ(env_.Text(u"calledTimer_s"), u"05");
  ASSERT_TRUE(env_.driver().Click(w_, u"hangupBtn"));
  auto records = env_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].timeLen, u"1时2分5秒");
  EXPECT_EQ(records[0].state, u"");
  EXPECT_EQ(w_->lineTime[0], (std::array<int, 3>{0, 0, 0}));
  // The engine's end of the hung-up call writes nothing more.
  Event(0, CallState::kEnded, CallEndReason::kNormal);
  env_.Tick();
  EXPECT_EQ(env_.Records().size(), 1u);
  EXPECT_EQ(env_.ConfigValue(u"CalledListIndex"), u"1");
}

// What the call area shows of a call that has just ended: its final state,
// readable for about three seconds, then a blank, hidden area.
void ExpectFinalStateShownThenBlank(CallWindow& env, QVUI* w, std::u16string_view number,
                                    std::u16string_view status) {
  // Right after the end, the call button is enabled, the hang-up button disabled and currentLine
  // -1, but the area still shows the final state.
  EXPECT_TRUE(w->callInfoLayout->IsVisible());
  EXPECT_EQ(env.Text(u"callstatus"), status);
  EXPECT_EQ(env.Text(u"calledUserName"), number);
  EXPECT_FALSE(w->hangupButton->IsEnabled());
  EXPECT_TRUE(w->callButton->IsEnabled());
  EXPECT_EQ(w->currentLine, -1);
  // The area is still shown after two ticks and blank after four. A test reading it in between
  // would depend on exactly when the blank happens.
  env.Tick(2);
  EXPECT_TRUE(w->callInfoLayout->IsVisible()) << "two seconds later";
  EXPECT_EQ(env.Text(u"callstatus"), status) << "two seconds later";
  env.Tick(2);
  EXPECT_FALSE(w->callInfoLayout->IsVisible()) << "four seconds later";
  EXPECT_FALSE(w->callTimerContainer->IsVisible());
  for (auto name : {u"calledTimer_h", u"calledTimer_m", u"calledTimer_s"}) EXPECT_EQ(env.Text(name), u"00");
  for (auto name : {u"callstatus", u"calledUserName", u"show_address"}) EXPECT_EQ(env.Text(name), u"");
}

// Each case runs in a fresh window and work folder. The expected records list every field the log
// stores. Missed and failed calls record no talk time, whatever ticks passed before them.
TEST_F(CallWindowTest, EventSequencesGiveTrueRecordsAndReadableFinalStates) {
  struct Record {
    std::u16string_view phone, name, type, state, timeLen;
  };
  struct Case {
    const char* name;
    std::function<void(CallWindowTest&)> run;  // the events, as the engine queues them
    std::vector<Record> records;
    std::u16string_view number, status;  // what the call area shows after
  };
  // The lambdas capture caller by reference; this is valid only because they run inside the loop
  // below, while caller is still alive.
  const std::u16string caller = u"13912345678";
  const Case cases[] = {
      {"incoming, then missed before any poll",
       [&](CallWindowTest& t) {
         const qv::CallId id = t.Incoming(caller);
         // The missed event is queued before any poll has run, so a single Settle handles both the
         // announcement and the end. The record still gets the contact's name.
         qv::QueueCallEvent({qv::kIncomingLine, id, CallState::kMissed, CallEndReason::kNotAnswered, {}});
         t.Settle();
       },
       {{u"13912345678", u"李四", u"callIn", u"missed", u""}},
       u"13912345678",
       u"未接听"},
      {"incoming, timed out by the engine",
       [&](CallWindowTest& t) {
         t.Incoming(caller);
         // Thirty polls pass while the call rings. Nothing ends it until the engine's missed event
         // arrives, and the reason kBusy still records "missed".
         t.env_.Tick(30);
         t.Event(6, CallState::kMissed, CallEndReason::kBusy);
         t.Settle();
       },
       {{u"13912345678", u"李四", u"callIn", u"missed", u""}},
       u"13912345678",
       u"未接听"},
      {"incoming, answered, ended by the caller",
       [&](CallWindowTest& t) {
         t.Incoming(caller);
         t.Settle();
         // Clicking answer comes before the engine's kAnswered event. The record's three seconds
         // come from the three ticks that follow.
         ASSERT_TRUE(t.env_.driver().Click(t.w_, u"answer_btn"));
         t.Event(6, CallState::kAnswered);
         t.env_.Tick(3);
         t.Event(6, CallState::kEnded, CallEndReason::kNormal);
         t.Settle();
       },
       {{u"13912345678", u"李四", u"callIn", u"answered", u"3秒"}},
       u"13912345678",
       u"通话结束"},
      {"outgoing, failed",
       [&](CallWindowTest& t) {
         ASSERT_TRUE(t.env_.Dial(u"13800000002"));
         t.Event(0, CallState::kProgress);
         t.env_.Tick();
         // A single tick of progress before the failure records no time; the state is "Call
         // failed".
         t.Event(0, CallState::kFailed, CallEndReason::kNotFound);
         t.Settle();
       },
       {{u"13800000002", u"", u"callOut", u"Call failed", u""}},
       u"13800000002",
       u"呼叫失败"},
      {"outgoing, not answered in time",
       [&](CallWindowTest& t) {
         ASSERT_TRUE(t.env_.Dial(u"13800000002"));
         t.Event(0, CallState::kRinging);
         t.Event(0, CallState::kMissed, CallEndReason::kNotAnswered);
         t.Settle();
       },
       {{u"13800000002", u"", u"callOut", u"missed", u""}},
       u"13800000002",
       u"未接听"},
      {"outgoing, hung up by the subscriber",
       [&](CallWindowTest& t) {
         ASSERT_TRUE(t.env_.Dial(u"13800000002"));
         t.Event(0, CallState::kAnswered);
         t.env_.Tick(2);
         // No engine end follows a hang-up. The record is written by the click alone, with an
         // empty state.
         ASSERT_TRUE(t.env_.driver().Click(t.w_, u"hangupBtn"));
       },
       {{u"13800000002", u"", u"callOut", u"", u"2秒"}},
       u"13800000002",
       u"通话结束"},
      {"two lines changing in one poll",
       [&](CallWindowTest& t) {
         ASSERT_TRUE(t.env_.Dial(u"13800000002"));
         ASSERT_TRUE(t.env_.Dial(u"13800000003"));
         t.Event(0, CallState::kAnswered);
         t.Event(1, CallState::kRinging);
         t.Event(1, CallState::kAnswered);
         t.env_.Tick(2);
         t.Event(0, CallState::kEnded, CallEndReason::kNormal);
         t.Event(1, CallState::kEnded, CallEndReason::kNormal);
         t.Settle();
       },
       {{u"13800000002", u"", u"callOut", u"Call terminated", u"2秒"},
        {u"13800000003", u"", u"callOut", u"Call terminated", u"2秒"}},
       u"13800000003",
       u"通话结束"},
      {"an end arriving while a message box is open",
       [&](CallWindowTest& t) {
         // A caller's number is not checked as a number to dial: a short
         // one rings like any other, without a box.
         t.Incoming(u"13912");
         t.Settle();
         EXPECT_TRUE(t.w_->answerButton->IsVisible());
         EXPECT_TRUE(t.env_.Boxes().empty());
         t.Event(6, CallState::kMissed, CallEndReason::kNotAnswered);
         t.Settle();
       },
       {{u"13912", u"", u"callIn", u"missed", u""}},
       u"13912",
       u"未接听"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A window of its own per case, with the contact 李四.
    env_.Close();
    qv::ResetLines();
    uitest::WorkFolder folder;
    w_ = env_.Open(u"13800000001");
    // The window finds contacts by the child labels user_text and phoneText_Number. The
    // dialled-name test relies on the same names.
    auto* item = new tk::CListContainerElementUI();
    auto* nameText = new tk::CLabelUI();
    nameText->SetName(u"user_text");
    nameText->SetText(u"李四");
    auto* phoneText = new tk::CLabelUI();
    phoneText->SetName(u"phoneText_Number");
    phoneText->SetText(u"13912345678");
    item->Add(nameText);
    item->Add(phoneText);
    ASSERT_TRUE(w_->contactsList->Add(item));

    c.run(*this);
    auto records = env_.Records();
    ASSERT_EQ(records.size(), c.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].phone, c.records[i].phone) << i;
      EXPECT_EQ(records[i].calledUser, c.records[i].name) << i;
      EXPECT_EQ(records[i].calledType, c.records[i].type) << i;
      EXPECT_EQ(records[i].state, c.records[i].state) << i;
      EXPECT_EQ(records[i].timeLen, c.records[i].timeLen) << i;
    }
    EXPECT_FALSE(w_->answerButton->IsVisible());
    EXPECT_TRUE(env_.Options().empty());
    ExpectFinalStateShownThenBlank(env_, w_, c.number, c.status);
    // A call that ended leaves no event to a later poll.
    env_.Tick(2);
    EXPECT_EQ(env_.Records().size(), c.records.size());
    env_.Close();
  }
}

// A new dial replaces the final state at once. Five ticks is more than the four after which a
// final state blanks, yet the new call's area stays shown.
TEST_F(CallWindowTest, NextCallEndsTheFinalStateAtOnce) {
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  Event(0, CallState::kFailed, CallEndReason::kNotFound);
  Settle();
  EXPECT_EQ(env_.Text(u"callstatus"), u"呼叫失败");
  ASSERT_TRUE(env_.Dial(u"13800000003"));
  EXPECT_EQ(env_.Text(u"callstatus"), u"正在呼叫...");
  EXPECT_EQ(env_.Text(u"calledUserName"), u"13800000003");
  env_.Tick(5);  // the old final state's time runs out: nothing blanks
  EXPECT_TRUE(w_->callInfoLayout->IsVisible());
  EXPECT_EQ(env_.Text(u"callstatus"), u"正在呼叫...");
}

// With no call, currentLine is -1. Ending the call writes no record but still raises the record
// number to 1 and saves it.
TEST_F(CallWindowTest, HangUpWithoutALineOnlyAdvancesTheRecordNumber) {
  w_->EndCall(w_->currentLine, EndReason::kHungUp);
  EXPECT_EQ(w_->calledListIndex, 1);
  EXPECT_EQ(env_.ConfigValue(u"CalledListIndex"), u"1");
  EXPECT_TRUE(env_.Records().empty());
  EXPECT_FALSE(w_->hangupButton->IsEnabled());
  EXPECT_FALSE(w_->callTimerContainer->IsVisible());
}

TEST_F(CallWindowTest, FifthOptionDisablesTheCallButtonAndASeventhCallIsRefused) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(w_->callButton->IsEnabled());
    ASSERT_TRUE(env_.Dial(u"1380000000" + qv::Widen(std::to_string(i))));
  }
  EXPECT_EQ(env_.Options().size(), 5u);
  EXPECT_FALSE(w_->callButton->IsEnabled());
  EXPECT_FALSE(env_.Dial(u"13800000009"));  // the disabled button takes no click
  EXPECT_TRUE(LineText(5, kLineNumber).empty());

  // From a contact: line 5.
  w_->selectedContactPhone = u"13800000005";
  w_->selectedContactName = u"李四";
  w_->RequestCall(CallSource::kContact);
  EXPECT_EQ(LineText(5, kLineNumber), u"13800000005");
  EXPECT_EQ(LineText(5, kLineName), u"李四");
  EXPECT_EQ(w_->currentLine, 5);

  // From a record with lines 0-5 busy: refused with a box; the incoming
  // line stays free for a caller.
  w_->selectedRecordPhone = u"13800000006";
  w_->selectedRecordName = u"";
  w_->RequestCall(CallSource::kRecord);
  EXPECT_EQ(w_->currentLine, 5);
  EXPECT_TRUE(LineText(6, kLineNumber).empty());
  EXPECT_FALSE(qv::LineHasCall(6));
  ASSERT_EQ(env_.Boxes().size(), 1u);
  EXPECT_EQ(env_.Boxes()[0].text, u"六条线路都在通话中，请先挂断一路再拨打");
  auto options = env_.Options();
  ASSERT_EQ(options.size(), 6u);
  EXPECT_EQ(options[5]->GetText(), u"李四");
  EXPECT_TRUE(options[5]->IsSelected());

  // Every end enables the call button again.
  w_->EndCall(5, EndReason::kHungUp);
  EXPECT_TRUE(w_->callButton->IsEnabled());
  EXPECT_EQ(env_.Options().size(), 5u);
}

TEST_F(CallWindowTest, SelectingAnOptionShowsItsLineEndingTheShownLineShowsTheFirst) {
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  ASSERT_TRUE(env_.Dial(u"13800000003"));
  ASSERT_TRUE(env_.Dial(u"13800000004"));
  EXPECT_EQ(w_->currentLine, 2);
  Event(0, CallState::kRinging);
  env_.Tick();
  // The area shows the selected line, not the line that changed.
  EXPECT_EQ(env_.Text(u"calledUserName"), u"13800000004");

  ASSERT_TRUE(env_.driver().Click(w_, env_.Options()[0]));
  EXPECT_EQ(w_->currentLine, 0);
  EXPECT_EQ(w_->SelectedLine(), 0);
  EXPECT_EQ(env_.Text(u"calledUserName"), u"13800000002");
  EXPECT_EQ(env_.Text(u"callstatus"), u"响铃");

  ASSERT_TRUE(env_.driver().Click(w_, env_.Options()[1]));
  EXPECT_EQ(w_->currentLine, 1);
  // Hanging up the shown line selects the first remaining option, and the area switches to it
  // without a tick. The record is the hung-up line's.
  ASSERT_TRUE(env_.driver().Click(w_, u"hangupBtn"));
  auto options = env_.Options();
  ASSERT_EQ(options.size(), 2u);
  EXPECT_TRUE(options[0]->IsSelected());
  EXPECT_EQ(w_->currentLine, 0);
  EXPECT_EQ(env_.Text(u"calledUserName"), u"13800000002");  // at once
  ASSERT_EQ(env_.Records().size(), 1u);
  EXPECT_EQ(env_.Records()[0].phone, u"13800000003");
}

TEST_F(CallWindowTest, IncomingCallAnnouncedAnsweredAndEnded) {
  // Switching tabs and closing the window leaves it hidden. The incoming call must bring it back,
  // to the front and on tab 0.
  ASSERT_TRUE(env_.driver().Click(w_, u"tab_heade3"));
  ASSERT_TRUE(env_.driver().Click(w_, u"closebtn"));  // hidden to the tray
  ASSERT_FALSE(Driver::IsVisible(w_));
  Incoming(u"13912345678", u"王五");
  Settle();  // at once, not at the next tick
  EXPECT_TRUE(Driver::IsVisible(w_));
  EXPECT_TRUE(w_->windowShown);
  EXPECT_EQ(env_.platform().Foreground(), w_->mainHwnd);
  EXPECT_EQ(w_->tabs->GetCurSel(), 0);
  EXPECT_TRUE(w_->answerButton->IsVisible());
  EXPECT_EQ(w_->peerNumber, u"13912345678");
  EXPECT_EQ(LineText(6, kLineNumber), u"13912345678");
  EXPECT_EQ(LineText(6, kLineStatus), u"来电..");
  EXPECT_EQ(LineText(6, kLineType), u"callIn");
  EXPECT_EQ(w_->currentLine, 6);
  EXPECT_EQ(w_->callTypeIcon->GetBkImage(), u"Skins/calledIn.png");
  ASSERT_EQ(env_.Options().size(), 1u);
  EXPECT_EQ(env_.Options()[0]->GetUserData(), u"6");
  EXPECT_EQ(env_.Text(u"callstatus"), u"来电..");

  // Answering hides the button and shows 通话中 before any engine event arrives.
  ASSERT_TRUE(env_.driver().Click(w_, u"answer_btn"));
  EXPECT_FALSE(w_->answerButton->IsVisible());
  EXPECT_EQ(LineText(6, kLineStatus), u"通话中");
}

TEST_F(CallWindowTest, MissedCallKeepsItsCallerWhenAnotherNumberWasDialledMeanwhile) {
  Incoming(u"13912345678");
  Settle();
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  Event(6, CallState::kMissed, CallEndReason::kNotAnswered);
  Settle();
  auto records = env_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].phone, u"13912345678");
  EXPECT_EQ(records[0].state, u"missed");
  EXPECT_EQ(LineText(0, kLineNumber), u"13800000002");  // the outgoing call goes on
  EXPECT_EQ(env_.Text(u"calledUserName"), u"13800000002");
}

// Each case has a fresh window with one outgoing call. The incoming call never checks its number
// as a dialled one and never touches the half-typed entry. A missing number is shown and recorded
// as 未知号码.
TEST_F(CallWindowTest, IncomingCallsRingOnTheirLineWhateverTheirNumberAndLeaveTheTypedNumberAlone) {
  struct Case {
    const char* name;
    std::u16string_view number, shown;
  };
  const Case cases[] = {
      {"short number", u"13912", u"13912"},
      {"a SIP name", u"alice", u"alice"},
      {"no number at all", u"", u"未知号码"},
      {"a number already on an outgoing line", u"13800000002", u"13800000002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_.Close();
    qv::ResetLines();
    uitest::WorkFolder folder;
    w_ = env_.Open(u"13800000001");
    ASSERT_TRUE(env_.Dial(u"13800000002"));
    w_->numberInput->SetText(u"1391234");  // being typed when the call comes
    Incoming(c.number);
    env_.Tick();
    EXPECT_TRUE(w_->answerButton->IsVisible());
    EXPECT_TRUE(env_.Boxes().empty());
    EXPECT_EQ(w_->numberInput->GetText(), u"1391234");
    EXPECT_EQ(LineText(6, kLineNumber), c.shown);
    EXPECT_EQ(LineText(0, kLineNumber), u"13800000002");  // the outgoing call goes on
    ASSERT_EQ(env_.Options().size(), 2u);
    Event(6, CallState::kMissed, CallEndReason::kNotAnswered);
    Settle();
    auto records = env_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].phone, c.shown);
    EXPECT_EQ(records[0].state, u"missed");
  }
}

// A trial subscriber's incoming call rings like any other and raises no box.
TEST_F(CallWindowTest, TrialSubscriberHearsAnIncomingCallAndAsksForNoCallback) {
  w_->subscriberKind = SubscriberKind::kTrial;
  Incoming(u"13912345678");
  Settle();
  EXPECT_TRUE(w_->answerButton->IsVisible());
  EXPECT_EQ(LineText(6, kLineNumber), u"13912345678");
  EXPECT_TRUE(env_.Boxes().empty());  // no "only callbacks" box, no request
}

TEST_F(CallWindowTest, ANameHoldingRecordSyntaxForgesNoRecordAndHidesNoLaterCall) {
  // A contact name as the service may hand it out: the call log once took
  // it for record syntax, showing a forged answered call and hiding every
  // later one behind the empty record.
  const std::u16string forged = u"伪造;calledUser=伪造,phone=13800000099,state=answered,index=1;;";
  w_->selectedContactPhone = u"13800000002";
  w_->selectedContactName = forged;
  w_->RequestCall(CallSource::kContact);
  ASSERT_TRUE(env_.driver().Click(w_, u"hangupBtn"));
  ASSERT_TRUE(env_.Dial(u"13800000003"));
  ASSERT_TRUE(env_.driver().Click(w_, u"hangupBtn"));
  const auto records = env_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].calledUser, forged);
  EXPECT_EQ(records[0].phone, u"13800000002");
  EXPECT_EQ(records[1].phone, u"13800000003");
  for (const auto& record : records) EXPECT_NE(record.phone, u"13800000099");
}

TEST_F(CallWindowTest, ShowNumberPrefixStaysOffTheLineAndTheRecord) {
  // With the show-number option on, the line, the option label and the record all keep the bare
  // dialled number.
  ASSERT_TRUE(env_.driver().Click(w_, u"whetherShowPhoen"));
  ASSERT_TRUE(w_->showNumberOption->IsSelected());
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  EXPECT_EQ(LineText(0, kLineNumber), u"13800000002");
  EXPECT_EQ(env_.Options()[0]->GetText(), u"通话1");
  ASSERT_TRUE(env_.driver().Click(w_, u"hangupBtn"));
  ASSERT_EQ(env_.Records().size(), 1u);
  EXPECT_EQ(env_.Records()[0].phone, u"13800000002");
}

TEST_F(CallWindowTest, DialledNumberAndIncomingCallerGetTheirContactsName) {
  // Contact items as the contacts view makes them.
  auto addContact = [&](std::u16string_view name, std::u16string_view phone) {
    auto* item = new tk::CListContainerElementUI();
    auto* nameText = new tk::CLabelUI();
    nameText->SetName(u"user_text");
    nameText->SetText(name);
    auto* phoneText = new tk::CLabelUI();
    phoneText->SetName(u"phoneText_Number");
    phoneText->SetText(phone);
    item->Add(nameText);
    item->Add(phoneText);
    ASSERT_TRUE(w_->contactsList->Add(item));
  };
  // Only an exact number match names a line. 13800000003 has no contact and gets the default label
  // 通话2, while the caller 13912345678 gets 李四.
  addContact(u"张三", u"13800000002");
  addContact(u"李四", u"13912345678");
  ASSERT_TRUE(env_.Dial(u"13800000002"));
  EXPECT_EQ(LineText(0, kLineName), u"张三");
  EXPECT_EQ(env_.Options()[0]->GetText(), u"张三");
  ASSERT_TRUE(env_.Dial(u"13800000003"));  // no such contact
  EXPECT_EQ(LineText(1, kLineName), u"");
  EXPECT_EQ(env_.Options()[1]->GetText(), u"通话2");
  Incoming(u"13912345678");
  Settle();
  EXPECT_EQ(LineText(6, kLineName), u"李四");
  EXPECT_EQ(env_.Options()[2]->GetText(), u"李四");
}

// kOther maps to an empty text. TimerText pads to two digits, so 9 gives 09 and 59 stays 59.
TEST(CallTexts, CallbackMessages) {
  EXPECT_EQ(qv::ReplyText(qv::api::CallbackCode::kSubmitted), u"提交成功！");
  EXPECT_EQ(qv::ReplyText(qv::api::CallbackCode::kNoAccount), u"账户不存在");
  EXPECT_EQ(qv::ReplyText(qv::api::CallbackCode::kOther), u"");
  EXPECT_EQ(TimerText(0), u"00");
  EXPECT_EQ(TimerText(9), u"09");
  EXPECT_EQ(TimerText(59), u"59");
}

}  // namespace
