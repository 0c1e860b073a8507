/*
 * Copies a database file's write-ahead log back into the file on a thread with a second
 * connection, rather than inside the working connection's commits. start() opens that connection,
 * takes over the working connection's WAL hook and launches run(). on_commit records the log's
 * size and wakes the thread, which runs PASSIVE checkpoints without holding the connection lock.
 * wait_for_room blocks a bulk writer until the copy catches up. The counters are shared under
 * mutex_, and stop() must run before the working connection closes.
 */
#include "checkpointer.h"

#include <cstring>
#include <string>

namespace quor {

std::shared_ptr<Checkpointer> Checkpointer::start(sqlite3* db, int start_pages, int bound_pages) {
  const char* file = sqlite3_db_filename(db, "main");
  if (!file || !*file) return nullptr;
  std::string err;
  SqliteHandle own = open_connection(file, &err);
  if (!own) return nullptr;
  auto c = std::make_shared<Checkpointer>(db, std::move(own), start_pages, bound_pages);
  // The raw pointer given to the hook and to the thread stays valid because stop(), which the
  // destructor calls, removes the hook and joins the thread first.
  sqlite3_wal_hook(db, on_commit, c.get());
  c->thread_ = std::thread([raw = c.get()] { raw->run(); });
  return c;
}

Checkpointer::~Checkpointer() { stop(); }

void Checkpointer::stop() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  // The hook is removed first so that no later commit calls into this object. The interrupt cuts
  // short a checkpoint in progress, so the join does not wait for it.
  sqlite3_wal_hook(working_, nullptr, nullptr);
  sqlite3_interrupt(own_.get());
  wake_.notify_all();
  copied_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Runs in the working connection's commit, under the connection lock. An
// attached database's log is copied there, as SQLite's own hook does.
int Checkpointer::on_commit(void* self, sqlite3* db, const char* name, int pages) {
  if (std::strcmp(name, "main") != 0) {
    if (pages >= WAL_CHECKPOINT_PAGES) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }
  Checkpointer* c = static_cast<Checkpointer*>(self);
  std::lock_guard<std::mutex> g(c->mutex_);
  // A page count below the last one means the log began again. Counting the restart makes a pass
  // that started earlier drop its copied count, which refers to the old log.
  if (pages < c->log_pages_) {  // the log started afresh
    ++c->restarts_;
    c->in_file_ = 0;
  }
  c->log_pages_ = pages;
  if (c->copy_due()) c->wake_.notify_one();
  return SQLITE_OK;
}

bool Checkpointer::copy_due() const {
  // With start_pages_ 8192, a log of 9000 pages of which 500 are in the file is due (8500 ≥ 8192).
  // Once a writer waits, a single uncopied page is enough.
  return log_pages_ - in_file_ >= start_pages_ || (waiters_ > 0 && log_pages_ > in_file_);
}

void Checkpointer::run() {
  std::unique_lock<std::mutex> g(mutex_);
  while (!stopping_) {
    if (!copy_due()) {
      wake_.wait(g);
      continue;
    }
    const int64_t restarts = restarts_, before = in_file_;
    g.unlock();
    int log = -1, copied = -1;
    int rc = sqlite3_wal_checkpoint_v2(own_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    if (rc == SQLITE_OK && log < 0) {
      // This connection has not read the file since it went over to the log.
      sqlite3_exec(own_.get(), "PRAGMA schema_version;", nullptr, nullptr, nullptr);
      rc = sqlite3_wal_checkpoint_v2(own_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    }
    g.lock();
    ++passes_;
    if (rc == SQLITE_OK && copied >= 0 && restarts == restarts_) in_file_ = copied;
    // A pass that made no progress marks stuck_pass_, which releases waiters. The thread then
    // sleeps until the next commit instead of retrying at once.
    if (in_file_ <= before && restarts == restarts_) {
      stuck_pass_ = passes_;
      copied_.notify_all();
      if (!stopping_) wake_.wait(g);  // until the next commit
      continue;
    }
    copied_.notify_all();
  }
}

void Checkpointer::wait_for_room() {
  std::unique_lock<std::mutex> g(mutex_);
  if (stopping_ || log_pages_ <= bound_pages_) return;
  // The waiter is released once the file holds the log size seen now, the log restarts, a later
  // pass copies nothing, or stop begins.
  const int64_t target = log_pages_, restarts = restarts_, passes = passes_;
  ++waiters_;
  wake_.notify_one();
  copied_.wait(g, [&] {
    return stopping_ || restarts_ != restarts || in_file_ >= target || stuck_pass_ > passes;
  });
  --waiters_;
}

}  // namespace quor
