// invoke_to_file_base and invoke_to_memory_base: copy the working database
// into a file or a new in-memory database with the online backup, and make
// the copy the working connection. A copy that does not complete leaves the
// working connection as it was. A switch to a file refuses a path that
// names none (SQLite would keep the database in a temporary file or in memory).
#include "commands.h"
#include "worker_texts.h"

namespace quor {

// Whether the connection's main database lives in a file of its own.
static bool names_a_file(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  return file && *file;
}

static bool switch_database(DbManager& db, const std::string& destination, bool to_file, std::string* err) {
  if (to_file && destination.empty()) {
    *err = NO_DATABASE_FILE_TEXT;
    return false;
  }
  DbLock hold = db.lock();
  SqliteHandle dest = open_connection(destination, err);
  if (!dest) return false;
  if (to_file && !names_a_file(dest.get())) {
    *err = NO_DATABASE_FILE_TEXT;
    return false;
  }
  sqlite3_backup* backup = sqlite3_backup_init(dest.get(), "main", hold.db(), "main");
  if (!backup) {
    *err = sqlite3_errmsg(dest.get());
    return false;
  }
  int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    *err = sqlite3_errstr(rc);
    return false;
  }
  set_file_cache(dest.get());
  hold.replace(std::move(dest));
  return true;
}

bool invoke_to_file_base(DbManager& db, const std::string& file, std::string* err) {
  return switch_database(db, file, true, err);
}

bool invoke_to_memory_base(DbManager& db, std::string* err) { return switch_database(db, ":memory:", false, err); }

}  // namespace quor
