// invoke_to_file_base / invoke_to_memory_base.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine_fixture.h"
#include "worker_texts.h"

namespace quor {
namespace {

// Each test gets a directory named from the process id and the test name, so tests and concurrent
// runs do not share files. The directory is removed before it is created, in case an earlier run
// left it behind.
class ModeSwitchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("quor-mode-" + std::to_string(getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    make_sheet("T", 1);
    // Stores three rows with ordinals 1, 2 and 1.5, and marks row 2 as deleted. The tests can then
    // see whether fractional ordinals and deletion marks survive a switch.
    sql("INSERT INTO T (ordinal, col_1) VALUES (1, 'a'), (2, 'b'), (1.5, 'c');"
        "UPDATE T SET deleted_at = 99 WHERE id = 2");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Renders every row as id:ordinal:deleted_at, with - for NULL. A lost row, a changed ordinal or
  // a cleared deletion mark all change the string.
  std::string rows() { return scalar("SELECT group_concat(id || ':' || ordinal || ':' || ifnull(deleted_at, '-'), ' ') FROM T"); }
  std::string file(const char* name) { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(ModeSwitchTest, ToFileAndBackKeepsEveryRow) {
  const std::string before = rows();
  std::string err;
  ASSERT_TRUE(invoke_to_file_base(*db_, file("a.db"), &err)) << err;
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(scalar("PRAGMA journal_mode"), "delete");  // until the next import or creation
  sql("INSERT INTO T (ordinal, col_1) VALUES (9, 'in file')");
  ASSERT_TRUE(invoke_to_memory_base(*db_, &err)) << err;
  // The second switch to memory starts from memory already and must still succeed without losing
  // the row added in the file, which makes 4.
  ASSERT_TRUE(invoke_to_memory_base(*db_, &err)) << err;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM T"), "4");
  // This row is added after leaving the file, so the file must still count 4 rows, not 5.
  sql("INSERT INTO T (ordinal, col_1) VALUES (10, 'after')");
  // The file keeps the state of the moment it was left.
  sqlite3* f = nullptr;
  ASSERT_EQ(sqlite3_open(file("a.db").c_str(), &f), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(f, "SELECT COUNT(*) FROM T", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 4);
  sqlite3_finalize(st);
  sqlite3_close(f);
}

// After a switch the file is in delete journal mode. Creating the next sheet table turns on WAL
// with synchronous 1, which is NORMAL.
TEST_F(ModeSwitchTest, NextSheetTablePutsTheFileIntoWal) {
  std::string err;
  ASSERT_TRUE(invoke_to_file_base(*db_, file("w.db"), &err)) << err;
  EXPECT_EQ(scalar("PRAGMA journal_mode"), "delete");
  ASSERT_TRUE(create_sheet_table_for_test("T2", &err)) << err;
  EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar("PRAGMA synchronous"), "1");
  ASSERT_TRUE(create_sheet_table_for_test("T3", &err)) << err;
  // Creating T3 again fails, and err carries SQLite's message together with the statement and the
  // error offset.
  EXPECT_FALSE(create_sheet_table_for_test("T3", &err));
  EXPECT_EQ(err, "table \"T3\" already exists in CREATE TABLE \"T3\" (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "ordinal REAL, deleted_at INTEGER DEFAULT NULL); at offset 13");
}

// The switch replaces the chosen file's contents with the working database, so the table that
// existed only in the file is gone afterwards.
TEST_F(ModeSwitchTest, ExistingDatabaseLosesItsOwnTables) {
  sqlite3* f = nullptr;
  ASSERT_EQ(sqlite3_open(file("old.db").c_str(), &f), SQLITE_OK);
  sqlite3_exec(f, "CREATE TABLE other (x); INSERT INTO other VALUES (1);", nullptr, nullptr, nullptr);
  sqlite3_close(f);
  std::string err;
  ASSERT_TRUE(invoke_to_file_base(*db_, file("old.db"), &err)) << err;
  EXPECT_EQ(scalar("SELECT group_concat(name) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), "T");
}

// Each failing path must leave the rows unchanged, and must leave main without a filename, which
// means it is still the in-memory database. The final select confirms that row 2 stays hidden and
// that rows 1 and 3 are still served.
TEST_F(ModeSwitchTest, FailuresLeaveTheWorkingDatabase) {
  // The text is long enough to cover the header SQLite reads, so the error is "file is not a
  // database" rather than a failure to open.
  std::ofstream(file("notes.txt")) << "this is not a database, but it is long enough to look at its header....\n";
  const std::string before = rows();
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {file("notes.txt"), "file is not a database"},
      {file("missing/dir/x.db"), "unable to open database file: " + file("missing/dir/x.db")},
      {std::string("a\0b", 3), "nul byte found in provided data at position: 1"},
      // Paths that name no file: SQLite would keep the copy in a temporary
      // file or in memory, and nothing would be kept on disk.
      {"", NO_DATABASE_FILE_TEXT},
      {"file:", NO_DATABASE_FILE_TEXT},
      {":memory:", NO_DATABASE_FILE_TEXT},
      {"file::memory:", NO_DATABASE_FILE_TEXT},
      {"file:x?mode=memory", NO_DATABASE_FILE_TEXT},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(invoke_to_file_base(*db_, c.path, &err));
    EXPECT_EQ(err, c.error) << c.path;
    EXPECT_EQ(rows(), before);
    // The lock is taken anew in each iteration and released at its end, so the checks in the next
    // case are not blocked.
    DbLock hold = db_->lock();
    EXPECT_STREQ(sqlite3_db_filename(hold.db(), "main"), "") << c.path;  // still the in-memory database
  }
  CallResult page = call("invoke_select", "{\"table\":\"T\",\"columns\":[\"col_1\"],\"offset\":0,\"limit\":0,"
                                          "\"order\":{},\"filters\":[]}");
  EXPECT_EQ(page.body, "{\"total\":2,\"data\":[[\"a\"],[\"c\"]],\"ids\":[1,3],\"ordinals\":[1.0,2.0],\"matched\":2}");
}

TEST_F(ModeSwitchTest, LockedFileIsRefused) {
  std::string err;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file("busy.db").c_str(), &other), SQLITE_OK);
  // other holds an exclusive transaction on busy.db, so the switch cannot take the file.
  sqlite3_exec(other, "CREATE TABLE x (a); BEGIN EXCLUSIVE; INSERT INTO x VALUES (1);", nullptr, nullptr, nullptr);
  // The switch first waits out the busy timeout.
  EXPECT_FALSE(invoke_to_file_base(*db_, file("busy.db"), &err));
  EXPECT_EQ(err, "database is locked");
  // The rollback releases the lock before the connection closes. The working table must still hold
  // its 3 rows.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM T"), "3");
}

}  // namespace
}  // namespace quor
