// A small wrapper over SQLite connections. Every value goes through bound
// parameters; SQL text is never assembled from input.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::service {

class Database;

class Statement {
 public:
  // Prepared anew and finalized at the end.
  Statement(sqlite3* db, std::string_view sql);
  // Taken from the connection's cache of prepared statements and given back
  // (reset, bindings cleared) at the end: a request prepares nothing twice.
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1, as in SQLite.
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, long long value);
  Statement& BindNull(int index);

  // Runs to the next row: true while there is a row to read.
  bool Step();
  // Runs to the end; true when the statement completed without error.
  bool Run();

  std::string Text(int column) const;
  long long Int(int column) const;
  bool IsNull(int column) const;

  // False once preparing, binding or stepping has failed.
  bool ok() const { return ok_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool* cachedBusy_ = nullptr;  // the cache entry's flag, when taken from it
  bool ok_ = true;
};

class Database {
 public:
  // Opens (creating if needed) the file; null and a message on failure.
  static std::unique_ptr<Database> Open(const std::string& path, std::string* error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements without parameters (schema text).
  bool Exec(std::string_view sql);
  bool TableExists(std::string_view name);
  bool ColumnExists(std::string_view table, std::string_view column);
  long long LastInsertId() const;
  int Changes() const;
  std::string LastError() const;

  sqlite3* handle() const { return db_; }
  // Tells this connection from any other, even one made later at the same
  // address: the key of what is kept for a connection.
  unsigned long long serial() const { return serial_; }

  // SQLite's own change marker of the file: the header of its WAL index,
  // which every commit by any connection of any process rewrites (and a
  // checkpoint that starts the log again changes too). Equal marks mean
  // nothing was committed in between, so rows read after the first mark
  // are still what the file holds. False when there is no mark to read
  // (the file is not in WAL mode): then nothing may be kept.
  struct CommitMark {
    std::array<std::uint32_t, 12> words{};
    bool operator==(const CommitMark&) const = default;
  };
  bool ReadCommitMark(CommitMark* mark);

  // Writers take this for the whole of a request's reads and writes, so a
  // check and the write that depends on it see no other writer between
  // them. It is one lock for every connection of the process: each worker
  // has its own connection and readers need no lock at all.
  static std::unique_lock<std::mutex> Lock();

 private:
  friend class Statement;
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;  // in use by a Statement now
  };
  // Looked up by the SQL text without copying it.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  explicit Database(sqlite3* db);

  sqlite3* db_;
  unsigned long long serial_;
  int walMode_ = 0;  // 1 in WAL mode, -1 not, 0 not yet asked
  // Entries stay where they are once made, so a Statement may keep a pointer
  // to its entry's flag.
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> cache_;
};

// One connection per thread on one file, opened on a thread's first use and
// closed when the thread ends.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::string path);
  // The calling thread's connection; null when the file cannot be opened.
  Database* ForThisThread();

 private:
  std::string path_;
  unsigned long long id_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool ok() const { return begun_; }
  bool Commit();

 private:
  Database& db_;
  bool begun_ = false;
  bool done_ = false;
};

// Keeps the database and its journal files readable by their owner only
// (0600), and the folder they are in closed to others (0700) when it is the
// owner's own folder. A shared folder (sticky, like /tmp) or one of another
// owner is left as it is and reported. Messages go to `report`.
void ProtectDatabaseFiles(const std::string& path, std::string* report);

}  // namespace qv::service
