// Empty-sheet creation: columns, blank rows, the row statement and events.
#include "create_sheet.h"
#include "csv_test_util.h"

namespace quor {
namespace {

using CreateSheetTest = CsvTest;
using Rows = std::vector<std::vector<std::string>>;

TEST(BlankRowsStatement, TextAndSize) {
  EXPECT_EQ(blank_rows_statement("T", 2, 2),
            "INSERT INTO \"T\" (ordinal, \"col_1\", \"col_2\") VALUES (1.000000, '', ''), (2.000000, '', '')");
  EXPECT_EQ(blank_rows_statement("T", 0, 2), "INSERT INTO \"T\" (ordinal) VALUES (1.000000), (2.000000)");
  EXPECT_EQ(blank_rows_statement("a\"b", 1, 1), "INSERT INTO \"a\"\"b\" (ordinal, \"col_1\") VALUES (1.000000, '')");
  const std::string tail = blank_rows_statement("T", 1, 10000);
  EXPECT_TRUE(tail.ends_with(", (9999.000000, ''), (10000.000000, '')"));
  for (uint32_t c : {0u, 1u, 9u, 10u, 12u}) {
    for (uint32_t r : {0u, 1u, 9u, 10u, 11u, 100u, 1234u}) {
      EXPECT_EQ(blank_rows_statement_size("Tx", c, r), blank_rows_statement("Tx", c, r).size()) << c << " " << r;
    }
  }
}

TEST_F(CreateSheetTest, ColumnsRowsAndEvent) {
  CallResult r = call("invoke_create_sheet", "{\"column\":5,\"record\":100}");
  ASSERT_TRUE(r.ok) << r.body;
  ASSERT_EQ(r.body.size(), 11u);
  std::string t = r.body.substr(1, 9);
  wait_workers();
  std::vector<std::string> want = {"id", "ordinal", "deleted_at"};
  for (int n = 1; n <= 5; ++n) {
    for (const char* s : {"", "_real", "_date"}) want.push_back("col_" + std::to_string(n) + s);
  }
  EXPECT_EQ(table_columns(t), want);
  EXPECT_EQ(scalar("SELECT COUNT(*) || ' ' || MIN(ordinal) || ' ' || MAX(ordinal) || ' ' || MIN(id) || ' ' || "
                   "MAX(id) FROM " + t),
            "100 1.0 100.0 1 100");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t + " WHERE col_1 = '' AND col_5 = '' AND col_3_real IS NULL AND "
                   "col_5_date IS NULL AND deleted_at IS NULL AND ordinal = id"),
            "100");
  // Only the table's own three indexes.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + t + "'"), "3");
  ASSERT_EQ(window_->events().size(), 1u);
  EXPECT_EQ(window_->events()[0].name, "emit-open");
  EXPECT_EQ(window_->events()[0].payload, "\"" + t + "\"");
}

TEST_F(CreateSheetTest, ZeroColumnsOrRows) {
  struct Case {
    uint32_t c, r;
    size_t columns;
    const char* rows;
  };
  const Case cases[] = {{3, 0, 12, "0"}, {0, 2, 3, "2"}, {0, 0, 3, "0"}};
  for (const Case& c : cases) {
    window_ = std::make_shared<RecordingWindow>();
    CallResult r = call("invoke_create_sheet",
                        "{\"column\":" + std::to_string(c.c) + ",\"record\":" + std::to_string(c.r) + "}");
    ASSERT_TRUE(r.ok) << r.body;
    std::string t = r.body.substr(1, 9);
    wait_workers();
    EXPECT_EQ(table_columns(t).size(), c.columns);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), c.rows);
    EXPECT_EQ(event_names(), std::vector<std::string>{"emit-open"});
  }
}

TEST_F(CreateSheetTest, FailuresSendNoEvent) {
  // 666 columns: the last column's third ADD COLUMN passes SQLite's limit.
  CallResult r = call("invoke_create_sheet", "{\"column\":666,\"record\":3}");
  ASSERT_TRUE(r.ok) << r.body;
  std::string t = r.body.substr(1, 9);
  wait_workers();
  EXPECT_TRUE(window_->events().empty());
  std::vector<std::string> cols = table_columns(t);
  EXPECT_EQ(cols.size(), 2000u);
  EXPECT_EQ(cols.back(), "col_666_real");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), "0");

  // A table of that name already exists.
  std::string err;
  EXPECT_FALSE(create_sheet_worker(window_, t, db_->share(), 1, 1, &err));
  // A statement past SQLite's length limit is never built.
  EXPECT_FALSE(create_sheet_worker(window_, "Tbig", db_->share(), 1, 4294967295u, &err));
  EXPECT_EQ(err, "string or blob too big");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Tbig"), "0");
  EXPECT_TRUE(window_->events().empty());
  EXPECT_TRUE(call("invoke_info", "{\"table\":\"Tbig\"}").ok);
}

TEST_F(CreateSheetTest, SheetRemovedWhileItIsMade) {
  // Many rows: the worker builds their long statement without the lock,
  // which leaves time to drop the table once its columns are all there.
  CallResult r = call("invoke_create_sheet", "{\"column\":10,\"record\":300000}");
  ASSERT_TRUE(r.ok);
  std::string t = r.body.substr(1, 9);
  for (int i = 0; i < 1000000 && table_columns(t).size() < 33; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  ASSERT_TRUE(call("invoke_remove", "{\"table\":\"" + t + "\"}").ok);
  wait_workers();
  EXPECT_TRUE(window_->events().empty());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = '" + t + "'"), "0");
  EXPECT_TRUE(call("invoke_create_sheet", "{\"column\":1,\"record\":1}").ok);
  EXPECT_TRUE(window_->wait_for("emit-open"));
}

}  // namespace
}  // namespace quor
