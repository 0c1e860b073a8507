// The database-file mode: a program killed in the middle of an import leaves
// a sound database file holding every batch it committed.
#include <signal.h>

#include "checkpointer.h"
#include "csv_test_util.h"
#include "sql.h"

namespace quor {
namespace {

using FileModeTest = CsvTest;

// The integer after "key": in line, or -1.
int64_t number_after(const std::string& line, const std::string& key) {
  size_t at = line.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::stoll(line.substr(at + key.size() + 3));
}

TEST_F(FileModeTest, KilledImportLeavesEveryCommittedBatch) {
  std::string csv;
  for (int i = 1; i <= 400000; ++i) csv += std::to_string(i) + ",2024-01-05," + std::to_string(i % 977) + ".5,text\n";
  write_file(path("big.csv"), csv);
  std::string db_file, csv_file;
  json_string(&db_file, path("work.db"));
  json_string(&csv_file, path("big.csv"));

  HostProcess host;
  host.send(R"({"id":1,"cmd":"invoke_to_file_base","args":{"file":)" + db_file + "}}");
  ASSERT_NE(host.until("\"id\":1").find("\"ok\":null"), std::string::npos);
  host.send(R"({"id":2,"cmd":"invoke_open","args":{"file":)" + csv_file + "}}");
  const std::string opened = host.until("\"id\":2");
  const std::string table = opened.substr(opened.find("\"ok\":\"") + 6, 9);
  ASSERT_NE(host.until("emit-first").find("emit-first"), std::string::npos);
  // Rows the page has seen committed before the kill.
  int64_t seen = 0;
  for (int id = 3; seen < 20000; ++id) {
    host.send("{\"id\":" + std::to_string(id) + R"(,"cmd":"invoke_info","args":{"table":")" + table + "\"}}");
    std::string line = host.until("\"id\":" + std::to_string(id));
    ASSERT_FALSE(line.find("emit-open") != std::string::npos) << "the import ended before the kill";
    seen = number_after(line, "total");
  }
  ASSERT_EQ(kill(host.pid(), SIGKILL), 0);
  host.finish();

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path("work.db").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  SqliteHandle db(raw);
  auto text = [&](const std::string& q) {
    Stmt st;
    std::string err;
    EXPECT_TRUE(prepare_single(db.get(), q, &st, &err)) << err;
    std::string v;
    if (st && sqlite3_step(st.get()) == SQLITE_ROW) v = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    return v;
  };
  EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
  const int64_t rows = std::stoll(text("SELECT COUNT(*) FROM " + table));
  EXPECT_GE(rows, seen);
  EXPECT_LT(rows, 400001) << "the import ended before the kill";
  EXPECT_EQ(rows % 1000, 0) << "a batch is there in part";
  // The rows are lines 1 to rows, each whole.
  EXPECT_EQ(text("SELECT COUNT(DISTINCT ordinal) || ' ' || MIN(ordinal) || ' ' || MAX(ordinal) FROM " + table),
            std::to_string(rows) + " 1.0 " + std::to_string(rows) + ".0");
  EXPECT_EQ(text("SELECT COUNT(*) FROM " + table + " WHERE col_1_real = ordinal AND col_2 = '2024-01-05' AND "
                 "col_2_date = 1704412800 AND col_4 = 'text'"),
            std::to_string(rows));
}

// A connection to a file gets its cache and the log's copier in place of
// SQLite's checkpoints (which read 0); an in-memory one gets neither, and a
// switch back stops the copier.
TEST_F(FileModeTest, FileConnectionsGetTheirCacheAndCheckpointer) {
  auto setting = [&](const char* pragma) {
    CallResult r = call("invoke_query_console", std::string("{\"query\":\"PRAGMA ") + pragma + "\"}");
    EXPECT_TRUE(r.ok) << r.body;
    return r.body;
  };
  const std::string memory_cache = setting("cache_size");
  EXPECT_FALSE(db_->lock().checkpointer());
  std::string file;
  json_string(&file, path("work.db"));
  ASSERT_TRUE(call("invoke_to_file_base", "{\"file\":" + file + "}").ok);
  EXPECT_EQ(setting("cache_size"), "[[\"-" + std::to_string(file_cache_bytes() / 1024) + "\"]]");
  EXPECT_EQ(setting("wal_autocheckpoint"), "[[\"0\"]]");
  std::shared_ptr<Checkpointer> copier = db_->lock().checkpointer();
  ASSERT_TRUE(copier);
  EXPECT_LE(file_cache_bytes(), FILE_CACHE_MAX_BYTES);
  ASSERT_TRUE(call("invoke_to_memory_base", "{}").ok);
  EXPECT_EQ(setting("cache_size"), memory_cache);
  EXPECT_FALSE(db_->lock().checkpointer());
  copier->wait_for_room();  // stopped: returns at once
}

// The copier on its own, with small sizes: a writer that waits for room
// before each transaction keeps the log near its bound while the copies run
// on the copier's thread; every commit is kept.
TEST_F(FileModeTest, CheckpointerCopiesTheLogAndBoundsIt) {
  std::string err;
  SqliteHandle db = open_connection(path("log.db"), &err);
  ASSERT_TRUE(db) << err;
  ASSERT_TRUE(execute_batch(db.get(),
                            "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                            "CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB); CREATE INDEX t_v ON t (v);",
                            &err))
      << err;
  constexpr int START = 64, BOUND = 256, BATCHES = 300, ROWS = 40;
  std::shared_ptr<Checkpointer> copier = Checkpointer::start(db.get(), START, BOUND);
  ASSERT_TRUE(copier);
  int64_t largest_log = 0;
  for (int b = 0; b < BATCHES; ++b) {
    copier->wait_for_room();
    std::string sql = "BEGIN;";
    for (int r = 0; r < ROWS; ++r) sql += "INSERT INTO t (v) VALUES (randomblob(900));";
    ASSERT_TRUE(execute_batch(db.get(), sql + "COMMIT;", &err)) << err;
    largest_log = std::max<int64_t>(largest_log, std::filesystem::file_size(path("log.db-wal")));
  }
  copier->stop();
  // A batch writes each row's table share and index leaf, and at times a
  // split of either: at most three pages a row.
  const int64_t page = 4096 + 24, batch_pages = 3 * ROWS;
  EXPECT_LE(largest_log, 32 + (BOUND + 2 * batch_pages) * page);
  // More than one log's worth was written, so the log started afresh.
  EXPECT_GT(int64_t{BATCHES} * ROWS * 900, 4 * largest_log);
  int64_t rows = 0;
  ASSERT_TRUE(query_int(db.get(), "SELECT COUNT(*) FROM t", &rows, &err)) << err;
  EXPECT_EQ(rows, int64_t{BATCHES} * ROWS);
  int64_t autocheckpoint = -1;
  ASSERT_TRUE(query_int(db.get(), "PRAGMA wal_autocheckpoint", &autocheckpoint, &err));
  EXPECT_EQ(autocheckpoint, 0) << "the hook is given up, not handed back";
}

}  // namespace
}  // namespace quor
