// invoke_query_console: value rendering and the statement rules.
#include "engine_fixture.h"

namespace quor {
namespace {

using ConsoleTest = EngineTest;


TEST_F(ConsoleTest, ValuesAsTextByStorageClass) {
  struct Case {
    const char* query;
    std::vector<std::string> row;
  } cases[] = {
      {"SELECT 1, 2.5, 'a', NULL, x'010203', x''", {"1", "2.5", "a", "", "[1, 2, 3]", "[]"}},
      {"SELECT 1.0, 1e21, 1e999, -1e999, -0.0, 0.1, 1e-7", {"1", "1000000000000000000000", "inf", "-inf", "-0", "0.1", "0.0000001"}},
      {"SELECT -9223372036854775808, CAST(x'61ff62' AS TEXT)", {"-9223372036854775808", "a\xEF\xBF\xBD" "b"}},
      {"SELECT 'x'; ", {"x"}},
      {"SELECT 'y' -- trailing comment", {"y"}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> rows;
    std::string err;
    ASSERT_TRUE(invoke_query_console(*db_, c.query, &rows, &err)) << c.query << ": " << err;
    ASSERT_EQ(rows.size(), 1u) << c.query;
    EXPECT_EQ(rows[0], c.row) << c.query;
  }
}

TEST_F(ConsoleTest, AnswerShapeThroughTheDispatcher) {
  EXPECT_EQ(call("invoke_query_console", "{\"query\":\"CREATE TABLE t (a, b)\"}").body, "[]");
  EXPECT_EQ(call("invoke_query_console", "{\"query\":\"SELECT * FROM t\"}").body, "[]");
  EXPECT_EQ(call("invoke_query_console", "{\"query\":\"INSERT INTO t VALUES (1, 'q\\\"') RETURNING b, a\"}").body,
            "[[\"q\\\"\",\"1\"]]");
  EXPECT_EQ(call("invoke_query_console", "{\"query\":\"UPDATE t SET a = 2\"}").body, "[]");
  EXPECT_EQ(scalar("SELECT a FROM t"), "2");
}

TEST_F(ConsoleTest, RefusedStatementsRunNothing) {
  sql("CREATE TABLE t (a)");
  struct Case {
    const char* query;
    const char* error;
  } cases[] = {
      {"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)", "Multiple statements provided"},
      {"INSERT INTO t VALUES (?)", "Wrong number of parameters passed to query. Got 0, needed 1"},
      {"SELEC 1", "near \"SELEC\": syntax error in SELEC 1 at offset 0"},
      {"SELECT * FROM nope", "no such table: nope"},
      {"INSERT INTO t VALUES (1); SELEC", "near \"SELEC\": syntax error in  SELEC at offset 1"},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> rows;
    std::string err;
    EXPECT_FALSE(invoke_query_console(*db_, c.query, &rows, &err)) << c.query;
    EXPECT_EQ(err, c.error) << c.query;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM t"), "0");
}

TEST_F(ConsoleTest, RuntimeErrorDropsRowsAndDroppedSheetFailsItsNextPage) {
  sql("CREATE TABLE u (a UNIQUE); INSERT INTO u VALUES (1)");
  std::vector<std::vector<std::string>> rows;
  std::string err;
  EXPECT_FALSE(invoke_query_console(*db_, "INSERT INTO u VALUES (1) RETURNING a", &rows, &err));
  EXPECT_EQ(err, "UNIQUE constraint failed: u.a");
  EXPECT_TRUE(rows.empty());
  make_sheet("T", 1);
  ASSERT_TRUE(invoke_query_console(*db_, "DROP TABLE T", &rows, &err)) << err;
  SelectArgs a;
  a.table = "T";
  a.columns = {"col_1"};
  SheetSelectResult page;
  EXPECT_FALSE(invoke_select(*db_, a, &page, &err));
  EXPECT_EQ(err, "no such table: T");
}

}  // namespace
}  // namespace quor
