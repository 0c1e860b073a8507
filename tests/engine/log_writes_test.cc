// The gathered log writes (log_writes.cc): every commit is in the log file
// when COMMIT returns, for another connection at once and after the writing
// process is killed, also when a transaction outgrows its cache and SQLite
// rewrites its frames in place.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "csv_test_util.h"
#include "sql.h"

namespace quor {
namespace {

using LogWritesTest = CsvTest;

void run(sqlite3* db, const std::string& sql) {
  std::string err;
  EXPECT_TRUE(execute_batch(db, sql, &err)) << err << " in " << sql;
}

std::string value_of(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::string v;
  if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return v;
}

SqliteHandle open_db(const std::string& file) {
  std::string err;
  SqliteHandle db = open_connection(file, &err);
  EXPECT_TRUE(db) << err;
  return db;
}

struct Case {
  const char* name;
  int cache_pages;  // small: the transaction spills its pages into the log before COMMIT
  int rows_per_commit;
  int updates_per_commit;  // each rewrites every row once more
};

const Case CASES[] = {
    {"many small commits", 2000, 300, 0},
    {"commits larger than a run", 2000, 20000, 0},
    {"spilled and rewritten frames", 10, 5000, 3},
};

constexpr int COMMITS = 12;

// Commit k adds rows_per_commit rows of value k, then rewrites them.
void commit(sqlite3* db, const Case& c, int k) {
  run(db, "BEGIN");
  run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(c.rows_per_commit) + ") INSERT INTO t SELECT " + std::to_string(k) +
              ", randomblob(200) FROM n");
  for (int u = 0; u < c.updates_per_commit; ++u) run(db, "UPDATE t SET b = randomblob(200) WHERE k = " + std::to_string(k));
  run(db, "COMMIT");
}

std::string expected_sum(const Case& c, int commits) {
  return std::to_string(static_cast<int64_t>(c.rows_per_commit) * commits * (commits + 1) / 2);
}

TEST_F(LogWritesTest, AnotherConnectionSeesEachCommitAtOnce) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const std::string file = path(std::string(c.name) + ".db");
    SqliteHandle writer = open_db(file), reader = open_db(file);
    run(writer.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = " +
                          std::to_string(c.cache_pages) + "; CREATE TABLE t(k, b)");
    for (int k = 1; k <= COMMITS; ++k) {
      commit(writer.get(), c, k);
      ASSERT_EQ(value_of(reader.get(), "SELECT SUM(k) FROM t"), expected_sum(c, k)) << "after commit " << k;
    }
    EXPECT_EQ(value_of(reader.get(), "PRAGMA integrity_check"), "ok");
  }
}

TEST_F(LogWritesTest, KilledWriterLeavesEveryCommit) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const std::string file = path(std::string(c.name) + ".db");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Killed right after its last COMMIT: nothing is closed or written later.
      SqliteHandle db = open_db(file);
      run(db.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0; "
                    "PRAGMA cache_size = " + std::to_string(c.cache_pages) + "; CREATE TABLE t(k, b)");
      for (int k = 1; k <= COMMITS; ++k) commit(db.get(), c, k);
      kill(getpid(), SIGKILL);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    SqliteHandle db = open_db(file);
    EXPECT_EQ(value_of(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(value_of(db.get(), "SELECT SUM(k) FROM t"), expected_sum(c, COMMITS));
    EXPECT_EQ(value_of(db.get(), "SELECT COUNT(*) FROM t"), std::to_string(c.rows_per_commit * COMMITS));
  }
}

}  // namespace
}  // namespace quor
