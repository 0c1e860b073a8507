// The in-memory page cache (page_cache.cc) under page moves (auto-vacuum),
// truncation (rollback of a grown database, DROP) and VACUUM: the database
// stays whole.
#include <gtest/gtest.h>

#include <string>

#include "db_manager.h"

namespace quor {
namespace {

// Drives the in-memory database through four steps that reshape its pages: a growth that is rolled
// back, a DROP under full auto-vacuum, a return to no auto-vacuum and a VACUUM. Integrity and the
// row count of b are checked after the page moves and again after the VACUUM.
TEST(PageCache, InMemoryPagesSurviveMovesRollbacksAndVacuum) {
  std::string err;
  auto db = DbManager::create(&err);
  ASSERT_TRUE(db) << err;
  DbLock hold = db->lock();
  auto run = [&](const char* sql) {
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(hold.db(), sql, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "") << " in " << sql;
    sqlite3_free(msg);
  };
  auto scalar = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(hold.db(), sql, -1, &st, nullptr), SQLITE_OK) << sql;
    std::string v = st && sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    return v;
  };
  const char* fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) ";
  // auto_vacuum is set before any table exists, because on a database that already has tables the
  // change only takes effect through a VACUUM.
  run("PRAGMA auto_vacuum = FULL");
  run((std::string("CREATE TABLE a(x, y); CREATE INDEX a_y ON a(y); ") + fill +
       "INSERT INTO a SELECT i, randomblob(100) FROM n;").c_str());
  run((std::string("CREATE TABLE b(x); ") + fill + "INSERT INTO b SELECT randomblob(300) FROM n;").c_str());
  // The rolled-back insert first grows the file and then truncates it back, so the cache must drop
  // the pages past the old end.
  run((std::string("BEGIN; ") + fill + "INSERT INTO b SELECT randomblob(500) FROM n; ROLLBACK;").c_str());
  run("DROP TABLE a");  // auto-vacuum moves b's pages down
  EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM b"), "20000");
  // Turning auto_vacuum off needs the VACUUM to take effect, and the VACUUM rebuilds every page of
  // the database.
  run("PRAGMA auto_vacuum = NONE; VACUUM");
  EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM b"), "20000");
}

}  // namespace
}  // namespace quor
