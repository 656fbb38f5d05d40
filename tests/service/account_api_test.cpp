// The account API server and the message server, port 8899, in the
// phone's request forms.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "service_client.h"

namespace svctest {
namespace {

const std::string kRegular = "13800000001";   // uid 10001, package, 58.60
const std::string kTrial = "13900000002";     // uid 10002, 5.00
const std::string kFrozen = "13700000003";    // uid 10003
const std::string kExpired = "13600000004";   // uid 10004
const std::string kNoMoney = "13500000005";   // uid 10005
const std::string kClosed = "13400000006";    // uid 10006
const std::string kPassword = "123456";

class AccountApi : public ::testing::Test {
 protected:
  void SetUp() override { ResetService(); }
};

// The login request of the login window.
std::string Login(const std::string& phone, const std::string& password,
                  const std::string& sign = "") {
  // Login uses the same /reg target as Register, with agent_id fixed at -1, while Register sends
  // the agent given (empty by default). The tables below show the difference: kRegular logs in
  // with result 0 here but is refused with -1 as a registration. An empty sign means the helper
  // fills in Sign(phone).
  return Get(kApi, Target("/reg", {{"phone", phone},
                                   {"pwd", Scramble(password)},
                                   {"agent_id", "-1"},
                                   {"sign", sign.empty() ? Sign(phone) : sign},
                                   {"pv", "pc"},
                                   {"v", "1.2"}}))
      .body;
}

// An empty agent is sent as an empty agent_id. A non-numeric one such as "x1" is refused with -1,
// the same code as a number that already has an account.
std::string Register(const std::string& phone, const std::string& password,
                     const std::string& agent = "", const std::string& sign = "") {
  return Get(kApi, Target("/reg", {{"phone", phone},
                                   {"pwd", Scramble(password)},
                                   {"agent_id", agent},
                                   {"sign", sign.empty() ? Sign(phone) : sign},
                                   {"pv", "pc"},
                                   {"v", "1.2"}}))
      .body;
}

// Callback signs the uid rather than a phone number. A sign made for uid 10001 on a request for
// 10002 gives -6.
std::string Callback(const std::string& uid, const std::string& password, const std::string& called,
                     const std::string& sign = "") {
  return Get(kApi, Target("/call", {{"uid", uid},
                                    {"pwd", Scramble(password)},
                                    {"called", called},
                                    {"pv", "pc"},
                                    {"v", "1.2"},
                                    {"sign", sign.empty() ? Sign(uid) : sign}}))
      .body;
}

// Balance is the only helper that sends the password plain, not through Scramble, and it sends no
// pv or v. The test of the balance query expects a scrambled password here to be refused with -2.
std::string Balance(const std::string& uid, const std::string& plain, const std::string& sign = "") {
  return Get(kApi, Target("/search_balance",
                          {{"sign", sign.empty() ? Sign(uid) : sign}, {"uid", uid}, {"pwd", plain}}))
      .body;
}

// UserType carries no password at all, only the number and its sign.
std::string UserType(const std::string& phone, const std::string& sign = "") {
  return Get(kApi, Target("/user_type", {{"phone", phone}, {"sign", sign.empty() ? Sign(phone) : sign}})).body;
}

// The sign is taken from the old number, the one the account has before the change.
std::string ChangePhone(const std::string& oldPhone, const std::string& newPhone, const std::string& password,
                        const std::string& sign = "") {
  return Get(kApi, Target("/change_phone", {{"old_phone", oldPhone},
                                            {"new_phone", newPhone},
                                            {"pwd", Scramble(password)},
                                            {"sign", sign.empty() ? Sign(oldPhone) : sign}}))
      .body;
}

// Both the old and the new password are scrambled. The new one is still checked for length and
// spaces, since "abcd" and "with space" are refused with -3.
std::string ChangePwd(const std::string& phone, const std::string& oldPwd, const std::string& newPwd,
                      const std::string& sign = "") {
  return Get(kApi, Target("/change_pwd", {{"phone", phone},
                                          {"old_pwd", Scramble(oldPwd)},
                                          {"new_pwd", Scramble(newPwd)},
                                          {"sign", sign.empty() ? Sign(phone) : sign}}))
      .body;
}

// In each case an empty sign lets the helper sign the phone itself. Either a sign made for another
// number or an arbitrary 32-character hex string gives -6.
TEST_F(AccountApi, LoginAnswersTheResultOfEveryCase) {
  struct Case {
    std::string phone, password, sign, result;
  } cases[] = {
      {kRegular, kPassword, "", "0"},
      {kTrial, kPassword, "", "0"},
      {kRegular, "654321", "", "-2"},
      {kRegular, "", "", "-2"},
      {"13811112222", kPassword, "", "-3"},   // no such account
      {"1380000000", kPassword, "", "-3"},    // ten digits
      {"23800000001", kPassword, "", "-3"},   // not a mobile number
      {kClosed, kPassword, "", "-3"},
      {kFrozen, kPassword, "", "-1"},
      {kRegular, kPassword, Sign(kTrial), "-6"},
      {kRegular, kPassword, "0123456789abcdef0123456789abcdef", "-6"},
  };
  // On a failure the message shows the phone, the password and the whole reply, so the failing row
  // of the table can be found.
  for (const Case& c : cases) {
    std::string reply = Login(c.phone, c.password, c.sign);
    EXPECT_EQ(Field(reply, "result"), c.result) << c.phone << " / " << c.password << ": " << reply;
  }
  // The exact comparison also fixes the order of the fields and shows that uid is sent as a JSON
  // string, not a number.
  EXPECT_EQ(Login(kRegular, kPassword), "{\"result\":\"0\",\"uid\":\"10001\"}");
  EXPECT_EQ(Field(Login(kTrial, kPassword), "uid"), "10002");
}

TEST_F(AccountApi, RegistrationCreatesATrialAccountThatCanLogIn) {
  // The new account gets a uid that is not known beforehand. It is read from the reply and then
  // compared with the uid of the login that follows.
  std::string reply = Register("15811112222", "pass_word#1");
  ASSERT_EQ(Field(reply, "result"), "0") << reply;
  std::string uid = Field(reply, "uid");
  EXPECT_FALSE(uid.empty());
  reply = Login("15811112222", "pass_word#1");
  EXPECT_EQ(Field(reply, "result"), "0");
  EXPECT_EQ(Field(reply, "uid"), uid);
  EXPECT_EQ(Field(UserType("15811112222"), "type"), "0");
  reply = Balance(uid, "pass_word#1");
  EXPECT_EQ(Field(reply, "balance"), "5.00");
  // An account with no package reports an empty package field, the same as kTrial does in the
  // balance test.
  EXPECT_EQ(Field(reply, "package"), "");
  // An agent's registration carries its number.
  EXPECT_EQ(Field(Register("15811113333", "secret", "1024"), "result"), "0");
  // The phone scrambles only the first 32 characters of a password, at the
  // registration and at every login alike.
  std::string longPassword(40, 'k');
  EXPECT_EQ(Field(Register("15811114444", longPassword), "result"), "0");
  EXPECT_EQ(Field(Login("15811114444", longPassword), "result"), "0");
}

// A phone with a letter ("1581111222a") is refused with -3, like a number that is too short. A
// password that is too short or contains a space is refused with -2.
TEST_F(AccountApi, RegistrationRefusals) {
  struct Case {
    std::string phone, password, agent, sign, result;
  } cases[] = {
      {kRegular, "secret", "", "", "-1"},          // the number has an account
      {"600600", "secret", "", "", "-3"},          // not a mobile number
      {"15811112222", "abcd", "", "", "-2"},       // too short
      {"15811112222", "pass word", "", "", "-2"},  // a space
      {"15811112222", "secret", "x1", "", "-1"},   // agent id not a number
      {"15811112222", "secret", "", Sign(kRegular), "-6"},
      {"1581111222a", "secret", "", "", "-3"},
  };
  for (const Case& c : cases) {
    std::string reply = Register(c.phone, c.password, c.agent, c.sign);
    EXPECT_EQ(Field(reply, "result"), c.result) << c.phone << " / " << c.password << ": " << reply;
  }
}

TEST_F(AccountApi, UserTypeTellsTrialFromRegular) {
  EXPECT_EQ(UserType(kRegular), "{\"result\":\"0\",\"type\":\"1\"}");
  EXPECT_EQ(Field(UserType(kTrial), "type"), "0");
  EXPECT_EQ(Field(UserType("15899998888"), "result"), "-4");
  EXPECT_EQ(Field(UserType(kClosed), "result"), "-4");
  std::string reply = UserType(kRegular, Sign(kTrial));
  EXPECT_EQ(Field(reply, "result"), "-6");
  EXPECT_EQ(Field(reply, "type"), "");
}

TEST_F(AccountApi, CallbackRequestRingsTheSubscriber) {
  EXPECT_EQ(Callback("10002", kPassword, "13912345678"), "{\"result\":\"0\"}");
  // Control("rings") returns the rings recorded so far as JSON text. The test searches it for the
  // subscriber, the phone of uid 10002, paired with the called number.
  std::string rings = Control("rings");
  EXPECT_NE(rings.find("\"subscriber\":\"13900000002\",\"called\":\"13912345678\""), std::string::npos) << rings;
  // A fixed number with its area code, and a number of this service.
  EXPECT_EQ(Field(Callback("10002", kPassword, "01065529988"), "result"), "0");
  // 600600 is accepted as a called number, although the registration table refuses it with -3 as
  // an account's phone.
  EXPECT_EQ(Field(Callback("10002", kPassword, "600600"), "result"), "0");
}

TEST_F(AccountApi, CallbackRequestRefusals) {
  struct Case {
    std::string uid, password, called, sign, result;
  } cases[] = {
      {"10002", "654321", "13912345678", "", "-2"},
      {"10002", kPassword, "65529988", "", "-3"},       // fixed number without area code
      {"10002", kPassword, "139123456", "", "-3"},      // too short for a mobile
      {"10002", kPassword, "1391234567a", "", "-3"},
      {"10002", kPassword, "", "", "-3"},
      {"10002", kPassword, "*139#", "", "-3"},
      {"99999", kPassword, "13912345678", "", "-4"},
      {"abc", kPassword, "13912345678", "", "-4"},
      {"10006", kPassword, "13912345678", "", "-7"},    // closed
      {"10004", kPassword, "13912345678", "", "-8"},    // expired
      {"10005", kPassword, "13912345678", "", "-9"},    // no money
      {"10003", kPassword, "13912345678", "", "-10"},   // frozen
      {"10002", kPassword, "13912345678", Sign("10001"), "-6"},
  };
  for (const Case& c : cases) {
    std::string reply = Callback(c.uid, c.password, c.called, c.sign);
    EXPECT_EQ(Field(reply, "result"), c.result) << c.uid << " " << c.called << ": " << reply;
  }
  // No refused request may ring anyone. This check relies on SetUp's reset having left the ring
  // list empty at the start of the test.
  EXPECT_EQ(Control("rings"), "[]");
}

// Account 10001 is the one with a package. 10002 has only the 5.00 a trial account also starts
// with after registering.
TEST_F(AccountApi, BalanceQueryReportsMoneyAndPackage) {
  std::string reply = Balance("10001", kPassword);
  EXPECT_EQ(Field(reply, "result"), "0") << reply;
  EXPECT_EQ(Field(reply, "balance"), "58.60");
  EXPECT_EQ(Field(reply, "package"), "product:18");
  EXPECT_EQ(Field(reply, "month_left_time"), "372");
  // Only the lengths of the date fields are checked, because their values depend on when the test
  // runs.
  EXPECT_EQ(Field(reply, "validate").size(), 10u);           // YYYY-MM-DD
  EXPECT_EQ(Field(reply, "exp_time").size(), 19u) << reply;  // YYYY-MM-DD HH:MM:SS
  reply = Balance("10002", kPassword);
  EXPECT_EQ(Field(reply, "balance"), "5.00");
  EXPECT_EQ(Field(reply, "package"), "");

  EXPECT_EQ(Field(Balance("10001", "654321"), "result"), "-2");
  // Sending the scrambled form in the plain field is refused with -2, so the server does not
  // accept both forms.
  EXPECT_EQ(Field(Balance("10001", Scramble(kPassword)), "result"), "-2");  // plain, not scrambled
  EXPECT_EQ(Field(Balance("10001", kPassword, Sign("10002")), "result"), "-6");
  // An unknown uid and a closed account (10006) get the same -4.
  EXPECT_EQ(Field(Balance("77777", kPassword), "result"), "-4");
  EXPECT_EQ(Field(Balance("10006", kPassword), "result"), "-4");
}

TEST_F(AccountApi, ChangeOfNumberMovesTheAccount) {
  EXPECT_EQ(ChangePhone(kRegular, "15012340000", kPassword), "{\"result\":\"0\"}");
  EXPECT_EQ(Field(Login("15012340000", kPassword), "uid"), "10001");
  EXPECT_EQ(Field(Login(kRegular, kPassword), "result"), "-3");
  EXPECT_EQ(Field(UserType("15012340000"), "type"), "1");
  // The old number is free for someone else.
  EXPECT_EQ(Field(Register(kRegular, "another"), "result"), "0");
}

// -4 covers a new number that already belongs to an account, including the account's own number.
// -5 is given to the account without money. An unknown or frozen old number gets -1.
TEST_F(AccountApi, ChangeOfNumberRefusals) {
  struct Case {
    std::string oldPhone, newPhone, password, sign, result;
  } cases[] = {
      {kRegular, "15012340000", "654321", "", "-2"},
      {kRegular, "1501234000", kPassword, "", "-3"},
      {kRegular, "abc", kPassword, "", "-3"},
      {kRegular, kTrial, kPassword, "", "-4"},
      {kRegular, kRegular, kPassword, "", "-4"},
      {kNoMoney, "15012340000", kPassword, "", "-5"},
      {kRegular, "15012340000", kPassword, Sign(kTrial), "-6"},
      {"15899990000", "15012340000", kPassword, "", "-1"},
      {kFrozen, "15012340000", kPassword, "", "-1"},
  };
  for (const Case& c : cases) {
    std::string reply = ChangePhone(c.oldPhone, c.newPhone, c.password, c.sign);
    EXPECT_EQ(Field(reply, "result"), c.result) << c.oldPhone << " -> " << c.newPhone << ": " << reply;
  }
  // After every refusal kRegular still logs in with its old number and password, so no refused
  // request changed the account.
  EXPECT_EQ(Field(Login(kRegular, kPassword), "result"), "0");
}

TEST_F(AccountApi, ChangeOfPasswordTakesEffectAtOnce) {
  EXPECT_EQ(ChangePwd(kRegular, kPassword, "n3w-Pass"), "{\"result\":\"0\"}");
  EXPECT_EQ(Field(Login(kRegular, "n3w-Pass"), "result"), "0");
  EXPECT_EQ(Field(Login(kRegular, kPassword), "result"), "-2");
  // The balance query checks the plain password, and it accepts the new one at once as well.
  EXPECT_EQ(Field(Balance("10001", "n3w-Pass"), "result"), "0");
}

// The replies of `clients` requests sent at once, each on its own
// connection: the service answers them on as many workers, each with its
// own database connection.
std::vector<std::string> AtOnce(int clients, const std::function<std::string()>& request) {
  // Each thread writes only its own slot, by index, so the vector needs no lock. It is sized
  // before any thread starts so that it is never reallocated.
  std::vector<std::string> replies(clients);
  // Each thread waits on the latch until all of them have arrived. The requests are therefore sent
  // together rather than one after another as the threads are created.
  std::latch start(clients);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    // replies, start and request are captured by reference. The join below keeps them alive until
    // every thread is done. i is captured by value because the loop changes it.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      replies[i] = request();
    });
  }
  for (auto& thread : threads) thread.join();
  return replies;
}

TEST_F(AccountApi, EveryWorkerSeesAChangeAtOnce) {
  constexpr int kClients = 12;
  // Workers that have answered before, their statements prepared.
  for (const std::string& reply : AtOnce(kClients, [] { return Login(kRegular, kPassword); })) {
    EXPECT_EQ(Field(reply, "uid"), "10001") << reply;
  }
  // ASSERT stops the test here if the change failed, since every later round depends on the new
  // password.
  ASSERT_EQ(ChangePwd(kRegular, kPassword, "n3w-Pass"), "{\"result\":\"0\"}");
  for (const std::string& reply : AtOnce(kClients, [] { return Login(kRegular, "n3w-Pass"); })) {
    EXPECT_EQ(Field(reply, "result"), "0") << reply;
  }
  for (const std::string& reply : AtOnce(kClients, [] { return Balance("10001", "n3w-Pass"); })) {
    EXPECT_EQ(Field(reply, "balance"), "58.60") << reply;
  }
  ASSERT_EQ(ChangePhone(kRegular, "15012340000", "n3w-Pass"), "{\"result\":\"0\"}");
  for (const std::string& reply : AtOnce(kClients, [] { return Login("15012340000", "n3w-Pass"); })) {
    EXPECT_EQ(Field(reply, "uid"), "10001") << reply;
  }
  // After the number change, every worker must report the old number as unknown (-4), not a
  // remembered row.
  for (const std::string& reply : AtOnce(kClients, [] { return UserType(kRegular); })) {
    EXPECT_EQ(Field(reply, "result"), "-4") << reply;
  }
}

// A frozen account is refused with -4 here, while a login to it gives -1 and a change of number
// gives -1.
TEST_F(AccountApi, ChangeOfPasswordRefusals) {
  struct Case {
    std::string phone, oldPwd, newPwd, sign, result;
  } cases[] = {
      {kRegular, "654321", "abcdef", "", "-2"},
      {kRegular, kPassword, "abcd", "", "-3"},
      {kRegular, kPassword, "", "", "-3"},
      {kRegular, kPassword, "with space", "", "-3"},
      {"15899990000", kPassword, "abcdef", "", "-4"},
      {kFrozen, kPassword, "abcdef", "", "-4"},
      {kRegular, kPassword, "abcdef", Sign(kTrial), "-6"},
  };
  for (const Case& c : cases) {
    std::string reply = ChangePwd(c.phone, c.oldPwd, c.newPwd, c.sign);
    EXPECT_EQ(Field(reply, "result"), c.result) << c.phone << " " << c.newPwd << ": " << reply;
  }
  // None of the refused changes may have touched kRegular's password.
  EXPECT_EQ(Field(Login(kRegular, kPassword), "result"), "0");
}

TEST_F(AccountApi, UpdateNoticeIsOffUntilSwitchedOn) {
  // With this sc value the request is answered. With sc=1 it gets -1.
  std::string target = Target("/msglist", {{"sc", "52037725"}, {"pv", "PC"}, {"v", "1.2"}});
  // The notice is expected to be off at the start, which relies on SetUp's reset.
  EXPECT_EQ(Get(kApi, target).body, "{\"result\":\"0\",\"update_addr\":\"\"}");
  Control("notice", {{"enabled", "1"}});
  EXPECT_EQ(Field(Get(kApi, target).body, "update_addr"), "http://127.0.0.1:8905/");
  // Switching the notice off again returns update_addr to the empty string.
  Control("notice", {{"enabled", "0"}});
  EXPECT_EQ(Field(Get(kApi, target).body, "update_addr"), "");
  EXPECT_EQ(Field(Get(kApi, Target("/msglist", {{"sc", "1"}, {"pv", "PC"}, {"v", "1.2"}})).body, "result"), "-1");
}

}  // namespace
}  // namespace svctest
