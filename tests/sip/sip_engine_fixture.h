// A running engine in a private home folder, sending a WAV file as audio,
// with a subscriber of its own at the SIP server.
#pragma once

#include "sip/sip.h"
#include "sip_test_support.h"
#include "storage/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

class SipEngineTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "pass-1234";

  void SetUp() override {
    ASSERT_FALSE(qvtest::SipServer::RunDir().empty()) << "no SIP server (scripts/kamailio start)";
    setenv("QV_SIP_USE_FILES", QV_TEST_WAV, 1);
    home_ = std::make_unique<qvtest::TempHome>();
    ASSERT_EQ(qv::StartSipEngine(), 0);
    me_ = qvtest::UniqueNumber();
    ASSERT_TRUE(qvtest::SipServer::AddSubscriber(me_, kPassword));
  }

  void TearDown() override {
    qv::ShutdownSipEngine();
    home_.reset();
    unsetenv("QV_SIP_USE_FILES");
  }

  void RegisterMe() {
    qv::RegisterSipAccount(qv::Widen(me_), qv::Widen(kPassword), true);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return qvtest::SipServer::Registered(me_); })) << "no registration";
    ASSERT_TRUE(qvtest::WaitUntil([] { return qv::SipAccountRegistered(); })) << "no registration";
  }

  // A registered test phone with a number of its own.
  std::unique_ptr<qvtest::TestPhoneProcess> Phone(std::vector<std::string> args = {}) {
    std::string number = qvtest::UniqueNumber();
    EXPECT_TRUE(qvtest::SipServer::AddSubscriber(number, "far-end"));
    auto phone = std::make_unique<qvtest::TestPhoneProcess>(number, "far-end", std::move(args));
    numbers_[phone.get()] = number;
    EXPECT_NE(phone->WaitFor("registered"), "") << phone->Transcript();
    return phone;
  }

  std::string NumberOf(qvtest::TestPhoneProcess* phone) { return numbers_[phone]; }

  // Waits until the line's latest event is `state`.
  bool WaitState(int line, qv::CallState state, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return qvtest::WaitUntil([&] { return qv::LineState(line) == state; }, limit);
  }

  // Every event queued so far, oldest first (the queue is drained into it).
  const std::vector<qv::CallEvent>& Events() {
    for (auto& event : qv::TakeCallEvents()) events_.push_back(std::move(event));
    return events_;
  }
  // The states of the line's events so far, in order.
  std::vector<qv::CallState> StatesOf(int line) {
    std::vector<qv::CallState> states;
    for (const auto& event : Events())
      if (event.line == line) states.push_back(event.state);
    return states;
  }
  // The line's last event so far.
  qv::CallEvent LastOf(int line) {
    qv::CallEvent last;
    for (const auto& event : Events())
      if (event.line == line) last = event;
    return last;
  }

  std::string State(int line) { return std::to_string(static_cast<int>(qv::LineState(line))); }

  std::vector<qv::CallEvent> events_;
  std::unique_ptr<qvtest::TempHome> home_;
  std::string me_;
  std::map<qvtest::TestPhoneProcess*, std::string> numbers_;
};
