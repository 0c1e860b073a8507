/*
 * Opens SQLite connections by one set of flags and sizes the page cache of a file connection from
 * the machine's memory. DbLock::replace swaps the shared connection: it drops the cached
 * positions, stops the old checkpointer and starts one for the new connection. run_guarded turns a
 * worker's exception into its failure and rolls back what the worker left open.
 */
#include "db_manager.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>

#include "checkpointer.h"
#include "log_writes.h"
#include "page_cache.h"

namespace quor {

const char CLOSING_TEXT[] = "the engine is shutting down";

const char SHEET_PRAGMAS[] =
    "PRAGMA journal_mode = WAL;\n"
    "PRAGMA synchronous = NORMAL;\n"
    "PRAGMA temp_store = MEMORY;";

int64_t file_cache_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return FILE_CACHE_MIN_BYTES;
  // With 16 GiB of memory the share is 4 GiB, clamped to 1 GiB. With 2 GiB the share is 512 MiB,
  // which stays as it is.
  const int64_t share = static_cast<int64_t>(pages) * page_size / FILE_CACHE_MEMORY_SHARE;
  return std::clamp(share, FILE_CACHE_MIN_BYTES, FILE_CACHE_MAX_BYTES);
}

void set_file_cache(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  if (!file || !*file) return;
  // A negative cache_size is in KiB, so 1 GiB becomes "-1048576".
  const std::string sql = "PRAGMA cache_size = -" + std::to_string(file_cache_bytes() / 1024) +
                          "; PRAGMA wal_autocheckpoint = " + std::to_string(WAL_CHECKPOINT_PAGES) + ";";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

bool path_has_no_nul(const std::string& path, std::string* err) {
  const size_t at = path.find('\0');
  if (at == std::string::npos) return true;
  *err = "nul byte found in provided data at position: " + std::to_string(at);
  return false;
}

SqliteHandle open_connection(const std::string& path, std::string* err) {
  if (!path_has_no_nul(path, err)) return nullptr;
  install_page_cache();
  install_log_writes();
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  SqliteHandle db(raw);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    // Extended result codes carry the primary code in the low byte, so every CANTOPEN variant gets
    // the path appended.
    if ((rc & 0xff) == SQLITE_CANTOPEN) msg += ": " + path;
    *err = msg;
    return nullptr;
  }
  sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);
  return db;
}

ConnectionLock::~ConnectionLock() {
  // The destructor body runs before any member is destroyed, so the thread is joined while the
  // connection is still open.
  if (checkpointer) checkpointer->stop();
}

void DbLock::replace(SqliteHandle next) {
  // The cached positions were derived from the old connection's contents. The old checkpointer
  // stops before that connection is closed by the move.
  shared_.positions.reset();
  if (shared_.checkpointer) shared_.checkpointer->stop();
  shared_.checkpointer.reset();
  shared_.connection = std::move(next);
  shared_.checkpointer = Checkpointer::start(shared_.connection.get());
}

bool run_guarded(ConnectionLock& shared, const std::function<bool(std::string*)>& body, std::string* err) {
  try {
    return body(err);
  } catch (const std::exception& e) {
    *err = e.what();
  } catch (...) {
    *err = "unknown exception";
  }
  // Unwinding has already released any DbLock the body held, so this lock can be taken. Autocommit
  // being off means a transaction is still open.
  DbLock hold(shared);
  if (hold.db() && !sqlite3_get_autocommit(hold.db())) sqlite3_exec(hold.db(), "ROLLBACK;", nullptr, nullptr, nullptr);
  return false;
}

std::unique_ptr<DbManager> DbManager::create(std::string* err) {
  SqliteHandle db = open_connection(":memory:", err);
  if (!db) return nullptr;
  auto shared = std::make_shared<ConnectionLock>();
  shared->connection = std::move(db);
  return std::make_unique<DbManager>(std::move(shared));
}

}  // namespace quor
