#include "db_manager.h"

#include "page_cache.h"

namespace quor {

SqliteHandle open_connection(const std::string& path, std::string* err) {
  if (path.find('\0') != std::string::npos) {
    *err = "nul byte found in provided data at position: " + std::to_string(path.find('\0'));
    return nullptr;
  }
  install_page_cache();
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  SqliteHandle db(raw);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    if ((rc & 0xff) == SQLITE_CANTOPEN) msg += ": " + path;
    *err = msg;
    return nullptr;
  }
  sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);
  return db;
}

std::unique_ptr<DbManager> DbManager::create(std::string* err) {
  SqliteHandle db = open_connection(":memory:", err);
  if (!db) return nullptr;
  auto shared = std::make_shared<ConnectionLock>();
  shared->connection = std::move(db);
  return std::make_unique<DbManager>(std::move(shared));
}

}  // namespace quor
