// Calls end to end: the main window places, answers and ends real SIP
// calls through kamailio; test phones are the far ends; the records land
// in the subscriber's call log file. Needs the test stack.
#include "app/phone_flow.h"
#include "call_e2e_env.h"
#include "ui/main/call_lines.h"
#include "ui/toolkit/foreground.h"

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/login/login_win.h"
#include "ui/toolkit/keep_until_exit.h"

namespace {

using calltest::CallE2ETest;
using calltest::Driver;
using calltest::kRegular;
using calltest::kTrial;
using qvtest::TestPhoneProcess;
using qvtest::WaitUntil;
using namespace std::chrono_literals;

// The line whose state the test phone reported last.
std::string LastState(TestPhoneProcess* phone, std::initializer_list<const char*> states) {
  const std::string t = phone->Transcript();
  size_t best = std::string::npos;
  std::string found;
  for (const char* s : states) {
    size_t at = t.rfind(std::string("state ") + s);
    if (at != std::string::npos && (best == std::string::npos || at > best)) {
      best = at;
      found = s;
    }
  }
  return found;
}

// True once the phone has received sound on its current call.
bool HearsSound(TestPhoneProcess* phone) {
  return WaitUntil([&] {
    phone->Send("stats");
    const std::string line = phone->WaitFor("stats");
    unsigned long received = 0;
    return std::sscanf(line.c_str(), "stats recv %lu", &received) == 1 && received > 0;
  });
}

bool Talking(TestPhoneProcess* phone) {
  return LastState(phone, {"StreamsRunning", "PausedByRemote"}) == "StreamsRunning";
}

TEST_F(CallE2ETest, OutgoingCallRingsIsAnsweredTalksAndIsHungUpBySubscriber) {
  QVUI* w = LogIn();
  EXPECT_EQ(w->subscriberKind, SubscriberKind::kRegular);
  auto* far = Phone();
  ASSERT_TRUE(window_.Dial(NumberOf(far)));
  // The engine's first report is shown at once, not at the next tick.
  EXPECT_EQ(window_.Text(u"callstatus"), u"等待接通");
  ASSERT_NE(far->WaitFor("state IncomingReceived"), "") << far->Transcript();
  ASSERT_TRUE(WaitState(0, qv::CallState::kRinging));
  window_.Tick();
  EXPECT_EQ(window_.Text(u"callstatus"), u"响铃");
  // The number's place, from the lookup service, for the line shown.
  ASSERT_TRUE(window_.driver().PumpUntil([&] { return !w->lineInfo[0][kLineLocation].empty(); }));
  window_.Tick();
  EXPECT_EQ(window_.Text(u"show_address"), w->lineInfo[0][kLineLocation]);

  far->Send("answer");
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  ASSERT_NE(far->WaitFor("state StreamsRunning"), "");
  window_.Tick(4);
  EXPECT_EQ(window_.Text(u"callstatus"), u"通话中");
  EXPECT_EQ(window_.Text(u"calledTimer_s"), u"04");
  // Sound flows both ways (the engine sends its WAV file).
  EXPECT_TRUE(HearsSound(far)) << far->Transcript();

  // The call ends at once, at both ends; the window does not wait for the
  // engine: it records the call and shows it ending.
  const auto click = std::chrono::steady_clock::now();
  ASSERT_TRUE(window_.driver().Click(w, u"hangupBtn"));
  EXPECT_EQ(window_.Text(u"callstatus"), u"通话结束");
  EXPECT_EQ(window_.Records().size(), 1u);
  EXPECT_NE(far->WaitFor("state End"), "") << far->Transcript();
  // Tens of milliseconds here; the bound tells "at once" from the 3 s an
  // earlier release waited, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - click, std::chrono::milliseconds(1500));
  EXPECT_TRUE(WaitUntil([] { return !qv::LineHasCall(0); }));
  auto records = window_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].phone, NumberOf(far));
  EXPECT_EQ(records[0].timeLen, u"4秒");
  EXPECT_EQ(records[0].calledType, u"callOut");
  EXPECT_EQ(records[0].state, u"");
  EXPECT_TRUE(window_.Options().empty());
  // The engine's own end of the call writes no second record.
  window_.Tick(2);
  EXPECT_EQ(window_.Records().size(), 1u);
  // The service heard the number's lookup.
  EXPECT_NE(svctest::Control("requests", {{"path", "/smartresult-xml/search.s"}}).find(qv::ToUtf8(NumberOf(far))),
            std::string::npos);
}

TEST_F(CallE2ETest, FarEndHangsUp) {
  QVUI* w = LogIn();
  auto* far = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(window_.Dial(NumberOf(far)));
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  window_.Tick(2);
  far->Send("hangup");
  ASSERT_TRUE(WaitState(0, qv::CallState::kEnded));
  EXPECT_FALSE(qv::LineHasCall(0));
  window_.Tick();
  auto records = window_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].state, u"Call terminated");
  EXPECT_EQ(records[0].timeLen, u"2秒");
  EXPECT_EQ(w->currentLine, -1);
  EXPECT_FALSE(w->hangupButton->IsEnabled());
}

TEST_F(CallE2ETest, DeclinedOrUnreachableCallsFail) {
  LogIn();
  auto* busy = Phone({"--auto-decline", "busy"});
  auto* declining = Phone({"--auto-decline", "declined"});
  const std::u16string nobody = qv::Widen(qvtest::UniqueNumber());  // not registered: 404
  const std::u16string numbers[] = {NumberOf(busy), NumberOf(declining), nobody};
  for (const auto& number : numbers) {
    SCOPED_TRACE(qv::ToUtf8(number));
    const size_t before = window_.Records().size();
    ASSERT_TRUE(window_.Dial(number));
    ASSERT_TRUE(WaitState(0, qv::CallState::kFailed)) << static_cast<int>(qv::LineState(0));
    // Shown at once, and still readable seconds later.
    ASSERT_TRUE(PumpUntil([&] { return window_.Text(u"callstatus") == u"呼叫失败"; }));
    window_.Tick(2);
    EXPECT_EQ(window_.Text(u"callstatus"), u"呼叫失败");
    EXPECT_EQ(window_.Text(u"calledUserName"), number);
    auto records = window_.Records();
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back().phone, number);
    EXPECT_EQ(records.back().state, u"Call failed");
    EXPECT_EQ(records.back().timeLen, u"");
    EXPECT_TRUE(window_.Options().empty());
    // The engine lets go of the call before the next one.
    ASSERT_TRUE(WaitUntil([] { return !qv::LineHasCall(0); }));
  }
}

TEST_F(CallE2ETest, IncomingCallIsAnnouncedAnsweredAndEnded) {
  QVUI* w = LogIn();
  auto* caller = Phone();
  ASSERT_TRUE(window_.driver().Click(w, u"closebtn"));  // in the tray
  caller->Send("call " + qv::ToUtf8(kRegular.phone));
  ASSERT_TRUE(WaitIncoming());
  window_.Tick();
  EXPECT_TRUE(Driver::IsVisible(w));
  EXPECT_EQ(window_.platform().Foreground(), w->mainHwnd);
  EXPECT_TRUE(w->answerButton->IsVisible());
  EXPECT_EQ(w->peerNumber, NumberOf(caller));
  EXPECT_EQ(window_.Text(u"callstatus"), u"来电..");
  EXPECT_EQ(window_.Text(u"calledUserName"), NumberOf(caller));

  ASSERT_TRUE(window_.driver().Click(w, u"answer_btn"));
  EXPECT_FALSE(w->answerButton->IsVisible());
  ASSERT_NE(caller->WaitFor("state StreamsRunning"), "") << caller->Transcript();
  ASSERT_TRUE(WaitState(6, qv::CallState::kAnswered));
  window_.Tick(2);
  EXPECT_EQ(window_.Text(u"callstatus"), u"通话中");
  caller->Send("hangup");
  ASSERT_TRUE(WaitState(6, qv::CallState::kEnded));
  window_.Tick();
  auto records = window_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].phone, NumberOf(caller));
  EXPECT_EQ(records[0].calledType, u"callIn");
  EXPECT_EQ(records[0].state, u"answered");
  EXPECT_EQ(records[0].timeLen, u"2秒");
  EXPECT_TRUE(window_.Options().empty());
}

TEST_F(CallE2ETest, IncomingCallAnsweredThenHungUpBySubscriber) {
  QVUI* w = LogIn();
  auto* caller = Phone();
  caller->Send("call " + qv::ToUtf8(kRegular.phone));
  ASSERT_TRUE(WaitIncoming());
  window_.Tick();
  ASSERT_TRUE(window_.driver().Click(w, u"answer_btn"));
  ASSERT_NE(caller->WaitFor("state StreamsRunning"), "");
  ASSERT_TRUE(window_.driver().Click(w, u"hangupBtn"));  // line 6: no wait
  EXPECT_NE(caller->WaitFor("state End"), "");
  auto records = window_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].state, u"answered");
}

// An incoming call that is not answered is recorded missed, with the
// caller's number, however it ends; the window learns of each step without
// waiting for a tick.
TEST_F(CallE2ETest, UnansweredIncomingCallsAreMissed) {
  struct Case {
    const char* name;
    const char* caller;  // what the caller does once it rings ("": nothing)
  };
  const Case cases[] = {
      {"the caller gives up after a second", "hangup 1"},
      {"the engine gives up (its time-out, Busy in this release)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine's ring time-out from its factory settings: 3 s, not 30.
    window_.Close();
    qv::ShutdownSipEngine();
    // In the engine's own folder: the working folder's files are not read.
    const std::string factory =
        std::filesystem::path(qv::ConfigFilePath().path).parent_path() / "veltophonerc.factory";
    std::ofstream(factory) << "[sip]\ninc_timeout=3\n";
    ASSERT_EQ(qv::StartSipEngine(), 0);
    QVUI* w = LogIn();
    auto* caller = Phone();
    caller->Send("call " + qv::ToUtf8(kRegular.phone));
    ASSERT_TRUE(PumpUntil([&] { return w->answerButton->IsVisible(); }));
    EXPECT_EQ(window_.Text(u"callstatus"), u"来电..");
    const size_t before = window_.Records().size();
    if (*c.caller) caller->Send(c.caller);
    ASSERT_TRUE(PumpUntil([&] { return window_.Records().size() > before; }));
    EXPECT_FALSE(w->answerButton->IsVisible());
    auto records = window_.Records();
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back().phone, NumberOf(caller));
    EXPECT_EQ(records.back().state, u"missed");
    EXPECT_EQ(records.back().timeLen, u"");
    EXPECT_EQ(records.back().calledType, u"callIn");
    EXPECT_TRUE(window_.Options().empty());
    EXPECT_EQ(window_.Text(u"callstatus"), u"未接听");
    EXPECT_EQ(window_.Text(u"calledUserName"), NumberOf(caller));
    EXPECT_NE(caller->WaitFor(*c.caller ? "state End" : "state Error"), "") << caller->Transcript();
    std::remove(factory.c_str());
  }
}

// Started in a fresh working folder (no settings file) with the engine's
// account saved by an earlier run, the login registers the account again:
// the engine keeps one credential and answers the server's challenge of
// the call.
TEST_F(CallE2ETest, LoginInAFreshFolderOverASavedAccountStillCalls) {
  ASSERT_TRUE(qvtest::SipServer::AddSubscriber(qv::ToUtf8(kRegular.phone), qv::ToUtf8(kRegular.password)));
  qv::RegisterSipAccount(kRegular.phone, kRegular.password, true);
  ASSERT_TRUE(WaitUntil([] { return qv::SipAccountRegistered(); }));
  qv::ShutdownSipEngine();
  const std::string fresh = home_->Path() + "/fresh";
  std::filesystem::create_directory(fresh);
  std::filesystem::current_path(fresh);
  ASSERT_EQ(qv::StartSipEngine(), 0);

  QVUI* main = tk::KeepUntilExit(new QVUI());
  theMainWindow = main;
  PhoneFlow flow;
  LoginWin* login = flow.OpenLogin(false);
  ASSERT_NE(login, nullptr);
  Driver& driver = window_.driver();
  ASSERT_TRUE(driver.Type(login, u"user", kRegular.phone));
  ASSERT_TRUE(driver.Type(login, u"password", kRegular.password));
  ASSERT_TRUE(driver.Click(login, u"login_btn"));
  ASSERT_TRUE(PumpUntil([&] { return main->IsWindow(); }));
  ASSERT_TRUE(PumpUntil([&] { return main->subscriberKind == SubscriberKind::kRegular; }));
  ASSERT_TRUE(WaitUntil([] { return qv::SipAccountRegistered(); }));

  main->numberInput->SetText(u"600600");  // the demo callee answers after a second
  ASSERT_TRUE(driver.Click(main, u"CalledBtn"));
  ASSERT_TRUE(PumpUntil([&] { return main->lineStates[0] == qv::CallState::kAnswered; }))
      << qv::ToUtf8(main->lineInfo[0][kLineStatus]);
  EXPECT_EQ(Driver::Find(main, u"callstatus")->GetText(), u"通话中");
  ASSERT_TRUE(driver.Click(main, u"hangupBtn"));
  qv::WaitForTerminations();
  main->DestroyWindow();
  theMainWindow = nullptr;
  qv::ShutdownSipEngine();

  std::ifstream file(qv::ConfigFilePath().path);
  std::string line;
  int entries = 0;
  while (std::getline(file, line)) entries += line == "username=" + qv::ToUtf8(kRegular.phone) ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST_F(CallE2ETest, TwoThenSevenLines) {
  QVUI* w = LogIn();
  std::vector<TestPhoneProcess*> far;
  for (int i = 0; i < 6; ++i) far.push_back(Phone({"--auto-answer", "0"}));
  auto* seventh = Phone();
  // One call at a time: the engine takes no new call while another rings.
  auto call = [&](int line, const std::function<void()>& place) {
    place();
    EXPECT_EQ(w->currentLine, line);
    EXPECT_TRUE(WaitState(line, qv::CallState::kAnswered)) << line << ": " << static_cast<int>(qv::LineState(line));
    EXPECT_NE(far[line]->WaitFor("state StreamsRunning"), "");
  };
  for (int line = 0; line < 2; ++line) call(line, [&] { window_.Dial(NumberOf(far[line])); });
  window_.Tick();
  EXPECT_EQ(window_.Options().size(), 2u);
  EXPECT_TRUE(w->callButton->IsEnabled());
  for (int line = 2; line < 5; ++line) call(line, [&] { window_.Dial(NumberOf(far[line])); });
  EXPECT_EQ(window_.Options().size(), 5u);
  EXPECT_FALSE(w->callButton->IsEnabled());
  // The sixth from a contact's call button: line 5.
  call(5, [&] {
    w->selectedContactPhone = NumberOf(far[5]);
    w->selectedContactName = u"赵六";
    w->RequestCall(CallSource::kContact);
  });
  // The seventh, from a record, with lines 0-5 busy: refused, no SIP call;
  // the incoming line stays free for a caller.
  w->selectedRecordPhone = NumberOf(seventh);
  w->selectedRecordName = u"";
  w->RequestCall(CallSource::kRecord);
  EXPECT_EQ(w->currentLine, 5);
  EXPECT_TRUE(w->lineInfo[6][kLineNumber].empty());
  EXPECT_FALSE(qv::LineHasCall(6));
  window_.Tick();
  EXPECT_EQ(window_.Options().size(), 6u);
  for (int line = 0; line < 6; ++line) EXPECT_EQ(w->lineInfo[line][kLineStatus], u"通话中") << line;

  // The far ends hang up; one poll ends all six lines.
  for (auto* phone : far) phone->Send("hangup");
  for (int line = 0; line < 6; ++line) EXPECT_TRUE(WaitState(line, qv::CallState::kEnded)) << line;
  window_.Tick();
  EXPECT_TRUE(window_.Options().empty());
  EXPECT_TRUE(w->callButton->IsEnabled());
  auto records = window_.Records();
  ASSERT_EQ(records.size(), 6u);
  // In the order the calls ended.
  for (int line = 0; line < 6; ++line) {
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const qv::CallRecord& r) { return r.phone == NumberOf(far[line]); });
    ASSERT_NE(it, records.end()) << line;
    EXPECT_EQ(it->state, u"Call terminated");
    if (line == 5) {
      EXPECT_EQ(it->calledUser, u"赵六");
    }
  }
  // Nothing was sent for the seventh: its phone never rang.
  EXPECT_FALSE(seventh->Seen("state IncomingReceived"));
}

TEST_F(CallE2ETest, ShowNumberPrefixReachesTheServerOnly) {
  QVUI* w = LogIn();
  const std::string number = qvtest::UniqueNumber();
  auto* far = Phone({"--auto-answer", "0"}, "512" + number);  // what the server routes to
  ASSERT_TRUE(window_.driver().Click(w, u"whetherShowPhoen"));
  ASSERT_TRUE(window_.Dial(qv::Widen(number)));
  EXPECT_NE(far->WaitFor("state StreamsRunning"), "") << far->Transcript();
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  EXPECT_EQ(w->lineInfo[0][kLineNumber], qv::Widen(number));
  window_.Tick();
  EXPECT_EQ(window_.Text(u"calledUserName"), qv::Widen(number));
  far->Send("hangup");
  ASSERT_TRUE(WaitState(0, qv::CallState::kEnded));
  window_.Tick();
  auto records = window_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].phone, qv::Widen(number));
  // The lookup asked for the number as dialled.
  const std::string lookups = svctest::Control("requests", {{"path", "/smartresult-xml/search.s"}});
  EXPECT_NE(lookups.find("\"q\":\"" + number + "\""), std::string::npos) << lookups;
}

TEST_F(CallE2ETest, TrialSubscriberGetsACallbackRequestForEachResult) {
  QVUI* w = LogIn(kTrial);
  ASSERT_EQ(w->subscriberKind, SubscriberKind::kTrial);
  EXPECT_EQ(w->userNameLabel->GetText(), u"13900000002体验用户");
  struct Case {
    const char* script;  // scripted result; null for the service's own answer
    std::u16string_view message;
    std::u16string_view number = u"02*12345678";  // not checked for a callback
  };
  const Case cases[] = {
      {nullptr, u"提交成功！", u"13800000009"},
      {nullptr, u"号码错误，请注意本地外地固定电话号码须加区号！"},
      {"-2", u"密码错误"},
      {"-3", u"号码错误，请注意本地外地固定电话号码须加区号！"},
      {"-4", u"账户不存在"},
      {"-7", u"账户不存在"},
      {"-8", u"号码已过期"},
      {"-9", u"您的余额不足，请充值！"},
      {"-10", u"帐户已被冻结，请联系客服人员!"},
      {"-1", u""},
      {"", u""},  // a reply without a result
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script ? c.script : "service");
    svctest::Control("requests/clear");
    if (c.script != nullptr) {
      if (*c.script) svctest::Control("script", {{"path", "/call"}, {"result", c.script}});
      else svctest::Control("script", {{"path", "/call"}, {"body", "{}"}});
    }
    window_.platform().ClearRecords();
    ASSERT_TRUE(window_.Dial(c.number));
    // The answer comes back to the window, which kept running meanwhile.
    ASSERT_TRUE(window_.driver().PumpUntil([] { return tk::ForegroundWorkPending() == 0; }));
    auto boxes = window_.Boxes();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"您当前是体验用户，只能使用回拨功能！");
    EXPECT_EQ(boxes[0].owner, w->mainHwnd);
    if (c.message.empty()) {
      EXPECT_EQ(boxes.size(), 1u);
    } else {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text, c.message);
      EXPECT_EQ(boxes[1].caption, u"提示");
      EXPECT_EQ(boxes[1].owner, nullptr);
    }
    const std::string requests = svctest::Control("requests", {{"path", "/call"}});
    EXPECT_NE(requests.find("\"called\":\"" + qv::ToUtf8(c.number) + "\""), std::string::npos) << requests;
    EXPECT_NE(requests.find("\"uid\":\"10002\""), std::string::npos) << requests;
    EXPECT_NE(requests.find("\"pv\":\"pc\""), std::string::npos) << requests;
    EXPECT_NE(requests.find("\"v\":\"1.2\""), std::string::npos) << requests;
    // No line, no option, the box keeps the number, no record.
    EXPECT_TRUE(window_.Options().empty());
    EXPECT_EQ(window_.Text(u"input_phoneText"), c.number);
  }
  EXPECT_TRUE(window_.Records().empty());
  EXPECT_FALSE(qv::LineHasCall(0));
}

// How many times `text` occurs in `in`.
size_t Count(const std::string& in, const std::string& text) {
  size_t n = 0;
  for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
  return n;
}

// The stand-in for the trial demo subscriber's mobile (started by the
// stack): what it printed so far.
std::string MobileLog() {
  std::ifstream file(qvtest::SipServer::RunDir() + "/mobile.log");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stand-in mobile has no call: a callback left by an earlier test (it
// answers after 2 s and holds up to 30 s) would make it answer busy.
bool MobileIdle() {
  const std::string log = MobileLog();
  return Count(log, "state IncomingReceived") == Count(log, "state Released");
}

TEST_F(CallE2ETest, TrialCallbackRingsTheMobileThenTheNumberNeverTheSoftphone) {
  ASSERT_TRUE(WaitUntil(MobileIdle, std::chrono::seconds(60))) << MobileLog();
  QVUI* w = LogIn(kTrial);
  auto* far = Phone({"--auto-answer", "0"});
  const size_t mobileRings = Count(MobileLog(), "state IncomingReceived");
  svctest::Control("requests/clear");
  ASSERT_TRUE(window_.Dial(NumberOf(far)));
  ASSERT_TRUE(window_.driver().PumpUntil([] { return tk::ForegroundWorkPending() == 0; }));
  auto boxes = window_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, u"提交成功！");
  // The service rings the subscriber's mobile; once that answers, it calls
  // the number asked for from its own number, through the SIP server.
  EXPECT_TRUE(WaitUntil([&] { return Count(MobileLog(), "state IncomingReceived") > mobileRings; })) << MobileLog();
  const std::string ring = far->WaitFor("state IncomingReceived");
  EXPECT_NE(ring.find("sip:600600@"), std::string::npos) << far->Transcript();
  EXPECT_NE(far->WaitFor("state StreamsRunning"), "") << far->Transcript();
  // The softphone itself never rang, and asked once.
  window_.platform().RunPending();
  EXPECT_EQ(qv::LineState(qv::kIncomingLine), qv::CallState::kNone);
  EXPECT_FALSE(w->answerButton->IsVisible());
  EXPECT_EQ(window_.Boxes().size(), 2u);
  EXPECT_EQ(Count(svctest::Control("requests", {{"path", "/call"}}), "\"called\":"), 1u);
  // The number hangs up: the service ends the mobile's leg too.
  const size_t mobileEnds = Count(MobileLog(), "state End");
  far->Send("hangup");
  EXPECT_TRUE(WaitUntil([&] { return Count(MobileLog(), "state End") > mobileEnds; })) << MobileLog();
}

TEST_F(CallE2ETest, TrialSubscribersIncomingCallRingsAndAsksForNoCallback) {
  // A caller's number is never called back on the subscriber's account:
  // the call rings on the incoming line like any other.
  QVUI* w = LogIn(kTrial);
  auto* caller = Phone();
  svctest::Control("requests/clear");
  caller->Send("call " + qv::ToUtf8(kTrial.phone));
  ASSERT_TRUE(WaitIncoming());
  ASSERT_TRUE(PumpUntil([&] { return w->answerButton->IsVisible(); }));
  EXPECT_TRUE(window_.Boxes().empty());
  ASSERT_EQ(window_.Options().size(), 1u);
  EXPECT_EQ(w->lineInfo[qv::kIncomingLine][kLineNumber], NumberOf(caller));
  window_.Tick(3);
  const std::string requests = svctest::Control("requests", {{"path", "/call"}});
  EXPECT_EQ(Count(requests, "\"called\":"), 0u) << requests;
  caller->Send("hangup");
  ASSERT_TRUE(WaitState(qv::kIncomingLine, qv::CallState::kMissed));
}

// ---- Several calls: the selected line is the line talked on ----

TEST_F(CallE2ETest, SelectingALineResumesItAndHoldsTheOther) {
  QVUI* w = LogIn();
  auto* a = Phone({"--auto-answer", "0"});
  auto* b = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(window_.Dial(NumberOf(a)));
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  ASSERT_NE(a->WaitFor("state StreamsRunning"), "");

  // Calling B holds A.
  ASSERT_TRUE(window_.Dial(NumberOf(b)));
  EXPECT_NE(a->WaitFor("state PausedByRemote"), "") << a->Transcript();
  ASSERT_TRUE(WaitState(1, qv::CallState::kAnswered));
  ASSERT_NE(b->WaitFor("state StreamsRunning"), "");
  window_.Tick();
  EXPECT_EQ(w->currentLine, 1);
  // A still counts as talking: the status and talk time go on.
  EXPECT_EQ(w->lineInfo[0][kLineStatus], u"通话中");

  // Selecting A's option: A is resumed, B held.
  // (While the engine is still busy with the last change, the poll makes
  // the selection good as soon as it can.)
  ASSERT_TRUE(window_.driver().Click(w, window_.Options()[0]));
  EXPECT_EQ(w->currentLine, 0);
  EXPECT_TRUE(TickUntil([&] { return Talking(a); })) << a->Transcript();
  EXPECT_NE(b->WaitFor("state PausedByRemote"), "") << b->Transcript();

  // B hangs up: A keeps the sound.
  b->Send("hangup");
  ASSERT_TRUE(WaitState(1, qv::CallState::kEnded));
  window_.Tick(3);
  ASSERT_EQ(window_.Options().size(), 1u);
  EXPECT_TRUE(window_.Options()[0]->IsSelected());
  EXPECT_TRUE(Talking(a)) << a->Transcript();
  EXPECT_EQ(window_.Records().size(), 1u);
  EXPECT_EQ(window_.Records()[0].state, u"Call terminated");
}

TEST_F(CallE2ETest, EndingTheTalkingLineResumesTheFirstRemaining) {
  QVUI* w = LogIn();
  auto* a = Phone({"--auto-answer", "0"});
  auto* b = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(window_.Dial(NumberOf(a)));
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  ASSERT_TRUE(window_.Dial(NumberOf(b)));
  ASSERT_NE(a->WaitFor("state PausedByRemote"), "");
  ASSERT_TRUE(WaitState(1, qv::CallState::kAnswered));
  ASSERT_NE(b->WaitFor("state StreamsRunning"), "");
  b->Send("hangup");
  ASSERT_TRUE(WaitState(1, qv::CallState::kEnded));
  window_.Tick();
  EXPECT_EQ(w->currentLine, 0);
  EXPECT_NE(a->WaitFor("state StreamsRunning"), "") << a->Transcript();
}

TEST_F(CallE2ETest, SelectionMadeWhileAnotherCallRingsTakesEffectWhenItCan) {
  QVUI* w = LogIn();
  auto* a = Phone({"--auto-answer", "0"});
  auto* b = Phone();  // rings until told
  ASSERT_TRUE(window_.Dial(NumberOf(a)));
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  ASSERT_NE(a->WaitFor("state StreamsRunning"), "");
  ASSERT_TRUE(window_.Dial(NumberOf(b)));
  ASSERT_NE(b->WaitFor("state IncomingReceived"), "");
  ASSERT_NE(a->WaitFor("state PausedByRemote"), "");
  ASSERT_TRUE(window_.driver().Click(w, window_.Options()[0]));  // A, while B rings
  b->Send("answer");
  ASSERT_TRUE(WaitState(1, qv::CallState::kAnswered));
  ASSERT_TRUE(TickUntil([&] { return Talking(a); })) << a->Transcript();
  EXPECT_NE(b->WaitFor("state PausedByRemote"), "") << b->Transcript();
  EXPECT_EQ(w->currentLine, 0);
}

TEST_F(CallE2ETest, AnsweringHoldsTheCurrentCall) {
  QVUI* w = LogIn();
  auto* a = Phone({"--auto-answer", "0"});
  auto* caller = Phone();
  ASSERT_TRUE(window_.Dial(NumberOf(a)));
  ASSERT_TRUE(WaitState(0, qv::CallState::kAnswered));
  ASSERT_NE(a->WaitFor("state StreamsRunning"), "");
  caller->Send("call " + qv::ToUtf8(kRegular.phone));
  ASSERT_TRUE(WaitIncoming());
  window_.Tick();
  ASSERT_TRUE(window_.driver().Click(w, window_.Options()[0]));  // looks at A again before answering
  ASSERT_TRUE(window_.driver().Click(w, u"answer_btn"));
  EXPECT_NE(a->WaitFor("state PausedByRemote"), "") << a->Transcript();
  EXPECT_NE(caller->WaitFor("state StreamsRunning"), "") << caller->Transcript();
  EXPECT_EQ(w->currentLine, 6);
  window_.Tick(2);
  EXPECT_TRUE(Talking(caller)) << caller->Transcript();  // the answered call keeps the sound

  // Back to A.
  ASSERT_TRUE(window_.driver().Click(w, window_.Options()[0]));
  EXPECT_TRUE(TickUntil([&] { return Talking(a); })) << a->Transcript();
  EXPECT_NE(caller->WaitFor("state PausedByRemote"), "") << caller->Transcript();
}

TEST_F(CallE2ETest, InviteRefusedWhileAnotherRingsFailsAndIsRecorded) {
  QVUI* w = LogIn();
  auto* a = Phone();  // rings without answering
  auto* b = Phone({"--auto-answer", "0"});
  ASSERT_TRUE(window_.Dial(NumberOf(a)));
  ASSERT_NE(a->WaitFor("state IncomingReceived"), "");
  ASSERT_TRUE(window_.Dial(NumberOf(b)));
  EXPECT_EQ(qv::LineState(1), qv::CallState::kFailed);  // at once
  window_.Tick();
  auto records = window_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].phone, NumberOf(b));
  EXPECT_EQ(records[0].state, u"Call failed");
  EXPECT_TRUE(w->lineInfo[1][kLineNumber].empty());
  EXPECT_EQ(window_.Options().size(), 1u);
  EXPECT_EQ(w->currentLine, 0);
  EXPECT_FALSE(b->Seen("state IncomingReceived"));
  // The ringing call goes on.
  a->Send("answer");
  EXPECT_TRUE(WaitState(0, qv::CallState::kAnswered));
}

}  // namespace
