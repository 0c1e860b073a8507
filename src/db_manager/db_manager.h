// The engine's only shared state: one SQLite connection behind one lock,
// and the worker threads that use it.
//
// Every command borrows the DbManager; every worker keeps a reference of its
// own to the same shared handle. The connection is opened without SQLite's
// own mutexes, so it is touched only while connection_lock is held.
// Which thread holds the lock when is set out in dispatch.h.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sqlite3.h"
#include "workers.h"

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
  // Set when the engine shuts down: a worker that holds or takes the lock
  // then ends at once and sends no further event.
  std::atomic<bool> closing{false};
  std::shared_ptr<Checkpointer> checkpointer;

  ConnectionLock() = default;
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;
  ~ConnectionLock();  // stops the checkpointer before the connection closes
};

// The failure a worker ends with once the engine shuts down.
extern const char CLOSING_TEXT[];

// The connection's settings, and when each is given:
// - open_connection: the open flags and BUSY_TIMEOUT_MS, on every connection.
// - SHEET_PRAGMAS (write-ahead logging for a database file, synchronous
//   NORMAL, temp_store MEMORY): run by create_sheet_table at the start of
//   every import and sheet creation, on whatever connection is current. A
//   connection the mode switch puts in place runs without them, and a new
//   database file keeps SQLite's default journal, until the next sheet.
// - set_file_cache: on the mode switch's destination once its backup has
//   finished (the settings below).
constexpr int BUSY_TIMEOUT_MS = 5000;
extern const char SHEET_PRAGMAS[];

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

// False, with the text every command answers for it, when a path holds a
// NUL byte: the system would read the path only up to that byte.
bool path_has_no_nul(const std::string& path, std::string* err);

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
  // True, with CLOSING_TEXT in *err, once the engine shuts down. A worker
  // asks on every hold it takes and in its long loops.
  bool closing(std::string* err) const {
    if (!shared_.closing.load(std::memory_order_relaxed)) return false;
    *err = CLOSING_TEXT;
    return true;
  }
  // Null for an in-memory database.
  const std::shared_ptr<Checkpointer>& checkpointer() const { return shared_.checkpointer; }

 private:
  std::lock_guard<std::mutex> guard_;
  ConnectionLock& shared_;
};

// Runs a worker's body at its edge: an exception out of it becomes its
// failure, with the exception's text in *err, and a transaction it left open
// on the connection is rolled back (every other holder ends its own within
// its hold).
bool run_guarded(ConnectionLock& shared, const std::function<bool(std::string*)>& body, std::string* err);

class DbManager {
 public:
  // Opens the in-memory database. Returns nullptr (and *err) on failure.
  static std::unique_ptr<DbManager> create(std::string* err);

  explicit DbManager(std::shared_ptr<ConnectionLock> shared) : shared_(std::move(shared)) {}
  DbManager(const DbManager&) = delete;
  DbManager& operator=(const DbManager&) = delete;
  ~DbManager() { shut_down(); }

  DbLock lock() const { return DbLock(*shared_); }
  // A reference of its own to the shared handle, for a worker.
  std::shared_ptr<ConnectionLock> share() const { return shared_; }

  // Runs body on a worker thread of this engine. False (and *err) when no
  // thread can be made.
  bool start_worker(std::function<void()> body, std::string* err) { return workers_.start(std::move(body), err); }
  // Workers::run_inline: every later worker runs on the calling thread.
  void run_workers_inline() { workers_.run_inline(); }
  // Waits until every worker has ended of itself (the headless host at the
  // end of its input); the bounded form is true when none runs any more.
  void wait_workers() { workers_.wait(); }
  bool wait_workers_for(std::chrono::milliseconds limit) { return workers_.wait_for(limit); }
  // Tells every worker to stop at its next step and joins them, waiting at
  // most WORKER_END_WAIT. Called by the program's end, on the thread that
  // runs the commands, so no command holds the lock meanwhile.
  void shut_down() {
    shared_->closing.store(true, std::memory_order_relaxed);
    workers_.finish(WORKER_END_WAIT);
  }

 private:
  std::shared_ptr<ConnectionLock> shared_;
  Workers workers_;
};

}  // namespace quor
