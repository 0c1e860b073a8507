// invoke_query_console: value rendering and the statement rules.
#include "csv_test_util.h"

namespace quor {
namespace {

using ConsoleTest = EngineTest;
using ConsoleImportTest = CsvTest;

// Long decimal renderings are written as a few digits plus a counted run of zeros, e.g. zeros(3)
// is "000".
std::string zeros(size_t n) { return std::string(n, '0'); }

// The rows the statement hands over, or false with the error.
bool console(DbManager& db, const std::string& query, std::vector<std::vector<std::string>>* rows,
             std::string* err) {
  // Clearing first keeps earlier calls' rows out, so the caller sees only this statement's rows.
  rows->clear();
  // The callback appends each delivered row in order. The return value is the success of
  // invoke_query_console, with err filled on failure.
  return invoke_query_console(db, query, [rows](const std::vector<std::string>& r) { rows->push_back(r); }, err);
}

TEST_F(ConsoleTest, ValuesAsTextByStorageClass) {
  {
    // SQLite reads the literal 1.5e300 one step below the nearest double; bind that one.
    sql("CREATE TABLE r (v REAL)");
    // The lock and the prepared statement live only inside this block, so the test cases below run
    // with the lock released.
    DbLock hold = db_->lock();
    sqlite3_stmt* raw = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(hold.db(), "INSERT INTO r VALUES (?)", -1, &raw, nullptr), SQLITE_OK);
    Stmt st(raw);
    sqlite3_bind_double(st.get(), 1, 1.5e300);
    ASSERT_EQ(sqlite3_step(st.get()), SQLITE_DONE);
  }
  // Worked renderings: 1e21 prints as 22 digits with no exponent, 1e999 overflows to "inf", and
  // -0.0 keeps its sign as "-0". The literal 1.5e300 reads back as 14999999999999998 plus 284
  // zeros, while the bound v gives 15 plus 299 zeros. 2^53+1 (9007199254740993) rounds to
  // 9007199254740992. The invalid byte 0xff becomes U+FFFD. A trailing ';' or comment still counts
  // as one statement.
  struct Case {
    const char* query;
    std::vector<std::string> row;
  } cases[] = {
      {"SELECT 1, 2.5, 'a', NULL, x'010203', x''", {"1", "2.5", "a", "", "[1, 2, 3]", "[]"}},
      {"SELECT 1.0, 1e21, 1e999, -1e999, -0.0, 0.1, 1e-7", {"1", "1000000000000000000000", "inf", "-inf", "-0", "0.1", "0.0000001"}},
      // shortest round-trip digits, padded with zeros instead of an exponent
      {"SELECT v, 1.5e300, 1.7976931348623157e308, 123456789012345678901234.0, 12345678901234567890.0 FROM r",
       {"15" + zeros(299), "14999999999999998" + zeros(284), "17976931348623157" + zeros(292),
        "123456789012345690000000", "12345678901234567000"}},
      {"SELECT 9007199254740993.0, 1e22, -2.5e20, 100.0, 123.456",
       {"9007199254740992", "1" + zeros(22), "-25" + zeros(19), "100", "123.456"}},
      {"SELECT 5e-324, 2.2250738585072014e-308, 0.30000000000000004, -0.00125",
       {"0." + zeros(323) + "5", "0." + zeros(307) + "22250738585072014", "0.30000000000000004", "-0.00125"}},
      {"SELECT -9223372036854775808, CAST(x'61ff62' AS TEXT)", {"-9223372036854775808", "a\xEF\xBF\xBD" "b"}},
      {"SELECT 'x'; ", {"x"}},
      {"SELECT 'y' -- trailing comment", {"y"}},
  };
  // Every case must succeed and give exactly one row equal to the expected texts.
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> rows;
    std::string err;
    ASSERT_TRUE(console(*db_, c.query, &rows, &err)) << c.query << ": " << err;
    ASSERT_EQ(rows.size(), 1u) << c.query;
    EXPECT_EQ(rows[0], c.row) << c.query;
  }
}

// 12345678901234567890 comes back as 12345678901234567000 because a double keeps only 17
// significant digits. -7 prints without a fraction.
TEST_F(ConsoleImportTest, ImportedRealsReadBackInShortestDigits) {
  std::string t = import_bytes("12345678901234567890,0.1,-7");
  std::vector<std::vector<std::string>> rows;
  std::string err;
  ASSERT_TRUE(console(*db_, "SELECT col_1_real, col_2_real, col_3_real FROM \"" + t + "\"", &rows, &err))
      << err;
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"12345678901234567000", "0.1", "-7"}}));
}

TEST_F(ConsoleTest, AnswerShapeThroughTheDispatcher) {
  // Through the dispatcher the body is a JSON array of rows of strings. Statements that return no
  // rows, such as CREATE, SELECT on an empty table and UPDATE, answer "[]".
  EXPECT_EQ(call("invoke_query_console", "{\"query\":\"CREATE TABLE t (a, b)\"}").body, "[]");
  EXPECT_EQ(call("invoke_query_console", "{\"query\":\"SELECT * FROM t\"}").body, "[]");
  // The columns follow the RETURNING order (b before a), and the quote in the value is
  // JSON-escaped in the answer.
  EXPECT_EQ(call("invoke_query_console", "{\"query\":\"INSERT INTO t VALUES (1, 'q\\\"') RETURNING b, a\"}").body,
            "[[\"q\\\"\",\"1\"]]");
  EXPECT_EQ(call("invoke_query_console", "{\"query\":\"UPDATE t SET a = 2\"}").body, "[]");
  // The UPDATE that answered "[]" still changed the row.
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
  // Each refused statement fails with its exact error text.
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> rows;
    std::string err;
    EXPECT_FALSE(console(*db_, c.query, &rows, &err)) << c.query;
    EXPECT_EQ(err, c.error) << c.query;
  }
  // A count of zero shows that even the first INSERT of the multi-statement cases never ran. The
  // last case reports a syntax error in the tail " SELEC" at offset 1.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM t"), "0");
}

TEST_F(ConsoleTest, RuntimeErrorIsTheAnswerAndDroppedSheetFailsItsNextPage) {
  sql("CREATE TABLE u (a UNIQUE); INSERT INTO u VALUES (1)");
  std::vector<std::vector<std::string>> rows;
  std::string err;
  // The UNIQUE failure happens while stepping, and the SQLite message becomes the failed answer's
  // body.
  CallResult r = call("invoke_query_console", "{\"query\":\"INSERT INTO u VALUES (1) RETURNING a\"}");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "UNIQUE constraint failed: u.a");
  make_sheet("T", 1);
  // DROP TABLE through the console succeeds. The next invoke_select on the dropped sheet then
  // fails with SQLite's no-such-table text.
  ASSERT_TRUE(console(*db_, "DROP TABLE T", &rows, &err)) << err;
  SelectArgs a;
  a.table = "T";
  a.columns = {"col_1"};
  SheetSelectResult page;
  EXPECT_FALSE(invoke_select(*db_, a, &page, &err));
  EXPECT_EQ(err, "no such table: T");
}

// A big answer goes ahead in parts; parts and answer join to the one-piece
// answer. A failure after some parts still answers with the error.
TEST_F(ConsoleTest, BigAnswerGoesAheadInParts) {
  sql("CREATE TABLE w (v TEXT)");
  // 5000 rows, each holding its number, 500 'x' characters and a double quote, so the answer is
  // large and needs JSON escaping.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
      "INSERT INTO w SELECT printf('%d-%.500c\"', i, 'x') FROM n");
  auto run = [&](const std::string& query, std::vector<std::string>* parts) {
    PartSender sender;
    // Without a sender, the whole answer comes back in one body. With a sender, earlier rows may
    // go out as parts.
    if (parts) sender = [parts](std::string part) { parts->push_back(std::move(part)); };
    CallResult r = call("invoke_query_console", "{\"query\":\"" + query + "\"}", false, sender);
    EXPECT_TRUE(r.handled);
    return r;
  };
  const std::string query = "SELECT v, rowid FROM w";
  CallResult whole = run(query, nullptr);
  ASSERT_TRUE(whole.ok);
  std::vector<std::string> parts;
  CallResult last = run(query, &parts);
  ASSERT_TRUE(last.ok);
  ASSERT_GE(parts.size(), 2u);
  std::string joined;
  // Each part must be a complete JSON array. Its inner text is joined to the previous parts with
  // commas.
  for (const std::string& p : parts) {
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p.front(), '[');
    EXPECT_EQ(p.back(), ']');
    joined += (joined.empty() ? "" : ",") + p.substr(1, p.size() - 2);
  }
  // The final body carries the remaining rows. Dropping its '[' and appending it after a comma
  // gives, e.g., "[a]", "[b]" and last "[c]" → "[a,b,c]".
  joined = "[" + joined + "," + last.body.substr(1);
  EXPECT_EQ(joined, whole.body);

  parts.clear();
  // Rows with rowid below 4000 go out as parts. At rowid 4000, abs of the smallest 64-bit integer
  // overflows, so the answer is the error even after parts were sent.
  CallResult failed = run("SELECT CASE WHEN rowid < 4000 THEN v ELSE abs(-9223372036854775807 - 1) END FROM w", &parts);
  EXPECT_FALSE(parts.empty());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "integer overflow");
}

}  // namespace
}  // namespace quor
