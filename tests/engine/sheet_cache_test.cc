// The live count, the filtered counts and the positions kept between calls, carried over import
// batches: after every step below they answer what counting afresh gives.
#include <functional>

#include "csv_test_util.h"
#include "import_line.h"
#include "sheet_table.h"

namespace quor {
namespace {

// Fixture over sheet T with an import state sharing the test database, so import batches, edits
// and console queries all change the same table.
class KeptFactsTest : public CsvTest {
 protected:
  void SetUp() override {
    CsvTest::SetUp();
    std::string err;
    ASSERT_TRUE(create_sheet_table(*db_->share(), "T", &err)) << err;
    st_.table_name = "T";
    st_.shared_db = db_->share();
    st_.window = window_;
  }
  void TearDown() override {
    // st_ holds its own share of the database and releases it before the base teardown.
    st_.shared_db.reset();
    CsvTest::TearDown();
  }

  // One committed batch of the import: lines up to the next multiple of 1000.
  void import_batch() {
    std::string err;
    do {
      // Each line is "<next line number>,v"; the do-while adds at least one line, so after an
      // extra single line at 1001 the next batch adds 999 up to 2000.
      const std::string line = std::to_string(st_.line_count + 1) + ",v";
      ASSERT_TRUE(import_line(&st_, line, "\n", &err)) << err;
    } while (st_.line_count % IMPORT_BATCH_LINES != 0);
  }

  void update(const std::vector<std::string>& list, bool ok = true) {
    std::string err;
    // ok = false expects the list to be rejected.
    EXPECT_EQ(invoke_update(*db_, "T", list, &err), ok) << err;
  }

  void console(const std::string& query) {
    std::string args;
    json_string(&args, query);
    // Runs the query through the console call, passing it as a JSON string.
    CallResult r = call("invoke_query_console", "{\"query\":" + args + "}");
    ASSERT_TRUE(r.ok) << r.body;
  }

  SheetSelectResult page(uint64_t offset, uint64_t limit) {
    SelectArgs a;
    a.table = "T";
    a.columns = {"col_1"};
    a.offset = offset;
    a.limit = limit;
    SheetSelectResult r;
    std::string err;
    EXPECT_TRUE(invoke_select(*db_, a, &r, &err)) << err;
    return r;
  }

  std::vector<int64_t> ids(const std::string& q) {
    DbLock hold = db_->lock();
    std::vector<int64_t> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return out;
  }

  // invoke_info, whole pages and the last page in sheet order against
  // COUNT(*), the position query and the page query.
  void check(const std::string& step) {
    SCOPED_TRACE(step);
    // The fresh count of live rows that info, whole pages and totals must equal.
    const std::string count = scalar("SELECT COUNT(*) FROM T WHERE deleted_at IS NULL");
    std::string err;
    SheetInfoResult info;
    ASSERT_TRUE(invoke_info(*db_, "T", &info, &err)) << err;
    EXPECT_EQ(std::to_string(info.total), count);
    const std::vector<int64_t> in_order =
        ids("SELECT id FROM T WHERE deleted_at IS NULL ORDER BY ordinal, id");
    // The first page in sheet order first, which may number its rows alone.
    SheetSelectResult top = page(0, 10);
    EXPECT_EQ(top.ids, std::vector<int64_t>(in_order.begin(), in_order.begin() + std::min<size_t>(10, in_order.size())));
    for (size_t i = 0; i < top.ordinals.size(); ++i) EXPECT_EQ(top.ordinals[i], static_cast<double>(i + 1));
    SheetSelectResult all = page(0, 0);
    EXPECT_EQ(std::to_string(all.total), count);
    for (size_t i = 0; i < all.ids.size(); ++i) {
      auto at = std::find(in_order.begin(), in_order.end(), all.ids[i]);
      // Each row's position is its index in sheet order plus one.
      EXPECT_EQ(all.ordinals[i], static_cast<double>(at - in_order.begin() + 1)) << "id " << all.ids[i];
    }
    // The last page starts seven rows before the end, so it holds min(7, n) rows; e.g. n = 3000
    // gives offset 2993.
    const uint64_t n = in_order.size(), offset = n > 7 ? n - 7 : 0;
    SheetSelectResult last = page(offset, 10);
    EXPECT_EQ(last.ids, ids("SELECT id FROM T WHERE +deleted_at IS NULL ORDER BY ordinal LIMIT 10 OFFSET " +
                            std::to_string(offset)));
    for (size_t i = 0; i < last.ordinals.size(); ++i) EXPECT_EQ(last.ordinals[i], static_cast<double>(offset + i + 1));
    // A filtered page that stops short of its last match counts the rest.
    SelectArgs f;
    f.table = "T";
    f.columns = {"col_1"};
    f.limit = 5;
    f.filters = {Filter{"col_2", "=", "'v'"}};
    SheetSelectResult passing;
    ASSERT_TRUE(invoke_select(*db_, f, &passing, &err)) << err;
    EXPECT_EQ(std::to_string(passing.matched), scalar("SELECT COUNT(*) FROM T WHERE deleted_at IS NULL AND col_2 = 'v'"));
  }

  ImportState st_;
};

// Steps run in order, each building on the state the earlier ones left, and check runs after every
// step.
TEST_F(KeptFactsTest, MatchCountingAfreshAfterEachStep) {
  std::string file;
  json_string(&file, path("work.db"));
  struct Step {
    const char* name;
    std::function<void()> run;
  } steps[] = {
      {"first batch", [&] { import_batch(); }},
      {"second batch", [&] { import_batch(); }},
      {"soft deletes", [&] { update({"UPDATE T SET deleted_at = 9 WHERE id IN (5, 1500, 2000)"}); }},
      {"batch after deletes", [&] { import_batch(); }},
      {"restored row", [&] { update({"UPDATE T SET deleted_at = NULL WHERE id = 5"}); }},
      {"row inserted between", [&] { update({"INSERT INTO T (ordinal, col_1) VALUES (2.5, 'x')"}); }},
      {"batch after an inserted row", [&] { import_batch(); }},
      {"row inserted past the import's next lines",
       [&] { update({"INSERT INTO T (ordinal, col_1) VALUES (4500.5, 'y')"}); }},
      {"batch before that row", [&] { import_batch(); }},
      {"failed apply", [&] { update({"UPDATE T SET deleted_at = 9 WHERE id = 7", "UPDATE T SET nope = 1"}, false); }},
      {"failed statement", [&] { update({"INSERT INTO T (id, ordinal) VALUES (1, 0)"}, false); }},
      {"console transaction",
       [&] {
         console("BEGIN");
         console("UPDATE T SET deleted_at = 9 WHERE id < 100");
         // Checked while the transaction is open, then rolled back; the step's own check then sees
         // the rows live again.
         check("inside the transaction");
         console("ROLLBACK");
       }},
      {"console delete", [&] { console("DELETE FROM T WHERE id BETWEEN 10 AND 19"); }},
      {"trigger on the sheet",
       [&] {
         console("CREATE TABLE log (x)");
         console("CREATE TRIGGER t_log AFTER INSERT ON T BEGIN INSERT INTO log VALUES (NEW.id); END");
         import_batch();
         console("DROP TRIGGER t_log");
       }},
      {"line that adds a column",
       [&] {
         // A filtered count kept before the column existed (the name then
         // compared as a text, so every row passed) no longer holds.
         SelectArgs f;
         f.table = "T";
         f.columns = {"col_1"};
         f.offset = 5;
         f.limit = 1;
         f.filters = {Filter{"col_3", "<>", "'w'"}};
         SheetSelectResult r;
         std::string err;
         ASSERT_TRUE(invoke_select(*db_, f, &r, &err)) << err;
         std::string line = std::to_string(st_.line_count + 1) + ",v,w";
         // A line with a third field, after which col_3 exists and compares by value.
         ASSERT_TRUE(import_line(&st_, line, "\n", &err)) << err;
         ASSERT_TRUE(invoke_select(*db_, f, &r, &err)) << err;
         EXPECT_EQ(std::to_string(r.matched),
                   scalar("SELECT COUNT(*) FROM T WHERE deleted_at IS NULL AND col_3 <> 'w'"));
         import_batch();
       }},
      {"shadow indexes built", [&] {
         std::string err;
         ASSERT_TRUE(build_shadow_indexes(&st_, &err)) << err;
       }},
      {"switch to a file", [&] { ASSERT_TRUE(call("invoke_to_file_base", "{\"file\":" + file + "}").ok); }},
      {"batch in the file", [&] { import_batch(); }},
      {"switch to memory", [&] { ASSERT_TRUE(call("invoke_to_memory_base", "{}").ok); }},
      {"batch in memory again", [&] { import_batch(); }},
  };
  // A failing check is labelled with the step's name through SCOPED_TRACE.
  for (const Step& s : steps) {
    s.run();
    check(s.name);
  }
}

}  // namespace
}  // namespace quor
