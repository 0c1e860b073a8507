// The engine's only shared state: one SQLite connection behind one lock.
//
// Every command borrows the DbManager; every worker keeps a reference of its
// own to the same shared handle. The connection is opened without SQLite's
// own mutexes, so it is touched only while connection_lock is held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sqlite3.h"

namespace quor {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Row counts and positions the commands keep between calls; defined with them.
struct PositionCache;
class Checkpointer;

// The lock and the connection it guards, with what the page query derives
// from that connection's contents and, for a database file, the thread that
// copies its log back into the file.
struct ConnectionLock {
  std::mutex mutex;
  SqliteHandle connection;
  std::shared_ptr<PositionCache> positions;
  std::shared_ptr<Checkpointer> checkpointer;

  ConnectionLock() = default;
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;
  ~ConnectionLock();  // stops the checkpointer before the connection closes
};

constexpr int BUSY_TIMEOUT_MS = 5000;

// The page cache of a connection to a database file: a quarter of the
// machine's memory, between 64 MiB and 1 GiB. SQLite's default (2 MiB) makes
// every index insert of a large import read and write pages long evicted.
constexpr int64_t FILE_CACHE_MAX_BYTES = int64_t{1} << 30;
constexpr int64_t FILE_CACHE_MIN_BYTES = int64_t{64} << 20;
constexpr int FILE_CACHE_MEMORY_SHARE = 4;
int64_t file_cache_bytes();
// Where the log's own copier cannot start, SQLite copies the write-ahead log
// back into the file once it holds this many pages (512 MiB of 4 KiB pages)
// rather than its 1000: each copy ends in two syncs, and a page written by
// many batches is copied once. That copy runs inside the commit that fills
// the log, so it holds the lock.
constexpr int WAL_CHECKPOINT_PAGES = 131072;
// Gives a connection to a database file the two settings above; leaves an
// in-memory database alone, which keeps every page and has no log. Reads the
// schema, so it runs once the file is known to be a database.
void set_file_cache(sqlite3* db);

// Opens a connection by the engine's one rule (read-write, create, URI names,
// no mutex, extended result codes, 5000 ms busy timeout). On failure fills
// *err with the text the commands answer and returns an empty handle.
SqliteHandle open_connection(const std::string& path, std::string* err);

// A hold of connection_lock. The connection is reachable only through it.
class DbLock {
 public:
  explicit DbLock(ConnectionLock& shared) : guard_(shared.mutex), shared_(shared) {}
  DbLock(const DbLock&) = delete;
  DbLock& operator=(const DbLock&) = delete;

  sqlite3* db() const { return shared_.connection.get(); }
  // Puts another open connection in place of the current one, which closes;
  // a connection to a file gets a checkpointer.
  void replace(SqliteHandle next);
  std::shared_ptr<PositionCache>& positions() { return shared_.positions; }
  // Null for an in-memory database.
  const std::shared_ptr<Checkpointer>& checkpointer() const { return shared_.checkpointer; }

 private:
  std::lock_guard<std::mutex> guard_;
  ConnectionLock& shared_;
};

class DbManager {
 public:
  // Opens the in-memory database. Returns nullptr (and *err) on failure.
  static std::unique_ptr<DbManager> create(std::string* err);

  explicit DbManager(std::shared_ptr<ConnectionLock> shared) : shared_(std::move(shared)) {}

  DbLock lock() const { return DbLock(*shared_); }
  // A reference of its own to the shared handle, for a worker.
  std::shared_ptr<ConnectionLock> share() const { return shared_; }

 private:
  std::shared_ptr<ConnectionLock> shared_;
};

}  // namespace quor
