// What the running stack keeps on disk: the service's database closed to
// other users, no password in it in any form but salted hashes and the SIP
// digests, and the SIP server authenticating every account from those
// digests, also after a change of number or password.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "service_client.h"
#include "sip_test_support.h"
#include "web/md5.h"

namespace svctest {
namespace {

using qvtest::SipServer;
using qvtest::TestPhoneProcess;
using namespace std::chrono_literals;

std::string Login(const std::string& phone, const std::string& password) {
  return Field(Get(kApi, Target("/reg", {{"phone", phone}, {"pwd", Scramble(password)}, {"agent_id", "-1"},
                                         {"sign", Sign(phone)}, {"pv", "pc"}, {"v", "1.2"}}))
                   .body,
               "result");
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The columns of a table of the stack's database.
std::vector<std::string> Columns(const std::string& db, const std::string& table) {
  std::vector<std::string> names;
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT name FROM pragma_table_info('" + table + "')";
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(raw);
  return names;
}

TEST(StackSecrets, DatabaseIsTheOwnersAloneAndHoldsNoPassword) {
  ResetService();
  const std::string dir = SipServer::RunDir();
  ASSERT_FALSE(dir.empty());
  const std::string db = dir + "/veltophone.sqlite";
  // A new subscriber's password, to look for afterwards.
  const std::string phone = "15700000401", secret = "Findable-Secret-77";
  ASSERT_EQ(Field(Get(kApi, Target("/reg", {{"phone", phone}, {"pwd", Scramble(secret)}, {"agent_id", ""},
                                            {"sign", Sign(phone)}, {"pv", "pc"}, {"v", "1.2"}}))
                      .body,
                  "result"),
            "0");
  ASSERT_EQ(Login(phone, secret), "0");

  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "folder mode " << std::oct << (st.st_mode & 0777);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (stat((db + suffix).c_str(), &st) != 0) continue;
    EXPECT_EQ(st.st_mode & 077, 0u) << db << suffix << " mode " << std::oct << (st.st_mode & 0777);
  }
  std::string bytes = FileBytes(db) + FileBytes(db + "-wal");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(secret), std::string::npos);
  for (const char* table : {"accounts", "subscriber"}) {
    std::vector<std::string> columns = Columns(db, table);
    ASSERT_FALSE(columns.empty()) << table;
    EXPECT_EQ(std::count(columns.begin(), columns.end(), "password"), 0) << table;
  }
}

// Every demo account logs in as before; those in service register with the
// SIP server, which has nothing but their digests.
TEST(StackSecrets, EveryDemoAccountLogsInAndRegisters) {
  ResetService();
  struct Demo {
    const char* phone;
    const char* login;  // with the right password
    const char* wrong;  // with a wrong one
    bool sip;           // in service: a SIP subscriber
  };
  const Demo demos[] = {
      {"13800000001", "0", "-2", true},   {"13900000002", "0", "-2", true},
      {"13700000003", "-1", "-2", false}, {"13600000004", "0", "-2", true},
      {"13500000005", "0", "-2", true},   {"13400000006", "-3", "-3", false},
  };
  for (const Demo& d : demos) {
    EXPECT_EQ(Login(d.phone, "123456"), d.login) << d.phone;
    EXPECT_EQ(Login(d.phone, "1234567"), d.wrong) << d.phone;
  }
  for (const Demo& d : demos) {
    if (!d.sip) continue;
    TestPhoneProcess phone(d.phone, "123456");
    EXPECT_FALSE(phone.WaitFor("registered", 30s).empty()) << d.phone << "\n" << phone.Transcript();
  }
}

TEST(StackSecrets, ChangeOfNumberMovesTheSipDigests) {
  ResetService();
  const std::string oldPhone = "13800000001", newPhone = "15700000402";
  std::string reply = Get(kApi, Target("/change_phone", {{"old_phone", oldPhone}, {"new_phone", newPhone},
                                                         {"pwd", Scramble("123456")}, {"sign", Sign(oldPhone)}}))
                          .body;
  ASSERT_EQ(Field(reply, "result"), "0") << reply;
  EXPECT_EQ(Login(newPhone, "123456"), "0");
  TestPhoneProcess moved(newPhone, "123456");
  EXPECT_FALSE(moved.WaitFor("registered", 30s).empty()) << moved.Transcript();
  TestPhoneProcess gone(oldPhone, "123456");
  EXPECT_FALSE(gone.WaitFor("registration failed", 30s).empty()) << gone.Transcript();
}

}  // namespace
}  // namespace svctest
