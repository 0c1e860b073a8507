// The write-ahead log of a database file, copied back into the file by a
// thread and a connection of its own. SQLite's own checkpoint runs inside
// the commit that fills the log, so under the connection lock.
//
// Only PASSIVE copies: one never takes the write lock. A RESTART or FULL copy
// holds it, and a transaction of the working connection that has read before
// it writes then fails busy at once (SQLite calls no busy handler there),
// while one that waits for it does so under the lock. A log that grows while
// it is copied is kept bounded by the bulk writer (the import): past
// LOG_BOUND_PAGES it waits, without the lock, until every page is in the
// file; its next transaction then starts the log from the beginning.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "db_manager.h"

namespace quor {

// A copy begins once this many committed pages (32 MiB, a few import
// batches) are not yet in the file: copies then run beside the import, and
// little is left to copy when the log reaches its bound.
constexpr int CHECKPOINT_START_PAGES = 8192;
// The log's bound, in pages: the size SQLite's own checkpoints keep it to.
constexpr int LOG_BOUND_PAGES = WAL_CHECKPOINT_PAGES;

class Checkpointer {
 public:
  // For the file of db, taking over db's commit hook (which turns SQLite's
  // own checkpoints off). Null for an in-memory database, or when the file
  // does not open a second time (db then keeps its own checkpoints). The
  // two sizes are the constants above but in tests.
  static std::shared_ptr<Checkpointer> start(sqlite3* db, int start_pages = CHECKPOINT_START_PAGES,
                                             int bound_pages = LOG_BOUND_PAGES);
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Gives db's hook up, ends a copy in progress and joins the thread. Runs
  // under the connection lock; idempotent.
  void stop();
  // Before a bulk writer's next transaction, without the lock: waits while
  // the log is past its bound and the thread can still copy what is in it.
  void wait_for_room();

  Checkpointer(sqlite3* working, SqliteHandle own, int start_pages, int bound_pages)
      : working_(working), own_(std::move(own)), start_pages_(start_pages), bound_pages_(bound_pages) {}

 private:
  static int on_commit(void* self, sqlite3* db, const char* name, int pages);
  void run();
  bool copy_due() const;

  sqlite3* working_;  // the working connection; its hook is ours until stop()
  SqliteHandle own_;  // used by the thread alone
  const int start_pages_, bound_pages_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_, copied_;
  // Guarded by mutex_. Pages in the log after the last commit, pages of it
  // known to be in the file, and a count of the log's fresh starts.
  int64_t log_pages_ = 0, in_file_ = 0, restarts_ = 0;
  int64_t passes_ = 0;       // copies finished
  int64_t stuck_pass_ = -1;  // the last that copied nothing (a reader holds an older snapshot)
  int waiters_ = 0;
  bool stopping_ = false;
};

}  // namespace quor
