// Registering and removing the SIP account against the real SIP server.
#include "sip/engine_state.h"
#include "sip_engine_fixture.h"

#include <linphone/core.h>
#include <linphone/factory.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using qvtest::SipServer;
using qvtest::WaitUntil;

size_t ProxyCount() {
  std::lock_guard lock(qv::sipLock);
  return bctbx_list_size(linphone_core_get_proxy_config_list(qv::sipCore));
}

size_t AuthCount() {
  std::lock_guard lock(qv::sipLock);
  return bctbx_list_size(linphone_core_get_auth_info_list(qv::sipCore));
}

// The engine's authentication entries of `user`.
size_t AuthEntriesOf(const std::string& user) {
  std::lock_guard lock(qv::sipLock);
  size_t n = 0;
  for (const bctbx_list_t* it = linphone_core_get_auth_info_list(qv::sipCore); it; it = it->next) {
    const char* name = linphone_auth_info_get_username(static_cast<const LinphoneAuthInfo*>(it->data));
    if (name && user == name) ++n;
  }
  return n;
}

// An entry added straight to the engine, as an earlier run may have saved.
void SaveAuthEntry(const std::string& user, const std::string& password) {
  std::lock_guard lock(qv::sipLock);
  LinphoneAuthInfo* info = linphone_factory_create_auth_info(linphone_factory_get(), user.c_str(), nullptr,
                                                             password.c_str(), nullptr, "127.0.0.1", nullptr);
  linphone_core_add_auth_info(qv::sipCore, info);
  linphone_auth_info_unref(info);
}

using RegistrationTest = SipEngineTest;

TEST_F(RegistrationTest, RightPasswordRegisters) {
  RegisterMe();
  EXPECT_TRUE(WaitUntil([] { return qv::SipAccountRegistered(); }));
  EXPECT_EQ(ProxyCount(), 1u);
}

LinphoneRegistrationState RegistrationState() {
  std::lock_guard lock(qv::sipLock);
  LinphoneProxyConfig* proxy = linphone_core_get_default_proxy_config(qv::sipCore);
  return proxy ? linphone_proxy_config_get_state(proxy) : LinphoneRegistrationNone;
}

TEST_F(RegistrationTest, WrongPasswordDoesNotRegister) {
  qv::RegisterSipAccount(qv::Widen(me_), u"wrong", true);
  // The server refuses the answer to its challenge; the engine gives up.
  EXPECT_TRUE(WaitUntil([] { return RegistrationState() == LinphoneRegistrationFailed; }));
  EXPECT_FALSE(SipServer::Registered(me_));
  EXPECT_FALSE(qv::SipAccountRegistered());
}

TEST_F(RegistrationTest, ReRegistrationEditsTheAccountAndAddsCredentials) {
  std::string other = qvtest::UniqueNumber();
  ASSERT_TRUE(SipServer::AddSubscriber(other, "other-pass"));
  RegisterMe();
  size_t auths = AuthCount();
  EXPECT_EQ(auths, 1u);
  qv::RegisterSipAccount(qv::Widen(other), u"other-pass", true);
  EXPECT_TRUE(WaitUntil([&] { return SipServer::Registered(other); }));
  EXPECT_EQ(ProxyCount(), 1u);  // the one account was edited, not a second added
  EXPECT_EQ(AuthCount(), auths + 1);
  EXPECT_TRUE(WaitUntil([&] { return !SipServer::Registered(me_); }));
}

TEST_F(RegistrationTest, OneCredentialPerUserWhateverTheEngineSaved) {
  struct Case {
    const char* name;
    size_t saved;  // entries of the user the earlier run left
    bool force;    // a login that counts as a change of user (no settings file)
  };
  const Case cases[] = {
      {"saved once, login in a fresh working folder", 1, true},
      {"saved twice, same user again", 2, false},
      {"saved twice, fresh working folder", 2, true},
  };
  auto far = Phone({"--auto-answer", "0"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterMe();
    qv::ShutdownSipEngine();  // the earlier run ends; its configuration stays
    ASSERT_EQ(qv::StartSipEngine(), 0);
    while (AuthEntriesOf(me_) < c.saved) SaveAuthEntry(me_, kPassword);
    qv::RegisterSipAccount(qv::Widen(me_), qv::Widen(kPassword), c.force);
    EXPECT_EQ(AuthEntriesOf(me_), 1u);
    ASSERT_TRUE(WaitUntil([] { return qv::SipAccountRegistered(); }));
    // The server's challenge of the call is answered: the call connects.
    ASSERT_TRUE(qv::InviteOnLine(0, qv::Widen(NumberOf(far.get()))));
    EXPECT_TRUE(WaitState(0, qv::CallState::kAnswered)) << State(0);
    qv::TerminateLine(0);
    qv::WaitForTerminations();
    ASSERT_TRUE(WaitUntil([] { return !qv::LineHasCall(0); }));
  }
  // One entry in the engine's configuration file too.
  qv::ShutdownSipEngine();
  std::ifstream file(qv::ConfigFilePath().path);
  std::string line;
  int entries = 0;
  while (std::getline(file, line)) entries += line == "username=" + me_ ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST_F(RegistrationTest, RemovalUnregisters) {
  RegisterMe();
  qv::RemoveSipAccount();
  EXPECT_EQ(ProxyCount(), 0u);
  EXPECT_EQ(AuthCount(), 0u);
  EXPECT_FALSE(SipServer::Registered(me_));  // unregistered before it returned
  qv::RemoveSipAccount();  // nothing left: nothing happens
  EXPECT_EQ(ProxyCount(), 0u);
}

TEST_F(RegistrationTest, RemoveThenRegisterWithANewPassword) {
  // The change of password: remove the account, register it again at once.
  RegisterMe();
  ASSERT_TRUE(SipServer::AddSubscriber(me_, "new-password"));
  qv::RemoveSipAccount();
  qv::RegisterSipAccount(qv::Widen(me_), u"new-password", true);
  EXPECT_TRUE(WaitUntil([] { return qv::SipAccountRegistered(); }));
  EXPECT_TRUE(WaitUntil([&] { return SipServer::Registered(me_); }));
  EXPECT_EQ(AuthCount(), 1u);
}

TEST_F(RegistrationTest, RegisterAgainSomeTimeAfterRemoval) {
  // The change of user: the account is removed, and the next login, seconds
  // later, registers the same number again.
  RegisterMe();
  qv::RemoveSipAccount();
  EXPECT_FALSE(SipServer::Registered(me_));
  std::this_thread::sleep_for(std::chrono::seconds(5));  // the person typing
  qv::RegisterSipAccount(qv::Widen(me_), qv::Widen(kPassword), true);
  EXPECT_TRUE(WaitUntil([] { return qv::SipAccountRegistered(); }));
  EXPECT_TRUE(WaitUntil([&] { return SipServer::Registered(me_); }));
}

TEST_F(RegistrationTest, WithoutForceAStoredAccountIsKept) {
  RegisterMe();
  // An earlier run's configuration (more than 250 bytes) holds this account.
  qv::ShutdownSipEngine();
  ASSERT_TRUE(qv::ConfigFilePath().present);
  ASSERT_EQ(qv::StartSipEngine(), 0);
  ASSERT_EQ(ProxyCount(), 1u);
  size_t auths = AuthCount();
  qv::RegisterSipAccount(qv::Widen(me_), qv::Widen(kPassword), false);
  EXPECT_EQ(AuthCount(), auths);  // nothing changed
  EXPECT_TRUE(WaitUntil([] { return qv::SipAccountRegistered(); }));
  // With force the account is written anew.
  qv::RegisterSipAccount(qv::Widen(me_), qv::Widen(kPassword), true);
  EXPECT_EQ(ProxyCount(), 1u);
}

TEST_F(RegistrationTest, WithoutForceAMissingAccountIsStillRegistered) {
  // The configuration is present but holds no account (removed at a change
  // of user, say): the login must still register.
  RegisterMe();
  qv::RemoveSipAccount();
  qv::ShutdownSipEngine();
  ASSERT_TRUE(qv::ConfigFilePath().present);
  ASSERT_EQ(qv::StartSipEngine(), 0);
  ASSERT_EQ(ProxyCount(), 0u);
  qv::RegisterSipAccount(qv::Widen(me_), qv::Widen(kPassword), false);
  EXPECT_EQ(ProxyCount(), 1u);
  EXPECT_TRUE(WaitUntil([&] { return SipServer::Registered(me_); }));
}

TEST_F(RegistrationTest, RemovalWhileRegisteringStillUnregisters) {
  qv::RegisterSipAccount(qv::Widen(me_), qv::Widen(kPassword), true);
  qv::RemoveSipAccount();  // the register is still under way
  EXPECT_EQ(ProxyCount(), 0u);
  EXPECT_FALSE(SipServer::Registered(me_));
}

// A quick restart of the SIP server forgets every registration and drops
// the phone's connection, its only way in: the phone registers again at
// once, and a caller reaches it.
TEST_F(RegistrationTest, QuickServerRestartsAreNoticedAndCallersStillReachThePhone) {
  RegisterMe();
  const std::string run = SipServer::RunDir();
  ASSERT_FALSE(run.empty());
  const std::string kamailio = "QV_RUN_DIR='" + run + "' " QV_SOURCE_DIR "/scripts/kamailio";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(std::system((kamailio + " stop >/dev/null && " + kamailio + " start >/dev/null").c_str()), 0);
    EXPECT_TRUE(qvtest::WaitUntil([&] { return SipServer::Registered(me_); }, std::chrono::seconds(15)));
  }
  auto caller = Phone();
  caller->Send("call " + me_);
  EXPECT_TRUE(WaitState(qv::kIncomingLine, qv::CallState::kIncoming, std::chrono::seconds(15))) << caller->Transcript();
}

TEST_F(RegistrationTest, AnUnusableUserNameRegistersNothing) {
  qv::RegisterSipAccount(u"bad user<>@x", u"pw", true);
  EXPECT_EQ(ProxyCount(), 0u);
}

}  // namespace
