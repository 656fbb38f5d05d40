#include "database.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace qv::service {

// Not cached, so Database's own methods can use it. On a failed prepare stmt_ stays null and ok_
// is false, so Bind and Step do nothing.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "qv-service: SQL prepare failed: %s\n", sqlite3_errmsg(db));
    ok_ = false;
  }
}

Statement::Statement(Database& db, std::string_view sql) : db_(db.handle()) {
  auto it = db.cache_.find(sql);
  // A busy entry is in use by an enclosing Statement with the same text, which must keep its
  // bindings and position.
  if (it != db.cache_.end() && !it->second.busy) {
    stmt_ = it->second.stmt;
    cachedBusy_ = &it->second.busy;
    *cachedBusy_ = true;
    return;
  }
  // A failed preparation is not cached, so the next Statement with this text tries again.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "qv-service: SQL prepare failed: %s\n", sqlite3_errmsg(db_));
    ok_ = false;
    return;
  }
  // The same text in use twice at once (nested): the inner one is its own.
  if (it != db.cache_.end()) return;
  // The first preparation of a text is stored already marked busy, because this Statement holds
  // it.
  auto& entry = db.cache_.emplace(std::string(sql), Database::Cached{stmt_, true}).first->second;
  cachedBusy_ = &entry.busy;
}

Statement::~Statement() {
  if (cachedBusy_) {
    // Reset and cleared bindings let the next borrower start from the first row with no values
    // left over.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *cachedBusy_ = false;
    return;
  }
  sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so a view of a temporary, such as Cornet(phone),
  // may end before the statement is stepped.
  if (ok_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT) != SQLITE_OK) {
    ok_ = false;
  }
  return *this;
}

Statement& Statement::Bind(int index, long long value) {
  if (ok_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) ok_ = false;
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (ok_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) ok_ = false;
  return *this;
}

bool Statement::Step() {
  // After any failure Step returns false without calling SQLite, so the first error sticks.
  if (!ok_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE returns false with ok_ still true; any other code logs and clears ok_.
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "qv-service: SQL step failed: %s\n", sqlite3_errmsg(db_));
    ok_ = false;
  }
  return false;
}

bool Statement::Run() {
  while (Step()) {
  }
  // Rows are discarded. A statement that failed earlier, at prepare or bind, also returns false
  // here.
  return ok_;
}

std::string Statement::Text(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  // A NULL column reads as an empty string.
  if (!p) return {};
  // The length comes from sqlite3_column_bytes after the text call, so zero bytes inside the value
  // are kept.
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

// A NULL column reads as 0.
long long Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::unique_ptr<Database> Database::Open(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  // Each connection belongs to one thread at a time (the pool below), so
  // SQLite's own connection mutex would only cost.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite may hand back a handle even on failure, and it has to be closed; a null handle means
    // out of memory.
    if (error) *error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  // The SIP server and the other workers use the same file: wait for their
  // locks rather than fail.
  sqlite3_busy_timeout(db, 5000);
  std::unique_ptr<Database> result(new Database(db));
  // Deleted rows (old passwords among them) are overwritten, not left in
  // free pages of the file.
  result->Exec("PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON;");
  return result;
}

namespace {
// Atomic because pools open connections from many threads; serials start at 1.
std::atomic<unsigned long long> nextDatabaseSerial{1};
}  // namespace

Database::Database(sqlite3* db) : db_(db), serial_(nextDatabaseSerial++) {}

bool Database::ReadCommitMark(CommitMark* mark) {
  // The journal mode is asked once per connection and remembered.
  if (walMode_ == 0) {
    Statement st(db_, "PRAGMA journal_mode");
    walMode_ = st.Step() && st.Text(0) == "wal" ? 1 : -1;
  }
  if (walMode_ < 0) return false;
  sqlite3_file* file = nullptr;
  // Reading the index needs the VFS file methods of version 2 or later with xShmMap.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) {
    return false;
  }
  // The first region of the WAL index, already mapped by the connection's
  // reads: nothing is made or grown here (bExtend 0).
  volatile void* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region) return false;
  // The header is kept twice; a writer rewrites the second copy, then the
  // first. Read in the other order, equal copies are a whole header, as
  // SQLite's own readers take it.
  const volatile std::uint32_t* words = static_cast<const volatile std::uint32_t*>(region);
  // Each header copy is 12 words (48 bytes): words 0 to 11 are the first copy and 12 to 23 the
  // second.
  CommitMark first, second;
  for (size_t i = 0; i < first.words.size(); ++i) first.words[i] = __atomic_load_n(&words[i], __ATOMIC_ACQUIRE);
  for (size_t i = 0; i < second.words.size(); ++i) {
    second.words[i] = __atomic_load_n(&words[first.words.size() + i], __ATOMIC_ACQUIRE);
  }
  // Byte 12 of the header: set once the index is built.
  unsigned char isInit = 0;
  std::memcpy(&isInit, reinterpret_cast<const unsigned char*>(first.words.data()) + 12, 1);
  // Unequal copies mean a writer is mid-update, so no mark is given rather than a torn one.
  if (!isInit || !(first == second)) return false;
  *mark = first;
  return true;
}

Database::~Database() {
  // Cached statements are finalized before the close; any Statement borrowed from this cache must
  // already be gone.
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
  sqlite3_close(db_);
}

std::unique_lock<std::mutex> Database::Lock() {
  // A function-local static: one mutex shared by every Database, created safely on the first call.
  static std::mutex writers;
  return std::unique_lock<std::mutex>(writers);
}

bool Database::Exec(std::string_view sql) {
  // string_view is not null-terminated, and sqlite3_exec needs a C string; every statement in the
  // text is run.
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "qv-service: SQL failed: %s\n", message ? message : "?");
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool Database::TableExists(std::string_view name) {
  Statement st(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  st.Bind(1, name);
  return st.Step();
}

bool Database::ColumnExists(std::string_view table, std::string_view column) {
  Statement st(db_, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
  st.Bind(1, table).Bind(2, column);
  return st.Step();
}

long long Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

// Counts the rows of the latest statement on this connection, so it must be read straight after
// the Run it describes.
int Database::Changes() const { return sqlite3_changes(db_); }

std::string Database::LastError() const { return sqlite3_errmsg(db_); }

namespace {
std::atomic<unsigned long long> nextPoolId{1};
}  // namespace

// A distinct id per pool gives a thread a separate connection for each pool.
ConnectionPool::ConnectionPool(std::string path) : path_(std::move(path)), id_(nextPoolId++) {}

Database* ConnectionPool::ForThisThread() {
  // Keyed by pool id, so each thread has at most one connection per pool; unique_ptr closes them
  // when the thread ends.
  thread_local std::unordered_map<unsigned long long, std::unique_ptr<Database>> connections;
  auto& db = connections[id_];
  if (!db) {
    std::string error;
    db = Database::Open(path_, &error);
    // The slot stays null, so the thread's next call tries to open the file again.
    if (!db) std::fprintf(stderr, "qv-service: cannot open %s: %s\n", path_.c_str(), error.c_str());
  }
  return db.get();
}

// IMMEDIATE takes the write lock at once, waiting up to the busy timeout; on failure ok() is
// false.
Transaction::Transaction(Database& db) : db_(db) { begun_ = db_.Exec("BEGIN IMMEDIATE;"); }

Transaction::~Transaction() {
  if (begun_ && !done_) db_.Exec("ROLLBACK;");
}

bool Transaction::Commit() {
  if (!begun_ || done_) return false;
  // If COMMIT fails, done_ stays false and the destructor rolls back.
  done_ = db_.Exec("COMMIT;");
  return done_;
}

void ProtectDatabaseFiles(const std::string& path, std::string* report) {
  auto note = [report](const std::string& text) {
    if (report) *report += text + "\n";
  };
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::string file = path + suffix;
    struct stat st {};
    // lstat does not follow a symlink, so only regular files are changed; a missing file is
    // skipped.
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Files with no group or other bits are already private.
    if ((st.st_mode & 077) == 0) continue;
    if (st.st_uid != geteuid() || chmod(file.c_str(), 0600) != 0) {
      note("qv-service: " + file + " is readable by other users and cannot be closed to them");
    }
  }
  size_t slash = path.rfind('/');
  // "db.sqlite" gives ".", "/db" gives "/", and "/srv/qv/db" gives "/srv/qv".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  // A folder that cannot be read with stat, or is already closed to others, is left alone.
  if (stat(folder.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return;
  if (st.st_uid != geteuid() || (st.st_mode & S_ISVTX)) {
    note("qv-service: the folder " + folder + " is open to other users; keep the database in a folder of its own");
    return;
  }
  // Masking with 0700 keeps the owner bits and drops the rest: 0755 becomes 0700.
  if (chmod(folder.c_str(), st.st_mode & 0700) != 0) {
    note("qv-service: the folder " + folder + " is open to other users and cannot be closed to them");
  }
}

}  // namespace qv::service
