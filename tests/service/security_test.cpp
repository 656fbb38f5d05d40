// The service's defences: wrong passwords lock a client address out of an
// account (or out of all) and only slow the account down for the others;
// one address gets a few new accounts an hour, a bounded share of the
// connections and a bounded rate of requests; connections that never finish
// a request neither starve real requests nor stay open for good, however
// they trickle; and a data folder of an older version loses its plain
// passwords on the first start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string RegistrationTarget(const std::string& phone, const std::string& password) {
  return Target("/reg", {{"phone", phone}, {"pwd", Scramble(password)}, {"agent_id", ""},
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

// Asks `request` again until `done` says yes; the last answer.
template <typename Request, typename Done>
std::string AskUntil(Request request, Done done, std::chrono::seconds limit = 60s) {
  std::string last;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    last = request();
    if (done(last)) break;
    std::this_thread::sleep_for(100ms);
  }
  return last;
}

class LoginGuard : public ::testing::Test {
 protected:
  void SetUp() override { ResetService(); }
  // The locks, the counts and the delays back to the service's own.
  void TearDown() override { ResetService(); }
};

// One account under attack, step by step: the attacker's address is locked
// out of it after five guesses, guesses from further addresses wait longer
// and longer, the owner from its own address still logs in (late, and its
// login ends the slowing), and the attacker's lock runs out by itself.
TEST_F(LoginGuard, AttackerIsLockedOutOwnerStillLogsIn) {
  // Delays of 0.2, 0.4, then 0.8 s at most: the steps take about 3 s of the
  // attacker's 8 s lock.
  ASSERT_EQ(Control("login_lock", {{"seconds", "8"}, {"delay_ms", "200"}, {"max_delay_ms", "800"}}), "OK");
  const std::string phone = "13500000005", uid = "10005";
  const char* attacker = "127.0.0.7";
  const char* owner = "127.0.0.8";
  struct Step {
    const char* what;
    const char* from;
    bool right;          // the right password, or a guess
    const char* result;  // the answer's result code
    int atLeastMs;       // the answer came no sooner
  };
  const Step steps[] = {
      {"guess 1", attacker, false, "-2", 0},
      {"guess 2", attacker, false, "-2", 0},
      {"guess 3", attacker, false, "-2", 0},
      {"guess 4", attacker, false, "-2", 0},
      {"guess 5", attacker, false, "-2", 0},
      {"the right password from the attacker's address, locked out", attacker, true, "-2", 0},
      {"a guess from a second address waits (five wrong so far)", "127.0.0.9", false, "-2", 200},
      {"a guess from a third address waits twice as long", "127.0.0.10", false, "-2", 400},
      {"a guess from a fourth address waits longer still", "127.0.0.11", false, "-2", 800},
      {"the wait stops growing at its ceiling", "127.0.0.12", false, "-2", 800},
      {"the owner from its own address logs in, late", owner, true, "0", 800},
      {"the owner's login ended the slowing", owner, true, "0", 0},
      {"the attacker's address is still locked out", attacker, true, "-2", 0},
  };
  for (const Step& step : steps) {
    const auto start = Clock::now();
    HttpReply r = GetFrom(step.from, kApi, LoginTarget(phone, step.right ? kPassword : "guess-" + std::string(step.from)));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(Field(r.body, "result"), step.result) << step.what << ": " << r.body;
    EXPECT_GE(took.count(), step.atLeastMs) << step.what;
  }
  // Locked out on every path that takes a password, answered as a wrong
  // password and nothing changed.
  for (const PasswordPath& path : kPasswordPaths) {
    HttpReply r = GetFrom(attacker, kApi, path.target(phone, uid, kPassword));
    EXPECT_EQ(r.body, "{\"result\":\"-2\"}") << path.name;
  }
  // The lock runs out by itself; the password is the one it was.
  std::string last = AskUntil([&] { return GetFrom(attacker, kApi, LoginTarget(phone, kPassword)).body; },
                              [](const std::string& body) { return Field(body, "result") == "0"; });
  EXPECT_EQ(Field(last, "uid"), uid) << last;
}

TEST_F(LoginGuard, ResetClearsLocksAndDelays) {
  const std::string phone = "13900000002";
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(Field(GetFrom("127.0.0.13", kApi, LoginTarget(phone, "guess")).body, "result"), "-2");
  }
  ASSERT_EQ(Field(GetFrom("127.0.0.13", kApi, LoginTarget(phone, kPassword)).body, "result"), "-2");
  ResetService();
  EXPECT_EQ(Field(GetFrom("127.0.0.13", kApi, LoginTarget(phone, kPassword)).body, "result"), "0");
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

  std::string last = AskUntil([] { return GetFrom("127.0.0.5", kApi, LoginTarget("13800000001", kPassword)).body; },
                              [](const std::string& body) { return Field(body, "result") == "0"; });
  EXPECT_EQ(Field(last, "result"), "0") << last;
}

TEST(RegistrationLimit, AFewNewAccountsPerAddressAnHour) {
  ResetService();
  struct Step {
    const char* what;
    const char* from;
    const char* phone;
    const char* result;
  };
  const Step steps[] = {
      {"first", "127.0.0.21", "15700000501", "0"},
      {"second", "127.0.0.21", "15700000502", "0"},
      {"third", "127.0.0.21", "15700000503", "0"},
      {"fourth within the hour: 注册失败", "127.0.0.21", "15700000504", "-1"},
      {"another address", "127.0.0.22", "15700000505", "0"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Field(GetFrom(step.from, kApi, RegistrationTarget(step.phone, "pass-word-1")).body, "result"),
              step.result)
        << step.what;
  }
  // The refused one created nothing.
  EXPECT_EQ(Field(Get(kApi, Target("/user_type", {{"phone", "15700000504"}, {"sign", Sign("15700000504")}})).body,
                  "result"),
            "-4");
  // The test control lifts the limit; the reset brings it back, counts cleared.
  ASSERT_EQ(Control("registrations", {{"per_hour", "0"}}), "OK");
  EXPECT_EQ(Field(GetFrom("127.0.0.21", kApi, RegistrationTarget("15700000504", "pass-word-1")).body, "result"), "0");
  ResetService();
  for (const char* phone : {"15700000511", "15700000512", "15700000513"}) {
    EXPECT_EQ(Field(GetFrom("127.0.0.21", kApi, RegistrationTarget(phone, "pass-word-1")).body, "result"), "0");
  }
  EXPECT_EQ(Field(GetFrom("127.0.0.21", kApi, RegistrationTarget("15700000514", "pass-word-1")).body, "result"),
            "-1");
  ResetService();
}

// A connection from `source` to the service that sends `bytes` and then
// nothing more.
int HoldConnection(int port, const std::string& bytes, const char* source = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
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

// Answered "503" at once: the reply is there to read, or the close came
// first as a reset.
bool RefusedBusy(int fd) {
  char head[16] = {};
  ssize_t n = recv(fd, head, sizeof head - 1, MSG_DONTWAIT | MSG_PEEK);
  return (n > 0 && std::strncmp(head, "HTTP/1.1 503", 12) == 0) || (n < 0 && errno == ECONNRESET);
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
  // service drops them only after its time-outs), not after they went.
  int open = 0;
  for (int fd : held) open += StillOpen(fd);
  EXPECT_EQ(open, 50);
  std::printf("login with 50 held connections: %lld ms\n", static_cast<long long>(took.count()));
  for (int fd : held) close(fd);
}

// One address opens a thousand connections, half of them trickling their
// request a byte at a time. The service keeps its share (64 on the account
// API) and answers the rest 503 at once; another address's logins are
// answered while that share is still held; and the trickling ones are
// closed at the request's time-out however they go on trickling.
TEST(AddressLimits, AThousandConnectionsFromOneAddressLeaveOthersServed) {
  ResetService();
  constexpr int kHeld = 1000, kShare = 64;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, kHeld + 512));
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < kHeld + 256) GTEST_SKIP() << "too few file descriptors allowed";
  const char* flooder = "127.0.0.3";
  const std::string start = "GET /reg?phone=13800000001 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::vector<int> fds;
  for (int i = 0; i < kHeld; ++i) {
    const int fd = HoldConnection(kApi, i % 2 ? start : "", flooder);
    ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
    fds.push_back(fd);
  }
  auto countOpen = [&fds] {
    return static_cast<int>(std::count_if(fds.begin(), fds.end(), [](int fd) { return StillOpen(fd); }));
  };
  auto deadline = Clock::now() + 30s;
  while (countOpen() > kShare && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  const int refused = static_cast<int>(std::count_if(fds.begin(), fds.end(), RefusedBusy));
  EXPECT_GE(refused, kHeld - kShare);

  for (int i = 0; i < 5; ++i) {
    HttpReply login = GetFrom("127.0.0.2", kApi, LoginTarget("13800000001", kPassword));
    EXPECT_EQ(Field(login.body, "result"), "0") << "login " << i << ": " << login.body;
  }
  // Answered while the flooder's share was held, not after it went.
  const int stillHeld = countOpen();
  EXPECT_GT(stillHeld, 0);
  EXPECT_LE(stillHeld, kShare);
  std::printf("held by the flooding address while another was served: %d of %d\n", stillHeld, kHeld);

  // The flooder goes on trickling, a byte every half second into each open
  // connection; the service closes them all at its time-outs all the same.
  deadline = Clock::now() + 60s;
  while (countOpen() > 0 && Clock::now() < deadline) {
    for (int fd : fds) {
      if (StillOpen(fd)) send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    poll(nullptr, 0, 500);
  }
  EXPECT_EQ(countOpen(), 0);
  for (int fd : fds) close(fd);
}

TEST(AddressLimits, RequestsOverTheRateOfOneAddressAreRefusedAndOthersAnswered) {
  ResetService();
  ASSERT_EQ(Control("address_limits", {{"rate", "5"}, {"burst", "10"}}), "OK");
  const std::string target = "/msglist?sc=52037725&pv=PC&v=1.2";
  int answered = 0, busy = 0;
  for (int i = 0; i < 40; ++i) {
    const int status = GetFrom("127.0.0.4", kApi, target).status;
    answered += status == 200;
    busy += status == 503;
  }
  EXPECT_GE(answered, 10);
  EXPECT_LT(answered, 40);
  EXPECT_EQ(answered + busy, 40);
  // Another address meanwhile, and another server of the service too.
  EXPECT_EQ(GetFrom("127.0.0.2", kApi, target).status, 200);
  // The address's rate comes back as its bucket fills again.
  std::string last = AskUntil([&] { return std::to_string(GetFrom("127.0.0.4", kApi, target).status); },
                              [](const std::string& status) { return status == "200"; });
  EXPECT_EQ(last, "200");
  ResetService();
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
