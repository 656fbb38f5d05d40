// The rows a worker's connection remembers for logins are given up the
// moment anything is committed to the file: by another connection of the
// service, or by another process (the SIP server, a script, an older copy
// of the service), also across a checkpoint that starts the log again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "accounts.h"
#include "context.h"
#include "database.h"
#include "schema.h"
#include "seed.h"

namespace qv::service {
namespace {

class KnownAccounts : public ::testing::Test {
 protected:
  // A demo data file, and a worker's connection to it.
  void Open() {
    char tmpl[] = "/tmp/qv-known-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/veltophone.sqlite";
    std::string error;
    auto seeder = Database::Open(path_, &error);
    ASSERT_TRUE(seeder) << error;
    ServiceConfig config;
    config.dbPath = path_;
    ASSERT_TRUE(CreateSchema(*seeder));
    ASSERT_TRUE(SeedDemoData(*seeder, config));
    worker_ = Database::Open(path_, &error);
    ASSERT_TRUE(worker_) << error;
  }
  void Close() {
    worker_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    dir_.clear();
  }
  void TearDown() override { Close(); }

  // What a login finds for the number through the worker's connection:
  // "status hash", or "none".
  std::string Login(const std::string& phone) {
    Account account;
    switch (LookUpAccountByPhone(*worker_, phone, &account)) {
      case Found::kYes: return account.status + " " + account.passwordHash;
      case Found::kNo: return "none";
      case Found::kError: return "error";
    }
    return "?";
  }

  std::string dir_, path_;
  std::unique_ptr<Database> worker_;
};

// Runs SQL on the file from another connection of this process.
void OtherConnection(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// The same from another process, with its own copy of SQLite.
void OtherProcess(const std::string& path, const std::string& sql) {
  std::string script = path + ".py";
  FILE* out = std::fopen(script.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fprintf(out,
               "import sqlite3, sys\n"
               "db = sqlite3.connect(sys.argv[1], timeout=10, isolation_level=None)\n"
               "db.executescript(sys.stdin.read())\n"
               "db.close()\n");
  std::fclose(out);
  std::string command = "/usr/bin/python3 " + script + " " + path + " <<'EOF'\n" + sql + "\nEOF\n";
  EXPECT_EQ(std::system(command.c_str()), 0) << sql;
}

TEST_F(KnownAccounts, AnyCommitToTheFileIsSeenByTheNextLogin) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3 for the other process";
  struct Writer {
    const char* name;
    std::function<void(const std::string&, const std::string&)> run;
  } writers[] = {{"another connection", OtherConnection}, {"another process", OtherProcess}};
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    ASSERT_NO_FATAL_FAILURE(Open());
    auto write = [&](const std::string& sql) { writer.run(path_, sql); };
    const std::string first = Login("13800000001");
    ASSERT_EQ(first.rfind("active sha256$", 0), 0u) << first;
    EXPECT_EQ(Login("13800000001"), first);
    EXPECT_EQ(Login("15000000009"), "none");

    write("UPDATE accounts SET status = 'closed' WHERE uid = 10001;");
    EXPECT_EQ(Login("13800000001").substr(0, 7), "closed ");
    write("UPDATE accounts SET password_hash = 'sha256$changed' WHERE uid = 10001;");
    EXPECT_EQ(Login("13800000001"), "closed sha256$changed");
    // A number remembered as unknown, then given to an account.
    write("UPDATE accounts SET phone = '15000000009' WHERE uid = 10001;");
    EXPECT_EQ(Login("13800000001"), "none");
    EXPECT_EQ(Login("15000000009"), "closed sha256$changed");
    // The log copied into the file and started again: its marks begin anew.
    write("PRAGMA wal_checkpoint(TRUNCATE); UPDATE accounts SET status = 'frozen' WHERE uid = 10001;");
    EXPECT_EQ(Login("15000000009"), "frozen sha256$changed");
    write("PRAGMA wal_checkpoint(TRUNCATE); UPDATE accounts SET status = 'active' WHERE uid = 10001;");
    EXPECT_EQ(Login("15000000009"), "active sha256$changed");
    // A transaction given up changes nothing, and the row stays right.
    write("BEGIN; UPDATE accounts SET status = 'closed' WHERE uid = 10001; ROLLBACK;");
    EXPECT_EQ(Login("15000000009"), "active sha256$changed");
    Close();
  }
}

}  // namespace
}  // namespace qv::service
