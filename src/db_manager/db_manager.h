// The engine's only shared state: one SQLite connection behind one lock.
//
// Every command borrows the DbManager; every worker keeps a reference of its
// own to the same shared handle. The connection is opened without SQLite's
// own mutexes, so it is touched only while connection_lock is held.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sqlite3.h"

namespace quor {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Row positions remembered by the page query between calls; defined by it.
struct PositionCache;

// The lock and the connection it guards, with what the page query derives
// from that connection's contents.
struct ConnectionLock {
  std::mutex mutex;
  SqliteHandle connection;
  std::shared_ptr<PositionCache> positions;
};

constexpr int BUSY_TIMEOUT_MS = 5000;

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
  // Puts another open connection in place of the current one, which closes.
  void replace(SqliteHandle next) {
    shared_.positions.reset();
    shared_.connection = std::move(next);
  }
  std::shared_ptr<PositionCache>& positions() { return shared_.positions; }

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
