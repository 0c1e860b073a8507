// invoke_info, invoke_update, invoke_remove, invoke_table_name_change.
#include "engine_fixture.h"

namespace quor {
namespace {

using SheetCommandsTest = EngineTest;

// Soft-deleted rows and columns whose names fail the data-column rule are both left out. Five rows
// are inserted and two of them are marked deleted, so the expected total is 5 - 2 = 3.
TEST_F(SheetCommandsTest, InfoCountsLiveRowsAndListsDataColumns) {
  make_sheet("T", 4);
  sql("INSERT INTO T (ordinal, col_1) VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e');"
      "UPDATE T SET deleted_at = 1700000000 WHERE ordinal IN (2, 4);"
      // Names the rule leaves out by their beginning or end.
      "ALTER TABLE T ADD COLUMN identifier TEXT; ALTER TABLE T ADD COLUMN ordinal_id TEXT;"
      "ALTER TABLE T ADD COLUMN price_real REAL; ALTER TABLE T ADD COLUMN note TEXT;");
  CallResult r = call("invoke_info", "{\"table\":\"T\"}");
  ASSERT_TRUE(r.ok) << r.body;
  // Of the four added columns only note survives the rule. It is listed after col_4, in the order
  // the columns were added to the table.
  EXPECT_EQ(r.body, "{\"total\":3,\"columns\":[\"col_1\",\"col_2\",\"col_3\",\"col_4\",\"note\"]}");
}

// A missing table fails with SQLite's own "no such table" text. A sheet table made with no col_
// columns reports zero rows and an empty column array rather than failing.
TEST_F(SheetCommandsTest, InfoOfMissingAndEmptyTables) {
  CallResult missing = call("invoke_info", "{\"table\":\"Tnope\"}");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.body, "no such table: Tnope");
  std::string err;
  ASSERT_TRUE(create_sheet_table_for_test("E", &err)) << err;
  EXPECT_EQ(call("invoke_info", "{\"table\":\"E\"}").body, "{\"total\":0,\"columns\":[]}");
}

// An empty list succeeds. In a mixed list the first statement runs and stays applied, the second
// fails, and the third never runs. Only ordinal 1 is left, which reads back as "1.0".
TEST_F(SheetCommandsTest, UpdateRunsInOrderAndStopsAtTheFirstFailure) {
  make_sheet("T", 1);
  EXPECT_TRUE(call("invoke_update", "{\"table\":\"T\",\"list\":[]}").ok);
  CallResult r = call("invoke_update",
                      "{\"table\":\"T\",\"list\":[\"INSERT INTO \\\"T\\\" (ordinal, col_1) VALUES (1, 'a');\\n  \","
                      "\"INSERT INTO nowhere VALUES (1)\",\"INSERT INTO \\\"T\\\" (ordinal) VALUES (2)\"]}");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "no such table: nowhere");
  EXPECT_EQ(scalar("SELECT group_concat(ordinal) FROM T"), "1.0");
}

// Each statement goes to invoke_update alone, so one case's failure does not hide the next case's
// error text.
TEST_F(SheetCommandsTest, UpdateStatementRules) {
  make_sheet("T", 1);
  struct Case {
    const char* statement;
    const char* error;  // nullptr: runs
  } cases[] = {
      {"INSERT INTO T (ordinal) VALUES (1); INSERT INTO T (ordinal) VALUES (2)", "Multiple statements provided"},
      {"INSERT INTO T (ordinal) VALUES (3); -- done", nullptr},
      {"SELECT * FROM T", "Execute returned results - did you mean to call query?"},
      {"INSERT INTO T (ordinal) VALUES (?)", "Wrong number of parameters passed to query. Got 0, needed 1"},
      {"   ", "The SQL text holds no statement"},
      {"INSERT INTO T (ordinal) VALUES (4) garbage", "near \"garbage\": syntax error in INSERT INTO T (ordinal) VALUES (4) garbage at offset 35"},
  };
  for (const Case& c : cases) {
    std::string err;
    bool ok = invoke_update(*db_, "T", {c.statement}, &err);
    EXPECT_EQ(ok, c.error == nullptr) << c.statement;
    if (c.error) {
      EXPECT_EQ(err, c.error) << c.statement;
    }
  }
  // Only the case with a trailing comment inserted a row. The two-statement case ran neither
  // statement, so ordinals 1 and 2 are absent.
  EXPECT_EQ(scalar("SELECT group_concat(ordinal) FROM T"), "3.0");
}

// A second removal of the same sheet still succeeds. Dropping A leaves no entry of A in
// sqlite_master, while B keeps its three indexes.
TEST_F(SheetCommandsTest, RemoveIsIdempotentAndKeepsOtherSheets) {
  make_sheet("A", 1);
  make_sheet("B", 1);
  EXPECT_TRUE(call("invoke_remove", "{\"table\":\"A\"}").ok);
  EXPECT_TRUE(call("invoke_remove", "{\"table\":\"A\"}").ok);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = 'A'"), "0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'B'"), "3");
}

// After a rename to a name holding quotes, spaces and a semicolon, info, select, update and remove
// must all still find the table under that name.
TEST_F(SheetCommandsTest, RenameToNamesWithQuotesSpacesAndSemicolons) {
  make_sheet("T", 2);
  sql("INSERT INTO T (ordinal, col_1) VALUES (1, 'x')");
  const std::string odd = "my \"odd\"; sheet";
  std::string err;
  ASSERT_TRUE(invoke_table_name_change(*db_, "T", odd, &err)) << err;
  SheetInfoResult info;
  ASSERT_TRUE(invoke_info(*db_, odd, &info, &err)) << err;
  EXPECT_EQ(info.total, 1);
  EXPECT_EQ(info.columns, (std::vector<std::string>{"col_1", "col_2"}));
  // Index names stay as they were made.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'T_ordinal_index'"), "1");
  SelectArgs a;
  a.table = odd;
  a.columns = {"col_1"};
  // The filter's value is written as an SQL literal, quotes included.
  a.filters = {{"col_1", "=", "'x'"}};
  SheetSelectResult page;
  ASSERT_TRUE(invoke_select(*db_, a, &page, &err)) << err;
  EXPECT_EQ(page.cells, std::vector<std::string>{"x"});
  // The statement text is built by the caller, so the odd name must be quoted with quote_ident to
  // parse.
  ASSERT_TRUE(invoke_update(*db_, odd, {"UPDATE " + quote_ident(odd) + " SET col_2 = 'y'"}, &err)) << err;
  ASSERT_TRUE(invoke_remove(*db_, odd, &err)) << err;
}

// A rename fails when the target name is taken or the source is missing; both return SQLite's
// message. Renaming a table to its own name also fails with some error, whose text is not checked.
TEST_F(SheetCommandsTest, RenameFailures) {
  make_sheet("A", 1);
  make_sheet("B", 1);
  std::string err;
  EXPECT_FALSE(invoke_table_name_change(*db_, "A", "B", &err));
  EXPECT_EQ(err, "there is already another table or index with this name: B");
  EXPECT_FALSE(invoke_table_name_change(*db_, "nope", "C", &err));
  EXPECT_EQ(err, "no such table: nope");
  EXPECT_FALSE(invoke_table_name_change(*db_, "A", "A", &err));
  EXPECT_FALSE(err.empty());
}

// Each generated name is 'T' followed by eight ASCII letters or digits; fifty draws are checked.
TEST_F(SheetCommandsTest, NewTableNames) {
  for (int i = 0; i < 50; ++i) {
    std::string n = new_table_name_for_test();
    ASSERT_EQ(n.size(), 9u);
    EXPECT_EQ(n[0], 'T');
    // The cast keeps bytes above 0x7F from reaching isalnum as negative values.
    for (char c : n.substr(1)) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << n;
  }
}

}  // namespace
}  // namespace quor
