// Empty-sheet creation: columns, blank rows in batches, the row statement and events.
#include "create_sheet.h"
#include "csv_test_util.h"
#include "sheet_schema.h"
#include "worker_texts.h"

namespace quor {
namespace {

using CreateSheetTest = CsvTest;
using Rows = std::vector<std::vector<std::string>>;

TEST(BlankRowsStatement, Text) {
  EXPECT_EQ(blank_rows_statement("a\"b", 2),
            "WITH RECURSIVE n(i) AS (SELECT ?1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) INSERT INTO \"a\"\"b\" "
            "(ordinal, \"col_1\", \"col_2\") SELECT i, '', '' FROM n");
  EXPECT_EQ(blank_rows_per_batch(0), CREATE_BATCH_CELLS);
  EXPECT_EQ(blank_rows_per_batch(665), CREATE_BATCH_CELLS / 666);
  EXPECT_EQ(blank_rows_per_batch(4294967295u), 1u);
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

// Rows of several batches: ordinals 1 to R in id order, across batch ends.
TEST_F(CreateSheetTest, RowsAcrossBatches) {
  const uint32_t per = blank_rows_per_batch(2);
  const uint32_t records = 2 * per + 7;
  CallResult r = call("invoke_create_sheet", "{\"column\":2,\"record\":" + std::to_string(records) + "}");
  ASSERT_TRUE(r.ok) << r.body;
  std::string t = r.body.substr(1, 9);
  wait_workers();
  EXPECT_EQ(scalar("SELECT COUNT(*) || ' ' || MIN(ordinal) || ' ' || MAX(ordinal) || ' ' || typeof(MAX(ordinal)) FROM " + t),
            std::to_string(records) + " 1.0 " + std::to_string(records) + ".0 real");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t + " WHERE ordinal = id AND col_1 = '' AND col_2 = '' AND col_2_real IS "
                   "NULL AND col_1_date IS NULL AND deleted_at IS NULL"),
            std::to_string(records));
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-open"});
}

// A huge count holds the lock one batch at a time: a command sent while the
// rows go in is answered before they are all there.
TEST_F(CreateSheetTest, CommandsGetInBetweenBatches) {
  const uint32_t records = 40 * blank_rows_per_batch(1);
  CallResult r = call("invoke_create_sheet", "{\"column\":1,\"record\":" + std::to_string(records) + "}");
  ASSERT_TRUE(r.ok) << r.body;
  std::string t = r.body.substr(1, 9);
  int64_t partial = -1;
  for (int i = 0; i < 100000 && partial < 0 && window_->events().empty(); ++i) {
    CallResult info = call("invoke_info", "{\"table\":\"" + t + "\"}");
    if (!info.ok || info.body.find("\"col_1\"") == std::string::npos) continue;
    int64_t total = std::stoll(info.body.substr(9));
    if (total > 0 && total < records) partial = total;
  }
  wait_workers();
  EXPECT_GT(partial, 0) << "no command got in while the rows went in";
  EXPECT_EQ(partial % blank_rows_per_batch(1), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), std::to_string(records));
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-open"});
}

TEST_F(CreateSheetTest, FailuresSendTheirError) {
  // 666 columns or more: refused at once with the limit in the text, no
  // table made, no worker.
  for (const char* columns : {"666", "4294967295"}) {
    CallResult r = call("invoke_create_sheet", std::string("{\"column\":") + columns + ",\"record\":3}");
    EXPECT_FALSE(r.ok) << columns;
    EXPECT_EQ(r.body, too_many_columns_text(std::stoull(columns)));
  }
  wait_workers();
  EXPECT_TRUE(event_names().empty());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'T%'"), "0");
  // The worker called with them makes nothing either.
  std::string err;
  EXPECT_FALSE(create_sheet_worker(window_, "Twide", db_->share(), 666, 1, &err));
  EXPECT_EQ(err, too_many_columns_text(666));
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-error"});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Twide'"), "0");
  // 665 pass the check (the sheet is removed at once: its 1995 ALTER TABLE
  // statements take long under the sanitizers).
  window_ = std::make_shared<RecordingWindow>();
  CallResult r = call("invoke_create_sheet", "{\"column\":665,\"record\":3}");
  ASSERT_TRUE(r.ok) << r.body;
  std::string t = r.body.substr(1, 9);
  for (int i = 0; i < 100000 && table_columns(t).empty(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(50));
  call("invoke_remove", "{\"table\":\"" + t + "\"}");
  wait_workers();

  // A table of that name already exists.
  t = "Tthere";
  make_sheet(t, 1);
  window_ = std::make_shared<RecordingWindow>();
  EXPECT_FALSE(create_sheet_worker(window_, t, db_->share(), 1, 1, &err));
  ASSERT_EQ(event_names(), std::vector<std::string>{"emit-error"});
  EXPECT_EQ(window_->events()[0].payload, failure_payload("table", t, err));
  EXPECT_TRUE(err.starts_with("table \"" + t + "\" already exists")) << err;
  EXPECT_TRUE(call("invoke_info", "{\"table\":\"" + t + "\"}").ok);
}
// The build's limit of columns a table holds the 3 fixed columns and the 3
// of each of MAX_SHEET_COLUMNS CSV columns, and no more CSV columns.
TEST_F(CreateSheetTest, ColumnLimitIsTheBuildsLimit) {
  DbLock hold = db_->lock();
  const uint32_t limit = static_cast<uint32_t>(sqlite3_limit(hold.db(), SQLITE_LIMIT_COLUMN, -1));
  EXPECT_EQ(limit, SQLITE_TABLE_COLUMNS);
  EXPECT_LE(3 + 3 * MAX_SHEET_COLUMNS, limit);
  EXPECT_GT(3 + 3 * (MAX_SHEET_COLUMNS + 1), limit);
}

TEST_F(CreateSheetTest, SheetRemovedWhileItIsMade) {
  // Many rows: batches leave time to drop the table once its columns are all
  // there; the next batch fails on the missing table.
  CallResult r = call("invoke_create_sheet", "{\"column\":10,\"record\":3000000}");
  ASSERT_TRUE(r.ok);
  std::string t = r.body.substr(1, 9);
  for (int i = 0; i < 1000000 && table_columns(t).size() < 33; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  ASSERT_TRUE(call("invoke_remove", "{\"table\":\"" + t + "\"}").ok);
  wait_workers();
  ASSERT_EQ(event_names(), std::vector<std::string>{"emit-error"});
  EXPECT_TRUE(window_->events()[0].payload.starts_with("{\"table\":\"" + t + "\",\"message\":\"no such table: " + t))
      << window_->events()[0].payload;
  window_ = std::make_shared<RecordingWindow>();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = '" + t + "'"), "0");
  EXPECT_TRUE(call("invoke_create_sheet", "{\"column\":1,\"record\":1}").ok);
  EXPECT_TRUE(window_->wait_for("emit-open"));
}

}  // namespace
}  // namespace quor
