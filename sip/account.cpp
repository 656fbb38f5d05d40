#include "sip/sip.h"

#include "engine_state.h"
#include "server_probe.h"
#include "storage/text.h"
#include "web/md5.h"
#include "web/service_hosts.h"

#include <linphone/factory.h>

#include <chrono>
#include <initializer_list>
#include <thread>
#include <vector>

namespace qv {

namespace {

// How long RemoveSipAccount lets a registration or an unregistration under
// way finish (one round trip to the server on a working network).
constexpr std::chrono::seconds kSettleLimit{2};

// Runs the engine on this thread (sipLock held) until the account's
// registration state leaves `from`, or the limit has passed.
void Settle(LinphoneProxyConfig* proxy, std::initializer_list<LinphoneRegistrationState> from) {
  auto limit = std::chrono::steady_clock::now() + kSettleLimit;
  auto busy = [&] {
    LinphoneRegistrationState state = linphone_proxy_config_get_state(proxy);
    for (LinphoneRegistrationState s : from)
      if (state == s) return true;
    return false;
  };
  while (busy() && std::chrono::steady_clock::now() < limit) {
    linphone_core_iterate(sipCore);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

constexpr int kRegistrationExpirySeconds = 300;

// "sip:" + user + "@" + domain + ":10090", at most 127 characters.
std::string SipIdentity(const std::string& user) {
  std::string identity = "sip:" + user + "@" + ServiceHost(Service::SipDomain) + ":" + std::to_string(kSipPort);
  if (identity.size() > 127) identity.resize(127);
  return identity;
}

// Where the account's requests go: the SIP server over TCP. The engine
// listens on no port of its own (see the engine's transports), so the
// server reaches it back through this connection only; the route sends
// calls to any number the same way.
std::string ServerAddress() {
  return "sip:" + ServiceHost(Service::SipDomain) + ":" + std::to_string(kSipPort) + ";transport=tcp";
}

bool SetRoute(LinphoneProxyConfig* proxy, const std::string& route) {
  bctbx_list_t* routes = bctbx_list_append(nullptr, const_cast<char*>(route.c_str()));
  const bool set = linphone_proxy_config_set_routes(proxy, routes) >= 0;
  bctbx_list_free(routes);
  return set;
}

// True when the engine's default account is `identity` and an
// authentication entry of its user holds `password` (in clear or as hash).
bool AccountStored(LinphoneCore* core, const std::string& identity, const std::string& password) {
  LinphoneProxyConfig* config = linphone_core_get_default_proxy_config(core);
  if (!config) return false;
  const LinphoneAddress* stored = linphone_proxy_config_get_identity_address(config);
  LinphoneAddress* wanted = linphone_factory_create_address(linphone_factory_get(), identity.c_str());
  if (!wanted || !stored) {
    if (wanted) linphone_address_unref(wanted);
    return false;
  }
  char* wantedText = linphone_address_as_string_uri_only(wanted);
  char* storedText = linphone_address_as_string_uri_only(stored);
  bool same = storedText && wantedText && std::string(storedText) == wantedText;
  std::string user = linphone_address_get_username(wanted) ? linphone_address_get_username(wanted) : "";
  std::string realm = linphone_address_get_domain(wanted) ? linphone_address_get_domain(wanted) : "";
  bctbx_free(wantedText);
  bctbx_free(storedText);
  linphone_address_unref(wanted);
  if (!same) return false;
  // An account an earlier release saved for plain UDP is written anew.
  const char* transport = linphone_proxy_config_get_transport(config);
  if (!transport || std::string(transport) != "tcp" || !linphone_proxy_config_get_routes(config)) return false;

  // Exactly one entry of the user, holding the password: a second one
  // would leave the engine unable to answer a challenge.
  int entries = 0;
  bool matches = false;
  for (const bctbx_list_t* it = linphone_core_get_auth_info_list(core); it; it = it->next) {
    auto* info = static_cast<const LinphoneAuthInfo*>(it->data);
    const char* name = linphone_auth_info_get_username(info);
    if (!name || user != name) continue;
    const char* storedRealm = linphone_auth_info_get_realm(info);
    if (storedRealm && *storedRealm && realm != storedRealm) continue;
    ++entries;
    const char* clear = linphone_auth_info_get_password(info);
    const char* ha1 = linphone_auth_info_get_ha1(info);
    if ((clear && password == clear) || (ha1 && Md5::HexOf(user + ":" + realm + ":" + password) == ha1)) matches = true;
  }
  return entries == 1 && matches;
}

bool SameText(const char* a, const char* b) { return std::string(a ? a : "") == std::string(b ? b : ""); }

// Removes every authentication entry of `user` for `realm` (an entry
// without realm counts for every realm). The engine keeps what an earlier
// run saved; a second entry for the same user and realm makes it answer
// no digest challenge at all ("Non unique realm found").
void RemoveAuthEntries(LinphoneCore* core, const char* user, const char* realm) {
  std::vector<const LinphoneAuthInfo*> doomed;
  for (const bctbx_list_t* it = linphone_core_get_auth_info_list(core); it; it = it->next) {
    auto* info = static_cast<const LinphoneAuthInfo*>(it->data);
    if (!SameText(linphone_auth_info_get_username(info), user)) continue;
    const char* stored = linphone_auth_info_get_realm(info);
    if (stored && *stored && !SameText(stored, realm)) continue;
    doomed.push_back(info);
  }
  for (const LinphoneAuthInfo* info : doomed) linphone_core_remove_auth_info(core, info);
}

}  // namespace

void RegisterSipAccount(std::u16string_view userText, std::u16string_view passwordText, bool force) {
  ConfigFile config = ConfigFilePath();
  std::string user = ToUtf8(userText);
  std::string password = ToUtf8(passwordText);
  std::string identity = SipIdentity(user);

  std::lock_guard lock(sipLock);
  if (!sipCore) return;
  // An account kept from an earlier run stays as it is; one that is not
  // there, or differs, is written anew.
  if (!force && config.present && AccountStored(sipCore, identity, password)) return;

  LinphoneFactory* factory = linphone_factory_get();
  LinphoneAddress* address = linphone_factory_create_address(factory, identity.c_str());
  if (address) {
    const char* name = linphone_address_get_username(address);
    const char* realm = linphone_address_get_domain(address);
    RemoveAuthEntries(sipCore, name, realm);
    LinphoneAuthInfo* info =
        linphone_factory_create_auth_info(factory, name, nullptr, password.c_str(), nullptr, realm, nullptr);
    linphone_core_add_auth_info(sipCore, info);
    linphone_auth_info_unref(info);
  }

  const bctbx_list_t* configs = linphone_core_get_proxy_config_list(sipCore);
  bool editing = configs != nullptr;
  LinphoneProxyConfig* proxy = editing ? static_cast<LinphoneProxyConfig*>(configs->data)
                                       : linphone_core_create_proxy_config(sipCore);
  if (editing) linphone_proxy_config_edit(proxy);
  const std::string server = ServerAddress();
  bool accepted = address && linphone_proxy_config_set_server_addr(proxy, server.c_str()) >= 0 &&
                  SetRoute(proxy, server) &&
                  linphone_proxy_config_set_identity_address(proxy, address) >= 0;
  if (address) linphone_address_unref(address);
  if (!accepted) {
    // The identity was refused: an edited account goes back unchanged, a
    // new one is dropped.
    if (editing) linphone_proxy_config_done(proxy);
    else linphone_proxy_config_unref(proxy);
    return;
  }
  // Refreshed every five minutes: a server that lost the registration in a
  // way the phone cannot see (its connection stayed up) reaches the phone
  // again within that time.
  linphone_proxy_config_set_expires(proxy, kRegistrationExpirySeconds);
  linphone_proxy_config_set_dial_escape_plus(proxy, TRUE);
  linphone_proxy_config_enable_register(proxy, TRUE);
  if (editing) {
    linphone_proxy_config_done(proxy);
  } else {
    linphone_core_add_proxy_config(sipCore, proxy);
  }
  linphone_core_set_default_proxy_config(sipCore, proxy);
  if (!editing) linphone_proxy_config_unref(proxy);
}

void RemoveSipAccount() {
  std::lock_guard lock(sipLock);
  if (!sipCore) return;
  LinphoneProxyConfig* proxy = linphone_core_get_default_proxy_config(sipCore);
  if (!proxy) return;
  // Removing the account alone would leave its contact at the server, and
  // calls for this number would still ring here: unregister it first, and
  // let a registration still under way finish before.
  Settle(proxy, {LinphoneRegistrationProgress});
  if (linphone_proxy_config_get_state(proxy) == LinphoneRegistrationOk) {
    linphone_proxy_config_edit(proxy);
    linphone_proxy_config_enable_register(proxy, FALSE);
    linphone_proxy_config_done(proxy);
    Settle(proxy, {LinphoneRegistrationOk, LinphoneRegistrationProgress});
  }
  // The account's own credentials go with it (an earlier run may have left
  // more than one).
  std::string user, realm;
  if (const LinphoneAddress* identity = linphone_proxy_config_get_identity_address(proxy)) {
    if (const char* u = linphone_address_get_username(identity)) user = u;
    if (const char* d = linphone_address_get_domain(identity)) realm = d;
  }
  linphone_core_remove_proxy_config(sipCore, proxy);
  if (!user.empty()) {
    RemoveAuthEntries(sipCore, user.c_str(), realm.c_str());
  } else if (const bctbx_list_t* infos = linphone_core_get_auth_info_list(sipCore)) {
    linphone_core_remove_auth_info(sipCore, static_cast<const LinphoneAuthInfo*>(infos->data));
  }
}

bool SipAccountRegistered() {
  std::lock_guard lock(sipLock);
  if (!sipCore) return false;
  LinphoneProxyConfig* proxy = linphone_core_get_default_proxy_config(sipCore);
  return proxy && linphone_proxy_config_get_state(proxy) == LinphoneRegistrationOk;
}

SipRegistrationStatus CurrentSipRegistration() {
  LinphoneRegistrationState state = LinphoneRegistrationNone;
  bool wanted = false;
  int code = 0;
  std::string phrase;
  {
    std::lock_guard lock(sipLock);
    if (!sipCore) return {};
    LinphoneProxyConfig* proxy = linphone_core_get_default_proxy_config(sipCore);
    if (!proxy) return {};
    state = linphone_proxy_config_get_state(proxy);
    wanted = linphone_proxy_config_register_enabled(proxy);
    if (const LinphoneErrorInfo* error = linphone_proxy_config_get_error_info(proxy)) {
      code = linphone_error_info_get_protocol_code(error);
      if (const char* text = linphone_error_info_get_phrase(error)) phrase = text;
    }
  }
  if (!wanted) return {};
  // The engine keeps "registered" until the registration expires; a server
  // that stopped answering is the truth the user needs.
  if (SipServerReach() == ServerReach::kUnreachable) return {SipRegistration::kFailed, u"无法连接服务器"};
  switch (state) {
    case LinphoneRegistrationOk:
      return {SipRegistration::kRegistered, {}};
    case LinphoneRegistrationFailed:
      if (code == 401 || code == 403 || code == 407) return {SipRegistration::kFailed, u"账号或密码错误"};
      if (code == 408 || code == 0) return {SipRegistration::kFailed, u"服务器无响应"};
      return {SipRegistration::kFailed,
              u"服务器拒绝注册（" + FromUtf8(std::to_string(code) + (phrase.empty() ? "" : " " + phrase)) + u"）"};
    default:
      return {SipRegistration::kRegistering, {}};
  }
}

std::u16string SipRegistrationText(const SipRegistrationStatus& status) {
  switch (status.state) {
    case SipRegistration::kNone: return {};
    case SipRegistration::kRegistering: return u"正在注册…";
    case SipRegistration::kRegistered: return u"已注册";
    case SipRegistration::kFailed: return u"未注册：" + status.reason;
  }
  return {};
}

}  // namespace qv
