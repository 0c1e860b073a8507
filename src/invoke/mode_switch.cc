// invoke_to_file_base and invoke_to_memory_base: copy the working database
// into a file or a new in-memory database with the online backup, and make
// the copy the working connection. A copy that does not complete leaves the
// working connection as it was.
#include "commands.h"

namespace quor {

static bool switch_database(DbManager& db, const std::string& destination, std::string* err) {
  DbLock hold = db.lock();
  SqliteHandle dest = open_connection(destination, err);
  if (!dest) return false;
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
  return switch_database(db, file, err);
}

bool invoke_to_memory_base(DbManager& db, std::string* err) { return switch_database(db, ":memory:", err); }

}  // namespace quor
