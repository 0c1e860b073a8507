// The SQLite build the console exposes to users.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db_manager.h"

namespace quor {
namespace {

// The bundled SQLite must report version 3.50.4 and carry a fixed set of compile options. All
// statements run on the connection held under the manager's lock.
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
  // The math functions are absent, and no DQS=0 entry appears among the options.
  EXPECT_FALSE(opts.count("ENABLE_MATH_FUNCTIONS"));
  EXPECT_FALSE(opts.count("DQS=0"));

  // JSON functions, soundex and the foreign-key default are there; math functions are not.
  ASSERT_EQ(sqlite3_prepare_v2(hold.db(), "SELECT json_array(1,2), soundex('Robert'), "
                                          "(SELECT foreign_keys FROM pragma_foreign_keys)", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "[1,2]");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "R163");
  // A value of 1 shows that foreign keys are on by default for a new connection.
  EXPECT_EQ(sqlite3_column_int(st, 2), 1);
  sqlite3_finalize(st);
  // sqrt is unknown without the math functions, so preparing the statement itself fails, before
  // any step.
  EXPECT_NE(sqlite3_prepare_v2(hold.db(), "SELECT sqrt(4)", -1, &st, nullptr), SQLITE_OK);
  sqlite3_finalize(st);
}

}  // namespace
}  // namespace quor
