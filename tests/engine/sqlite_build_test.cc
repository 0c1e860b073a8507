// The SQLite build the console exposes to users.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db_manager.h"

namespace quor {
namespace {

TEST(SqliteBuild, VersionAndCompileOptions) {
  std::string err;
  auto db = DbManager::create(&err);
  ASSERT_TRUE(db) << err;
  DbLock hold = db->lock();
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(hold.db(), "SELECT sqlite_version()", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "3.50.4");
  sqlite3_finalize(st);

  std::set<std::string> opts;
  ASSERT_EQ(sqlite3_prepare_v2(hold.db(), "PRAGMA compile_options", -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) opts.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const char* want : {"ENABLE_FTS3", "ENABLE_FTS4", "ENABLE_FTS5", "ENABLE_RTREE", "ENABLE_DBSTAT_VTAB",
                           "SOUNDEX", "ENABLE_STAT4", "DEFAULT_FOREIGN_KEYS", "ENABLE_UPDATE_DELETE_LIMIT",
                           "OMIT_DEPRECATED", "OMIT_PROGRESS_CALLBACK", "OMIT_SHARED_CACHE", "OMIT_TCL_VARIABLE"}) {
    EXPECT_TRUE(opts.count(want)) << want;
  }
  EXPECT_FALSE(opts.count("ENABLE_MATH_FUNCTIONS"));
  EXPECT_FALSE(opts.count("DQS=0"));

  // JSON functions, soundex and the foreign-key default are there; math functions are not.
  ASSERT_EQ(sqlite3_prepare_v2(hold.db(), "SELECT json_array(1,2), soundex('Robert'), "
                                          "(SELECT foreign_keys FROM pragma_foreign_keys)", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "[1,2]");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "R163");
  EXPECT_EQ(sqlite3_column_int(st, 2), 1);
  sqlite3_finalize(st);
  EXPECT_NE(sqlite3_prepare_v2(hold.db(), "SELECT sqrt(4)", -1, &st, nullptr), SQLITE_OK);
  sqlite3_finalize(st);
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// The in-memory page cache under page moves (auto-vacuum), truncation
// (rollback of a grown database, DROP) and VACUUM: the database stays whole.
TEST(SqliteBuild, InMemoryPagesSurviveMovesRollbacksAndVacuum) {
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
  run("PRAGMA auto_vacuum = FULL");
  run((std::string("CREATE TABLE a(x, y); CREATE INDEX a_y ON a(y); ") + fill +
       "INSERT INTO a SELECT i, randomblob(100) FROM n;").c_str());
  run((std::string("CREATE TABLE b(x); ") + fill + "INSERT INTO b SELECT randomblob(300) FROM n;").c_str());
  run((std::string("BEGIN; ") + fill + "INSERT INTO b SELECT randomblob(500) FROM n; ROLLBACK;").c_str());
  run("DROP TABLE a");  // auto-vacuum moves b's pages down
  EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM b"), "20000");
  run("PRAGMA auto_vacuum = NONE; VACUUM");
  EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM b"), "20000");
}

}  // namespace
}  // namespace quor
