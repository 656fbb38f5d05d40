/*
 * Reads and writes subscriber accounts and the SIP server's subscriber rows through Statement on a
 * caller's Database. Lookups by phone or uid run one fixed SELECT and fill an Account through
 * ReadAccount; LookUpAccountByPhone adds a per-thread cache that is valid only while the
 * connection and its commit mark stay the same. Changes of number or password also rewrite the
 * subscriber row with new digests, and InsertAccount adds one for an active account, so these
 * calls belong inside one transaction. YuanText turns a fen amount into yuan text.
 */
#include "accounts.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "database.h"
#include "secrets.h"

namespace qv::service {
namespace {

#define QV_ACCOUNT_COLUMNS                                                                         \
  "uid, phone, password_hash, kind, status, balance_fen, valid_until, package, package_minutes, " \
  "package_expires, agent_id"
// Whole texts, not assembled per call: they are also the keys of the
// connection's prepared statements.
constexpr std::string_view kAccountByPhone = "SELECT " QV_ACCOUNT_COLUMNS " FROM accounts WHERE phone = ?1";
constexpr std::string_view kAccountByUid = "SELECT " QV_ACCOUNT_COLUMNS " FROM accounts WHERE uid = ?1";
#undef QV_ACCOUNT_COLUMNS

void ReadAccount(const Statement& st, Account* a) {
  a->uid = st.Int(0);
  a->phone = st.Text(1);
  a->passwordHash = st.Text(2);
  // Only a stored 1 reads as regular; any other value, including an unexpected one, reads as
  // trial.
  a->kind = st.Int(3) == 1 ? AccountKind::kRegular : AccountKind::kTrial;
  a->status = st.Text(4);
  a->balanceFen = st.Int(5);
  a->validUntil = st.Text(6);
  a->package = st.Text(7);
  a->packageMinutes = st.Int(8);
  a->packageExpires = st.Text(9);
  a->agentId = st.Text(10);
}

// Only the first row is read; a Step that yields nothing is "not found" when the statement is
// still ok and an error otherwise.
Found FindOne(Statement& st, Account* account) {
  if (st.Step()) {
    ReadAccount(st, account);
    return Found::kYes;
  }
  return st.ok() ? Found::kNo : Found::kError;
}

}  // namespace

Found FindAccountByPhone(Database& db, std::string_view phone, Account* account) {
  Statement st(db, kAccountByPhone);
  st.Bind(1, phone);
  return FindOne(st, account);
}

namespace {

// The Found is kept with the row so that a "no such number" answer is remembered too; the account
// is then empty and never copied out.
struct KnownAccount {
  Found found;
  Account account;
};

// is_transparent together with std::equal_to<> lets find() take the string_view directly, without
// building a std::string for each lookup.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Numbers looked up through one connection, kept while its file's commit
// mark stays the same. A connection belongs to one thread.
struct KnownAccounts {
  // A thread that switches to another connection drops the entries read through the previous one.
  unsigned long long connection = 0;
  Database::CommitMark mark;
  std::unordered_map<std::string, KnownAccount, TextHash, std::equal_to<>> byPhone;
};

// Numbers kept at most; a flood of different numbers starts the list again.
constexpr size_t kMaxKnownAccounts = 1024;

}  // namespace

Found LookUpAccountByPhone(Database& db, std::string_view phone, Account* account) {
  // The mark is read before the row: a commit after it changes the mark,
  // and the row is then read again by the next lookup.
  Database::CommitMark mark;
  // Without a readable mark nothing is cached and every call goes to the database.
  if (!db.ReadCommitMark(&mark)) return FindAccountByPhone(db, phone, account);
  // One cache per thread, so no lock guards it.
  thread_local KnownAccounts known;
  if (known.connection != db.serial() || !(known.mark == mark)) {
    known.byPhone.clear();
    known.connection = db.serial();
    known.mark = mark;
  }
  auto it = known.byPhone.find(phone);
  if (it != known.byPhone.end()) {
    if (it->second.found == Found::kYes) *account = it->second.account;
    return it->second.found;
  }
  Found found = FindAccountByPhone(db, phone, account);
  // Errors are not remembered, so the next lookup of the same number tries the database again.
  if (found == Found::kError) return found;
  // Full means cleared wholesale: the 1025th distinct number empties the map and becomes its only
  // entry.
  if (known.byPhone.size() >= kMaxKnownAccounts) known.byPhone.clear();
  known.byPhone.emplace(std::string(phone), KnownAccount{found, found == Found::kYes ? *account : Account{}});
  return found;
}

Found FindAccountByUid(Database& db, long long uid, Account* account) {
  Statement st(db, kAccountByUid);
  st.Bind(1, uid);
  return FindOne(st, account);
}

// The hash is computed from `plain` and overwrites any passwordHash the caller set.
bool InsertAccount(Database& db, Account& a, std::string_view plain, std::string_view sipDomain) {
  a.passwordHash = HashPassword(plain);
  Statement st(db,
               "INSERT INTO accounts (uid, phone, password_hash, kind, status, balance_fen, valid_until, "
               "package, package_minutes, package_expires, agent_id) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  // A uid of 0 or below binds NULL, and the uid assigned by the insert is read back into the
  // account afterwards.
  if (a.uid > 0) st.Bind(1, a.uid);
  else st.BindNull(1);
  st.Bind(2, a.phone).Bind(3, a.passwordHash).Bind(4, static_cast<long long>(a.kind));
  st.Bind(5, a.status).Bind(6, a.balanceFen).Bind(7, a.validUntil).Bind(8, a.package);
  st.Bind(9, a.packageMinutes).Bind(10, a.packageExpires).Bind(11, a.agentId);
  if (!st.Run()) return false;
  // A non-active account succeeds here without a subscriber row, e.g. status "frozen" gets none.
  a.uid = db.LastInsertId();
  // Only an account in service may register with the SIP server.
  return a.status != "active" || PutSubscriber(db, a.phone, plain, sipDomain);
}

bool ChangeAccountPhone(Database& db, const Account& account, std::string_view newPhone,
                        std::string_view plain, std::string_view sipDomain) {
  Statement st(db, "UPDATE accounts SET phone = ?1 WHERE uid = ?2");
  st.Bind(1, newPhone).Bind(2, account.uid);
  // The three writes stop at the first failure; the ones before it stay unless the surrounding
  // transaction is rolled back.
  return st.Run() && RemoveSubscriber(db, account.phone, sipDomain) &&
         PutSubscriber(db, newPhone, plain, sipDomain);
}

bool ChangeAccountPassword(Database& db, const Account& account, std::string_view newPassword,
                           std::string_view sipDomain) {
  Statement st(db, "UPDATE accounts SET password_hash = ?1 WHERE uid = ?2");
  st.Bind(1, HashPassword(newPassword)).Bind(2, account.uid);
  // Only the hash goes to the account; the plain new password is used just to compute the SIP
  // digests.
  return st.Run() && PutSubscriber(db, account.phone, newPassword, sipDomain);
}

// Phone, status, validity and password are left as stored.
bool SaveAccountMoney(Database& db, const Account& a) {
  Statement st(db,
               "UPDATE accounts SET kind = ?1, balance_fen = ?2, package = ?3, package_minutes = ?4, "
               "package_expires = ?5 WHERE uid = ?6");
  st.Bind(1, static_cast<long long>(a.kind)).Bind(2, a.balanceFen).Bind(3, a.package);
  st.Bind(4, a.packageMinutes).Bind(5, a.packageExpires).Bind(6, a.uid);
  return st.Run();
}

bool PutSubscriber(Database& db, std::string_view user, std::string_view password,
                   std::string_view sipDomain) {
  // The ON CONFLICT clause makes this an upsert: a second call for the same user and domain
  // replaces the digests instead of failing.
  Statement st(db,
               "INSERT INTO subscriber (username, domain, ha1, ha1b) VALUES (?1, ?2, ?3, ?4) "
               "ON CONFLICT (username, domain) DO UPDATE SET ha1 = excluded.ha1, ha1b = excluded.ha1b");
  st.Bind(1, user).Bind(2, sipDomain).Bind(3, SipHa1(user, sipDomain, password));
  st.Bind(4, SipHa1b(user, sipDomain, password));
  return st.Run();
}

bool RemoveSubscriber(Database& db, std::string_view user, std::string_view sipDomain) {
  Statement st(db, "DELETE FROM subscriber WHERE username = ?1 AND domain = ?2");
  st.Bind(1, user).Bind(2, sipDomain);
  return st.Run();
}

Found FindSubscriber(Database& db, std::string_view user) {
  // Matches the user name in any domain, unlike RemoveSubscriber, which needs the domain.
  Statement st(db, "SELECT 1 FROM subscriber WHERE username = ?1");
  st.Bind(1, user);
  if (st.Step()) return Found::kYes;
  return st.ok() ? Found::kNo : Found::kError;
}

// The sign is written apart from the absolute value: -1250 gives "-12.50", 5 gives "0.05".
std::string YuanText(long long fen) {
  char text[32];
  const char* sign = fen < 0 ? "-" : "";
  long long v = fen < 0 ? -fen : fen;
  std::snprintf(text, sizeof text, "%s%lld.%02lld", sign, v / 100, v % 100);
  return text;
}

}  // namespace qv::service
