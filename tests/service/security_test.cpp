// The service's defences: wrong passwords lock the number and the client
// address for a while, connections that never finish a request neither
// starve real requests nor stay open for good, and a data folder of an
// older version loses its plain passwords on the first start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "accounts.h"
#include "database.h"
#include "secrets.h"
#include "service_client.h"
#include "web/md5.h"

namespace svctest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kPassword = "123456";

std::string LoginTarget(const std::string& phone, const std::string& password) {
  return Target("/reg", {{"phone", phone}, {"pwd", Scramble(password)}, {"agent_id", "-1"},
                         {"sign", Sign(phone)}, {"pv", "pc"}, {"v", "1.2"}});
}

// Every request that carries a password, in the phone's forms.
struct PasswordPath {
  const char* name;
  std::string (*target)(const std::string& phone, const std::string& uid, const std::string& password);
};

const PasswordPath kPasswordPaths[] = {
    {"login", [](const std::string& phone, const std::string&, const std::string& pwd) {
       return LoginTarget(phone, pwd);
     }},
    {"balance", [](const std::string&, const std::string& uid, const std::string& pwd) {
       return Target("/search_balance", {{"sign", Sign(uid)}, {"uid", uid}, {"pwd", pwd}});
     }},
    {"callback", [](const std::string&, const std::string& uid, const std::string& pwd) {
       return Target("/call", {{"uid", uid}, {"pwd", Scramble(pwd)}, {"called", "13912345678"},
                               {"pv", "pc"}, {"v", "1.2"}, {"sign", Sign(uid)}});
     }},
    {"change of number", [](const std::string& phone, const std::string&, const std::string& pwd) {
       return Target("/change_phone", {{"old_phone", phone}, {"new_phone", "15700000301"},
                                       {"pwd", Scramble(pwd)}, {"sign", Sign(phone)}});
     }},
    {"change of password", [](const std::string& phone, const std::string&, const std::string& pwd) {
       return Target("/change_pwd", {{"phone", phone}, {"old_pwd", Scramble(pwd)},
                                     {"new_pwd", Scramble("changed-1")}, {"sign", Sign(phone)}});
     }},
};

class LoginGuard : public ::testing::Test {
 protected:
  void SetUp() override { ResetService(); }
  // The lock and the counts back to the service's own.
  void TearDown() override { ResetService(); }
};

TEST_F(LoginGuard, WrongPasswordsLockTheNumberThenItUnlocksByItself) {
  ASSERT_EQ(Control("login_lock", {{"seconds", "4"}}), "OK");
  const std::string phone = "13500000005", uid = "10005";
  for (int i = 0; i < 20; ++i) {
    HttpReply r = GetFrom("127.0.0.3", kApi, LoginTarget(phone, "guess" + std::to_string(i)));
    ASSERT_EQ(Field(r.body, "result"), "-2") << "attempt " << i << ": " << r.body;
  }
  // Inside the lock the right password, from any address and on any path
  // that takes one, is answered exactly as a wrong one, and changes nothing.
  for (const PasswordPath& path : kPasswordPaths) {
    HttpReply r = GetFrom("127.0.0.4", kApi, path.target(phone, uid, kPassword));
    EXPECT_EQ(r.body, "{\"result\":\"-2\"}") << path.name;
  }
  // The lock runs out by itself; the password is the one it was.
  std::string last;
  auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline) {
    last = GetFrom("127.0.0.4", kApi, LoginTarget(phone, kPassword)).body;
    if (Field(last, "result") == "0") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(Field(last, "result"), "0") << last;
  EXPECT_EQ(Field(last, "uid"), uid);
}

TEST_F(LoginGuard, WrongPasswordsFromOneAddressLockThatAddressOnly) {
  ASSERT_EQ(Control("login_lock", {{"seconds", "4"}, {"address_failures", "8"}}), "OK");
  // Two guesses at each of four numbers: no number reaches its own limit,
  // the address reaches its.
  for (const char* phone : {"13800000001", "13900000002", "13600000004", "13500000005"}) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(Field(GetFrom("127.0.0.5", kApi, LoginTarget(phone, "guess")).body, "result"), "-2");
    }
  }
  EXPECT_EQ(Field(GetFrom("127.0.0.5", kApi, LoginTarget("13800000001", kPassword)).body, "result"), "-2");
  EXPECT_EQ(Field(GetFrom("127.0.0.6", kApi, LoginTarget("13800000001", kPassword)).body, "result"), "0");

  std::string last;
  auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline) {
    last = GetFrom("127.0.0.5", kApi, LoginTarget("13800000001", kPassword)).body;
    if (Field(last, "result") == "0") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(Field(last, "result"), "0") << last;
}

// A connection to the service that sends `bytes` and then nothing more.
int HoldConnection(int port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
      (!bytes.empty() && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Still open: nothing to read yet, and no end of stream.
bool StillOpen(int fd) {
  char c;
  ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

TEST(ServiceWorkers, HeldConnectionsDoNotHoldUpALogin) {
  ResetService();
  std::vector<int> held;
  for (int i = 0; i < 50; ++i) {
    int fd = HoldConnection(kApi, i % 2 ? "GET /reg?phone=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" : "");
    ASSERT_GE(fd, 0) << "connection " << i;
    held.push_back(fd);
  }
  auto start = Clock::now();
  HttpReply login = Get(kApi, LoginTarget("13800000001", kPassword));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_EQ(Field(login.body, "result"), "0") << login.body;
  // The login was served while every held connection was still held (the
  // service drops them only after its read time-out), not after they went.
  int open = 0;
  for (int fd : held) open += StillOpen(fd);
  EXPECT_EQ(open, 50);
  std::printf("login with 50 held connections: %lld ms\n", static_cast<long long>(took.count()));
  for (int fd : held) close(fd);
}

struct Unfinished {
  const char* what;
  int port;
  std::string bytes;
};

TEST(ServiceWorkers, RequestsThatNeverFinishAreClosed) {
  const Unfinished cases[] = {
      {"no request at all", kApi, ""},
      {"a request line and half the headers", kApi, "GET /reg?phone=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
      {"a form body cut short", kControl,
       "POST /control/health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 100\r\n\r\nabc"},
  };
  std::vector<int> fds;
  for (const Unfinished& c : cases) {
    fds.push_back(HoldConnection(c.port, c.bytes));
    ASSERT_GE(fds.back(), 0) << c.what;
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    timeval limit{60, 0};
    setsockopt(fds[i], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Whatever the service answers, the connection ends: a read returns the
    // end of the stream (or a reset), not a time-out of ours.
    char buf[4096];
    ssize_t n;
    while ((n = recv(fds[i], buf, sizeof buf, 0)) > 0) {
    }
    EXPECT_TRUE(n == 0 || errno == ECONNRESET) << cases[i].what << ": " << std::strerror(errno);
    close(fds[i]);
  }
}

// An older version's database: plain passwords in every table that has
// one, a folder and a file open to everyone.
constexpr const char* kOlderLayout = R"SQL(
CREATE TABLE accounts (
  uid INTEGER PRIMARY KEY, phone TEXT NOT NULL UNIQUE, password TEXT NOT NULL,
  kind INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'active',
  balance_fen INTEGER NOT NULL DEFAULT 0, valid_until TEXT NOT NULL DEFAULT '',
  package TEXT NOT NULL DEFAULT '', package_minutes INTEGER NOT NULL DEFAULT 0,
  package_expires TEXT NOT NULL DEFAULT '', agent_id TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL DEFAULT (datetime('now', 'localtime')));
INSERT INTO accounts (uid, phone, password, balance_fen) VALUES
  (20001, '15800000001', 'Old-Secret-41', 100), (20002, '15800000002', 'Old-Secret-42', 200);
CREATE TABLE cards (number TEXT PRIMARY KEY, password TEXT NOT NULL, kind TEXT NOT NULL,
  value_fen INTEGER NOT NULL, used_by INTEGER, used_at TEXT);
INSERT INTO cards (number, password, kind, value_fen) VALUES ('29000000000000099', 'Old-Secret-49', '29', 3000);
CREATE TABLE version (id INTEGER PRIMARY KEY NOT NULL, table_name VARCHAR(32) NOT NULL,
  table_version INTEGER DEFAULT 0 NOT NULL, CONSTRAINT version_table_name_idx UNIQUE (table_name));
INSERT INTO version (table_name, table_version) VALUES ('version', '1'), ('subscriber', '7');
CREATE TABLE subscriber (id INTEGER PRIMARY KEY NOT NULL, username VARCHAR(64) DEFAULT '' NOT NULL,
  domain VARCHAR(64) DEFAULT '' NOT NULL, password VARCHAR(64) DEFAULT '' NOT NULL,
  ha1 VARCHAR(128) DEFAULT '' NOT NULL, ha1b VARCHAR(128) DEFAULT '' NOT NULL,
  CONSTRAINT subscriber_account_idx UNIQUE (username, domain));
CREATE INDEX subscriber_username_idx ON subscriber (username);
INSERT INTO subscriber (username, domain, password, ha1, ha1b) VALUES
  ('15800000001', '127.0.0.1', 'Old-Secret-41', '', ''),
  ('15800000002', '127.0.0.1', 'Old-Secret-42', 'stale', 'stale'),
  ('600777', '127.0.0.1', '', 'aaaabbbbccccddddaaaabbbbccccdddd', 'kept');
)SQL";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(StoredSecrets, OlderDataFolderLosesItsPlainPasswordsOnStart) {
  char tmpl[] = "/tmp/qv-migrate-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = std::string(tmpl) + "/data";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string db = dir + "/veltophone.sqlite";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, kOlderLayout, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  }
  ASSERT_EQ(chmod(db.c_str(), 0644), 0);

  // The start of the service, twice: the second finds nothing to do.
  for (int run = 0; run < 2; ++run) {
    std::string command = std::string(QV_SERVICE_PATH) + " migrate --db " + db;
    ASSERT_EQ(std::system(command.c_str()), 0) << "run " << run;
  }

  EXPECT_EQ(Mode(dir), 0700);
  EXPECT_EQ(Mode(db), 0600);
  for (const char* journal : {"-wal", "-shm"}) {
    int mode = Mode(db + journal);
    if (mode != -1) {
      EXPECT_EQ(mode & 077, 0) << journal;
    }
  }
  std::string bytes = FileBytes(db) + FileBytes(db + "-wal");
  EXPECT_EQ(bytes.find("Old-Secret-4"), std::string::npos);

  std::string error;
  auto conn = qv::service::Database::Open(db, &error);
  ASSERT_TRUE(conn) << error;
  EXPECT_FALSE(conn->ColumnExists("accounts", "password"));
  EXPECT_FALSE(conn->ColumnExists("subscriber", "password"));
  // Each account still logs in with its own password, and only with it.
  for (auto [phone, plain] : {std::pair{"15800000001", "Old-Secret-41"}, {"15800000002", "Old-Secret-42"}}) {
    qv::service::Account account;
    ASSERT_EQ(qv::service::FindAccountByPhone(*conn, phone, &account), qv::service::Found::kYes);
    EXPECT_TRUE(qv::service::PasswordMatches(account.passwordHash, plain)) << phone;
    EXPECT_FALSE(qv::service::PasswordMatches(account.passwordHash, "Old-Secret-40")) << phone;
  }
  EXPECT_FALSE(conn->ColumnExists("cards", "password"));
  qv::service::Statement card(conn->handle(), "SELECT password_hash FROM cards WHERE number = '29000000000000099'");
  ASSERT_TRUE(card.Step());
  EXPECT_TRUE(qv::service::PasswordMatches(card.Text(0), "Old-Secret-49"));
  // The SIP server's digests follow the old passwords; a row that had only
  // digests keeps them.
  qv::service::Statement sip(conn->handle(), "SELECT username, ha1, ha1b FROM subscriber ORDER BY username");
  std::vector<std::vector<std::string>> rows;
  while (sip.Step()) rows.push_back({sip.Text(0), sip.Text(1), sip.Text(2)});
  std::vector<std::vector<std::string>> expected = {
      {"15800000001", qv::Md5::HexOf("15800000001:127.0.0.1:Old-Secret-41"),
       qv::Md5::HexOf("15800000001@127.0.0.1:127.0.0.1:Old-Secret-41")},
      {"15800000002", qv::Md5::HexOf("15800000002:127.0.0.1:Old-Secret-42"),
       qv::Md5::HexOf("15800000002@127.0.0.1:127.0.0.1:Old-Secret-42")},
      {"600777", "aaaabbbbccccddddaaaabbbbccccdddd", "kept"},
  };
  EXPECT_EQ(rows, expected);
  conn.reset();
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace svctest
