#include "schema.h"

#include <fstream>
#include <sstream>
#include <string>

#include "database.h"
#include "secrets.h"

namespace qv::service {
namespace {

// Accounts. Money is held in fen (1/100 yuan) to stay exact.
//   kind: 0 trial subscriber (callback only), 1 regular subscriber
//   status: 'active', 'frozen' or 'closed'
//   valid_until: last day the number may be used, 'YYYY-MM-DD'
//   package: '' or a product code 'product:N'; package_minutes: minutes left;
//   package_expires: 'YYYY-MM-DD HH:MM:SS' or ''
//   password_hash: HashPassword() of the password, never the password
constexpr const char* kServiceTables = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  uid INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  kind INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'active',
  balance_fen INTEGER NOT NULL DEFAULT 0,
  valid_until TEXT NOT NULL DEFAULT '',
  package TEXT NOT NULL DEFAULT '',
  package_minutes INTEGER NOT NULL DEFAULT 0,
  package_expires TEXT NOT NULL DEFAULT '',
  agent_id TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE TABLE IF NOT EXISTS contacts (
  id INTEGER PRIMARY KEY,
  uid INTEGER NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
  name TEXT NOT NULL,
  phone TEXT NOT NULL,
  cornet TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS contacts_uid_idx ON contacts (uid);
CREATE TABLE IF NOT EXISTS cards (
  number TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL,
  kind TEXT NOT NULL,
  value_fen INTEGER NOT NULL,
  used_by INTEGER,
  used_at TEXT
);
CREATE TABLE IF NOT EXISTS recharges (
  id INTEGER PRIMARY KEY,
  uid INTEGER NOT NULL,
  goods TEXT NOT NULL,
  card_kind TEXT NOT NULL,
  card_number TEXT NOT NULL,
  amount_fen INTEGER NOT NULL,
  at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE TABLE IF NOT EXISTS callbacks (
  id INTEGER PRIMARY KEY,
  uid INTEGER NOT NULL,
  called TEXT NOT NULL,
  at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE TABLE IF NOT EXISTS notices (
  sc TEXT PRIMARY KEY,
  update_addr TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 0
);
)SQL";

// The SIP server's own layout, as its package ships it but without the
// plain password column; used only when the package's files are not at
// hand.
constexpr const char* kVersionTable = R"SQL(
CREATE TABLE version (
    id INTEGER PRIMARY KEY NOT NULL,
    table_name VARCHAR(32) NOT NULL,
    table_version INTEGER DEFAULT 0 NOT NULL,
    CONSTRAINT version_table_name_idx UNIQUE (table_name)
);
INSERT INTO version (table_name, table_version) values ('version','1');
)SQL";

constexpr const char* kSubscriberTable = R"SQL(
CREATE TABLE subscriber (
    id INTEGER PRIMARY KEY NOT NULL,
    username VARCHAR(64) DEFAULT '' NOT NULL,
    domain VARCHAR(64) DEFAULT '' NOT NULL,
    ha1 VARCHAR(128) DEFAULT '' NOT NULL,
    ha1b VARCHAR(128) DEFAULT '' NOT NULL,
    CONSTRAINT subscriber_account_idx UNIQUE (username, domain)
);
CREATE INDEX subscriber_username_idx ON subscriber (username);
INSERT INTO version (table_name, table_version) values ('subscriber','7');
)SQL";

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool CreateSipTable(Database& db, const char* table, const char* file, const char* fallback) {
  if (db.TableExists(table)) return true;
  std::string sql = ReadFile(file);
  return db.Exec(sql.empty() ? std::string(fallback) : sql);
}

// Data folders of older versions kept every password in plain text: the
// account's in accounts.password, the SIP server's in subscriber.password
// (the SIP server computed its digests from it), a recharge card's in
// cards.password. The account's and the card's become salted hashes, the
// SIP row's its digests, and the plain columns go.
bool DropPlainPasswords(Database& db, bool* changed) {
  bool accounts = db.ColumnExists("accounts", "password");
  bool subscriber = db.ColumnExists("subscriber", "password");
  bool cards = db.ColumnExists("cards", "password");
  if (!accounts && !subscriber && !cards) return true;
  *changed = true;
  Transaction tx(db);
  if (!tx.ok()) return false;
  if (accounts) {
    if (!db.ColumnExists("accounts", "password_hash") &&
        !db.Exec("ALTER TABLE accounts ADD COLUMN password_hash TEXT NOT NULL DEFAULT '';")) {
      return false;
    }
    Statement rows(db.handle(), "SELECT uid, password FROM accounts");
    while (rows.Step()) {
      Statement put(db.handle(), "UPDATE accounts SET password_hash = ?1 WHERE uid = ?2");
      put.Bind(1, HashPassword(rows.Text(1))).Bind(2, rows.Int(0));
      if (!put.Run()) return false;
    }
    if (!rows.ok() || !db.Exec("ALTER TABLE accounts DROP COLUMN password;")) return false;
  }
  if (cards) {
    if (!db.ColumnExists("cards", "password_hash") &&
        !db.Exec("ALTER TABLE cards ADD COLUMN password_hash TEXT NOT NULL DEFAULT '';")) {
      return false;
    }
    Statement rows(db.handle(), "SELECT number, password FROM cards");
    while (rows.Step()) {
      Statement put(db.handle(), "UPDATE cards SET password_hash = ?1 WHERE number = ?2");
      put.Bind(1, HashPassword(rows.Text(1))).Bind(2, rows.Text(0));
      if (!put.Run()) return false;
    }
    if (!rows.ok() || !db.Exec("ALTER TABLE cards DROP COLUMN password;")) return false;
  }
  if (subscriber) {
    // Rows with a password were authenticated from it: their digests follow
    // it. Rows without one keep the digests they have.
    Statement rows(db.handle(), "SELECT id, username, domain, password FROM subscriber WHERE password <> ''");
    while (rows.Step()) {
      std::string user = rows.Text(1), domain = rows.Text(2), plain = rows.Text(3);
      Statement put(db.handle(), "UPDATE subscriber SET ha1 = ?1, ha1b = ?2 WHERE id = ?3");
      put.Bind(1, SipHa1(user, domain, plain)).Bind(2, SipHa1b(user, domain, plain)).Bind(3, rows.Int(0));
      if (!put.Run()) return false;
    }
    if (!rows.ok() || !db.Exec("ALTER TABLE subscriber DROP COLUMN password;")) return false;
  }
  return tx.Commit();
}

}  // namespace

bool CreateSchema(Database& db) {
  if (!db.Exec("PRAGMA journal_mode = WAL;")) return false;
  if (!db.Exec(kServiceTables)) return false;
  if (!CreateSipTable(db, "version", "/usr/share/kamailio/db_sqlite/standard-create.sql", kVersionTable) ||
      !CreateSipTable(db, "subscriber", "/usr/share/kamailio/db_sqlite/auth_db-create.sql",
                      kSubscriberTable)) {
    return false;
  }
  bool changed = false;
  if (!DropPlainPasswords(db, &changed)) return false;
  // Rewritten whole, the file keeps no page that held an old password; the
  // write-ahead log is emptied for the same reason.
  return !changed || (db.Exec("VACUUM;") && db.Exec("PRAGMA wal_checkpoint(TRUNCATE);"));
}

}  // namespace qv::service
