// invoke_select: pages, filters, order, positions and its failure texts.
#include <algorithm>
#include <map>
#include <random>

#include "engine_fixture.h"

namespace quor {
namespace {

// Fixture over sheet T with ten rows whose text and number columns follow the ordinal, so an
// expected page can be read off the numbers.
class SelectTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Ten rows, ordinals 1..10: col_1 "r1".."r10", col_1_real 1..10.
    make_sheet("T", 2);
    // Rows go in in ordinal order, so r1..r10 is both the insertion order and the sheet order.
    for (int i = 1; i <= 10; ++i) {
      sql("INSERT INTO T (ordinal, col_1, col_1_real, col_2) VALUES (" + std::to_string(i) + ", 'r" +
          std::to_string(i) + "', " + std::to_string(i) + ", NULL)");
    }
  }

  // Fills in table T and column col_1 when they are left empty, runs invoke_select and records a
  // non-fatal failure carrying the error text, returning the result either way.
  SheetSelectResult page(SelectArgs a) {
    if (a.table.empty()) a.table = "T";
    if (a.columns.empty()) a.columns = {"col_1"};
    SheetSelectResult r;
    std::string err;
    EXPECT_TRUE(invoke_select(*db_, a, &r, &err)) << err;
    return r;
  }

  // The opposite of page: expects invoke_select to fail and returns its error text; the columns
  // are passed as given, so an empty list reaches invoke_select.
  std::string fails(SelectArgs a) {
    if (a.table.empty()) a.table = "T";
    SheetSelectResult r;
    std::string err;
    EXPECT_FALSE(invoke_select(*db_, a, &r, &err));
    return err;
  }
};

// Limit 0 with offset 7 still answers all ten rows starting at r1, so a zero limit ignores the
// offset; total stays 10 even when the page is empty.
TEST_F(SelectTest, LimitZeroAnswersEverythingAndOffsetBeyondAnswersNothing) {
  SelectArgs a;
  a.offset = 7;
  SheetSelectResult all = page(a);
  EXPECT_EQ(all.total, 10);
  EXPECT_EQ(all.ids.size(), 10u);
  EXPECT_EQ(all.cells.front(), "r1");
  a.limit = 5;
  a.offset = 10;
  SheetSelectResult none = page(a);
  EXPECT_EQ(none.total, 10);
  EXPECT_TRUE(none.ids.empty() && none.cells.empty() && none.ordinals.empty());
  a.offset = 3;
  a.limit = 2;
  SheetSelectResult mid = page(a);
  EXPECT_EQ(mid.cells, (std::vector<std::string>{"r4", "r5"}));
  // Positions are sheet positions, not positions within the page: the page starting at offset 3
  // numbers its rows 4 and 5.
  EXPECT_EQ(mid.ordinals, (std::vector<double>{4, 5}));
}

// One rule for offsets and limits of any size: an offset past the last row
// gives no rows, a limit larger than the rows left gives the rows left, and
// nothing wraps (2^64 - 1 + 1 would read the numbering at position 0).
TEST_F(SelectTest, OffsetsAndLimitsUpToTwoToTheSixtyFour) {
  // half is 2^63, so pairs such as (half, half) or (max, 1) sum to 2^64 or more and would wrap if
  // the offset and limit were added in 64 bits.
  const uint64_t max = UINT64_MAX, half = uint64_t{1} << 63;
  const std::vector<std::pair<std::string, std::string>> asc = {{"col_1_real", "asc"}}, desc = {{"col_1_real", "desc"}};
  const std::vector<Filter> over3 = {{"col_1_real", ">", "3"}};
  // Each case gives the expected cells; e.g. {5, half, desc, over3}: the rows over 3 in descending
  // order are r10..r4, skipping five leaves r5 and r4.
  struct Case {
    uint64_t offset, limit;
    std::vector<std::pair<std::string, std::string>> order;
    std::vector<Filter> filters;
    std::vector<std::string> cells;
  } cases[] = {
      {max, 1, {}, {}, {}},
      {max, max, {}, {}, {}},
      {max, 1, asc, {}, {}},
      {max, 1, desc, {}, {}},
      {max, 1, {}, over3, {}},
      {half, half, {}, {}, {}},
      {half - 1, half - 1, desc, {}, {}},
      {half, 1, desc, over3, {}},
      {10, max, {}, {}, {}},
      {0, max, {}, over3, {"r4", "r5", "r6", "r7", "r8", "r9", "r10"}},
      {8, max, {}, {}, {"r9", "r10"}},
      {8, half, asc, {}, {"r9", "r10"}},
      {9, max, desc, {}, {"r1"}},
      {5, half, desc, over3, {"r5", "r4"}},
  };
  for (const Case& c : cases) {
    SelectArgs a;
    a.offset = c.offset;
    a.limit = c.limit;
    a.order = c.order;
    a.filters = c.filters;
    SheetSelectResult r = page(a);
    // Total stays 10 in every case, filters included: it counts the sheet's live rows, not the
    // matches.
    EXPECT_EQ(r.total, 10) << c.offset << " " << c.limit;
    EXPECT_EQ(r.cells, c.cells) << c.offset << " " << c.limit << " " << c.order.size() << " " << c.filters.size();
    // Each answered cell has exactly one position.
    EXPECT_EQ(r.ordinals.size(), c.cells.size());
  }
}

TEST_F(SelectTest, FiltersLeaveTotalAndGivePositionsWithGaps) {
  SelectArgs a;
  a.filters = {{"col_1_real", "<", "4"}};
  SheetSelectResult r = page(a);
  EXPECT_EQ(r.total, 10);
  EXPECT_EQ(r.cells, (std::vector<std::string>{"r1", "r2", "r3"}));
  // LIKE in SQLite ignores ASCII case, so 'R1%' matches r1 and r10; the second filter removes r1.
  a.filters = {{"col_1", "LIKE", "'R1%'"}, {"col_1_real", ">", "1"}};
  r = page(a);
  EXPECT_EQ(r.cells, std::vector<std::string>{"r10"});
  // r10 keeps sheet position 10 rather than 1 within the matches.
  EXPECT_EQ(r.ordinals, std::vector<double>{10});
}

TEST_F(SelectTest, MatchedCountsTheLiveRowsThatPassTheFiltersWhateverThePage) {
  std::string err;
  // Soft-deletes row 2, so total drops to 9 in every case and matched excludes that row.
  ASSERT_TRUE(invoke_update(*db_, "T", {"UPDATE \"T\" SET \"deleted_at\" = 1700000000 WHERE \"id\" = 2"}, &err)) << err;
  struct Case {
    std::vector<Filter> filters;
    uint64_t offset, limit;
    int64_t matched;
    size_t rows;
  } cases[] = {
      {{}, 0, 0, 9, 9},                                  // no filter: the live total
      {{{"col_1_real", "<", "4"}}, 0, 0, 2, 2},          // the deleted row 2 is not counted
      {{{"col_1_real", "<", "4"}}, 0, 1, 2, 1},          // a page smaller than the matches
      {{{"col_1_real", ">", "1"}}, 5, 2, 8, 2},          // from an offset
      {{{"col_1_real", ">", "1"}}, 20, 2, 8, 0},         // an offset beyond the matches
      {{{"col_1", "=", "'none'"}}, 0, 0, 0, 0},          // nothing passes
  };
  // e.g. the filter "> 1" passes rows 3..10, matched 8; offset 5 with limit 2 answers two of them,
  // offset 20 answers none, and matched stays 8 in both.
  for (const Case& c : cases) {
    SelectArgs a;
    a.filters = c.filters;
    a.offset = c.offset;
    a.limit = c.limit;
    SheetSelectResult r = page(a);
    EXPECT_EQ(r.total, 9);
    EXPECT_EQ(r.matched, c.matched) << c.offset << " " << c.limit;
    EXPECT_EQ(r.ids.size(), c.rows) << c.offset << " " << c.limit;
  }
}

TEST_F(SelectTest, DescendingOrderAnswersEachRowsSheetPosition) {
  SelectArgs a;
  a.order = {{"col_1_real", "desc"}};
  a.limit = 3;
  SheetSelectResult r = page(a);
  EXPECT_EQ(r.cells, (std::vector<std::string>{"r10", "r9", "r8"}));
  EXPECT_EQ(r.ordinals, (std::vector<double>{10, 9, 8}));
  std::string json;
  write_json(&json, r);
  // In the JSON the ids are integers, the ordinals carry a decimal part, and with no filter
  // matched equals total.
  EXPECT_EQ(json, "{\"total\":10,\"data\":[[\"r10\"],[\"r9\"],[\"r8\"]],\"ids\":[10,9,8],\"ordinals\":[10.0,9.0,8.0],\"matched\":10}");
}

TEST_F(SelectTest, PositionsFollowInsertsAndDeletes) {
  SelectArgs a;
  a.limit = 3;
  a.offset = 3;
  EXPECT_EQ(page(a).ordinals, (std::vector<double>{4, 5, 6}));
  // A row between 2 and 3, then row 5 deleted: the page edits' own statements.
  std::string err;
  // After the insert at 2.5 and the deletion of row 5 the sheet reads r1, r2, new, r3, r4, r6, so
  // offset 3 answers r3, r4, r6 at positions 4, 5, 6 and total stays 10.
  ASSERT_TRUE(invoke_update(*db_, "T",
                            {"INSERT INTO \"T\" (\"ordinal\", \"col_1\") VALUES (2.5, 'new')",
                             "UPDATE \"T\" SET \"deleted_at\" = 1700000000 WHERE \"id\" = 5"},
                            &err))
      << err;
  SheetSelectResult r = page(a);
  EXPECT_EQ(r.total, 10);
  EXPECT_EQ(r.cells, (std::vector<std::string>{"r3", "r4", "r6"}));
  EXPECT_EQ(r.ordinals, (std::vector<double>{4, 5, 6}));
  // Equal ordinals are numbered by id.
  sql("UPDATE T SET ordinal = 1 WHERE id = 2");
  a.offset = 0;
  a.filters = {{"id", "<", "3"}};
  EXPECT_EQ(page(a).ordinals, (std::vector<double>{1, 2}));
  // A rename swap keeps numbering per table right.
  make_sheet("U", 1);
  sql("INSERT INTO U (ordinal, col_1) VALUES (1, 'u1')");
  SelectArgs u;
  u.table = "U";
  EXPECT_EQ(page(u).ordinals, std::vector<double>{1});
  // Renames U away, then T to U: the new U must be numbered from T's own ten rows, so offset 9
  // answers position 10, not anything left from the one-row table that was called U.
  ASSERT_TRUE(invoke_table_name_change(*db_, "U", "X", &err));
  ASSERT_TRUE(invoke_table_name_change(*db_, "T", "U", &err));
  SelectArgs swapped;
  swapped.table = "U";
  swapped.limit = 1;
  swapped.offset = 9;
  EXPECT_EQ(page(swapped).ordinals, std::vector<double>{10});
}

TEST_F(SelectTest, NullAndEmptyTextBothAnswerEmpty) {
  // col_2 is NULL in every row except row 2, where it is the empty text; both read back as "".
  sql("UPDATE T SET col_2 = '' WHERE id = 2");
  SelectArgs a;
  a.columns = {"col_2", "COL_1"};
  a.limit = 2;
  // Cells are flattened row by row in the requested column order, and the column name is matched
  // without regard to case.
  EXPECT_EQ(page(a).cells, (std::vector<std::string>{"", "r1", "", "r2"}));
}

TEST_F(SelectTest, RejectedOperatorsDirectionsAndValues) {
  // Each case must fail with some non-empty text: an unsupported operator, lowercase like, and
  // values that are not a single literal.
  const std::vector<Filter> bad_filters[] = {
      {{"col_1", "!=", "'a'"}},
      {{"col_1", "like", "'a'"}},
      {{"col_1", "=", "'a' OR 1=1"}},
      {{"col_1", "=", "1; DROP TABLE T"}},
      {{"col_1", "=", "'unterminated"}},
      {{"col_1", "=", "(SELECT 1)"}},
      {{"col_1", "=", ""}},
  };
  for (const auto& filters : bad_filters) {
    SelectArgs a;
    a.columns = {"col_1"};
    a.filters = filters;
    EXPECT_FALSE(fails(a).empty()) << filters[0].op << " " << filters[0].value;
  }
  SelectArgs a;
  a.columns = {"col_1"};
  a.order = {{"col_1", "ASC"}};
  // The direction is case sensitive: "ASC" is rejected with this exact text.
  EXPECT_EQ(fails(a), "invalid sort direction: ASC");
  // Literals that must be accepted: quoted text with a doubled quote, signed, exponent and
  // leading-dot numbers, NULL in either case, and the empty text; page records a failure for any
  // that is rejected.
  for (const char* literal : {"'it''s'", "-3.5", "1e+21", "+2", "NULL", "null", "''", ".5", "7E-3"}) {
    SelectArgs ok;
    ok.filters = {{"col_1", "=", literal}};
    page(ok);
  }
  // Still ten rows, so no rejected value ran as SQL.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM T"), "10");
}

TEST_F(SelectTest, DatabaseFailureTexts) {
  SelectArgs a;
  a.table = "Tnope";
  a.columns = {"col_1"};
  EXPECT_EQ(fails(a), "no such table: Tnope");
  SelectArgs empty_columns;
  // With no columns the built statement is "SELECT id,  FROM ..."; the SQLite error comes back
  // with that statement appended, and rfind at 0 tests only the prefix.
  EXPECT_EQ(fails(empty_columns).rfind("near \"FROM\": syntax error in SELECT id,  FROM", 0), 0u);
  // A name that is no column is selected as a constant and cannot be read by name.
  SelectArgs missing;
  missing.columns = {"col_9"};
  EXPECT_EQ(fails(missing), "Invalid column name: col_9");
  missing.filters = {{"col_1", "=", "'none'"}};
  // When no row passes the filter the missing column is never read, so the call succeeds with no
  // rows.
  EXPECT_TRUE(page(missing).ids.empty());
  SelectArgs real;
  real.columns = {"col_1", "col_1_real"};
  // A REAL column cannot be read as text; the index counts the selected id as 0, so col_1_real is
  // 2.
  EXPECT_EQ(fails(real), "Invalid column type Real at index: 2, name: col_1_real");
  // The same from a page in sheet order, read row by row through the kept positions.
  missing.filters.clear();
  // A limit with no filter or order takes the sheet-order path, which must fail with the same
  // texts.
  missing.limit = 5;
  EXPECT_EQ(fails(missing), "Invalid column name: col_9");
  real.limit = 5;
  EXPECT_EQ(fails(real), "Invalid column type Real at index: 2, name: col_1_real");
  // The blob cast to TEXT stores bytes in row 1 that the text read must reject, failing at index
  // 1, col_1.
  sql("UPDATE T SET col_1 = CAST(x'61ff62' AS TEXT) WHERE id = 1");
  SelectArgs bad_utf8;
  bad_utf8.columns = {"col_1"};
  EXPECT_EQ(fails(bad_utf8).rfind("Conversion error from type Text at index: 1, ", 0), 0u);
}

TEST_F(SelectTest, FilterOnAMissingColumnComparesTheNameAsText) {
  SelectArgs a;
  a.filters = {{"nocol", "=", "'x'"}};
  // The name is compared as the text itself, so = 'x' never holds and <> 'x' holds for all ten
  // rows.
  EXPECT_TRUE(page(a).ids.empty());
  a.filters = {{"nocol", "<>", "'x'"}};
  EXPECT_EQ(page(a).ids.size(), 10u);
}

TEST_F(SelectTest, SoftDeletedRowsAreNeitherAnsweredCountedNorNumbered) {
  // With rows 1 and 2 soft-deleted, total is 8 and row 3 becomes position 1.
  sql("UPDATE T SET deleted_at = 1 WHERE id IN (1, 2)");
  SheetSelectResult r = page(SelectArgs());
  EXPECT_EQ(r.total, 8);
  EXPECT_EQ(r.ids.front(), 3);
  EXPECT_EQ(r.ordinals.front(), 1);
  EXPECT_EQ(r.ordinals.back(), 8);
}

TEST_F(SelectTest, TwoOrderKeysBothCount) {
  // Even ids get 'even', which sorts first ascending; within them col_1_real descending gives r10,
  // then r8.
  sql("UPDATE T SET col_2 = CASE WHEN id % 2 = 0 THEN 'even' ELSE 'odd' END");
  SelectArgs a;
  a.order = {{"col_2", "asc"}, {"col_1_real", "desc"}};
  a.limit = 2;
  EXPECT_EQ(page(a).cells, (std::vector<std::string>{"r10", "r8"}));
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// Positions equal the position query's numbering, also for ties, NULL
// ordinals, gaps in ids and tables whose ids repeat (made in the console).
class PositionsTest : public EngineTest {
 protected:
  // Takes each live row's expected position from ROW_NUMBER over ordinal and id, then pages in an
  // order unrelated to positions (col_1 descending) and compares each answered row with the number
  // for its id.
  void check_against_position_query(const std::string& table) {
    std::map<int64_t, double> expected;  // the last row of an id wins, as in a map
    {
      DbLock hold = db_->lock();
      sqlite3_stmt* st = nullptr;
      std::string q = "SELECT id, ROW_NUMBER() OVER (ORDER BY ordinal ASC, id ASC) AS ordinal_id FROM " +
                      quote_ident(table) + " WHERE deleted_at IS NULL";
      ASSERT_EQ(sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr), SQLITE_OK);
      while (sqlite3_step(st) == SQLITE_ROW) expected[sqlite3_column_int64(st, 0)] = sqlite3_column_double(st, 1);
      sqlite3_finalize(st);
    }
    SelectArgs a;
    a.table = table;
    a.columns = {"col_1"};
    a.order = {{"col_1", "desc"}};
    SheetSelectResult r;
    std::string err;
    ASSERT_TRUE(invoke_select(*db_, a, &r, &err)) << err;
    ASSERT_EQ(r.ids.size(), r.ordinals.size());
    for (size_t i = 0; i < r.ids.size(); ++i) EXPECT_EQ(r.ordinals[i], expected[r.ids[i]]) << "id " << r.ids[i];
  }

  // Pages in sheet order from the top down, each numbering no further than
  // it reads, against the statement of the page and the window query.
  void check_sheet_order_pages(const std::string& table) {
    // The ids of live rows in sheet order, the reference for every page below.
    std::vector<int64_t> in_order;
    {
      DbLock hold = db_->lock();
      sqlite3_stmt* st = nullptr;
      std::string q = "SELECT id FROM " + quote_ident(table) + " WHERE deleted_at IS NULL ORDER BY ordinal ASC, id ASC";
      ASSERT_EQ(sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr), SQLITE_OK);
      while (sqlite3_step(st) == SQLITE_ROW) in_order.push_back(sqlite3_column_int64(st, 0));
      sqlite3_finalize(st);
    }
    // from and to are clamped to the row count, so an offset past the end such as 400 expects an
    // empty page.
    for (uint64_t offset : {0, 3, 25, 90, 400}) {
      SelectArgs a;
      a.table = table;
      a.columns = {"col_1"};
      a.offset = offset;
      a.limit = 10;
      SheetSelectResult r;
      std::string err;
      ASSERT_TRUE(invoke_select(*db_, a, &r, &err)) << err;
      const size_t from = std::min<size_t>(offset, in_order.size()), to = std::min<size_t>(offset + 10, in_order.size());
      EXPECT_EQ(r.ids, std::vector<int64_t>(in_order.begin() + from, in_order.begin() + to)) << offset;
      // Positions run on from the offset: offset 25 expects 26..35.
      for (size_t i = 0; i < r.ordinals.size(); ++i) EXPECT_EQ(r.ordinals[i], static_cast<double>(from + i + 1));
    }
  }
};

TEST_F(PositionsTest, MatchTheWindowQueryAfterEdits) {
  make_sheet("T", 1);
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 40; ++i) {
      // o is 0..29; 0 gives a NULL ordinal, the rest give halves 0.5..14.5, so ordinals repeat
      // often.
      int o = static_cast<int>(rng() % 30);
      sql("INSERT INTO T (ordinal, col_1) VALUES (" + (o == 0 ? std::string("NULL") : std::to_string(o / 2.0)) +
          ", 'v" + std::to_string(rng() % 100) + "')");
    }
    // Each round soft-deletes ids congruent to the round mod 7 and hard-deletes ids congruent to
    // it mod 11, leaving gaps in the ids.
    sql("UPDATE T SET deleted_at = 5 WHERE id % 7 = " + std::to_string(round));
    sql("DELETE FROM T WHERE id % 11 = " + std::to_string(round));
    check_sheet_order_pages("T");
    check_against_position_query("T");
  }
}

TEST_F(PositionsTest, RepeatedIdsInATableMadeInTheConsole) {
  // Table C has no constraints, so id 1 appears twice, id 2 once deleted and once live, and one id
  // does not fit in 32 bits.
  sql("CREATE TABLE C (id, ordinal, deleted_at, col_1);"
      "INSERT INTO C VALUES (1, 3, NULL, 'a'), (1, 1, NULL, 'b'), (2, 2, 9, 'c'), (2, 0, NULL, 'd'),"
      "(9000000000, 5, NULL, 'e')");
  check_against_position_query("C");
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// The page answers the count and the rows of the plain page query ("deleted_at IS NULL")
// with the sort keys in its order, and exactly the rows, in order, of the
// "+deleted_at IS NULL" form whose index walk fixes the order of ties, also
// where a faster live-row test stands in for it.
class PageOrderTest : public EngineTest {
 protected:
  // Sheet T with indexes on three sort columns and 300 rows made to tie and hold NULLs in every
  // key.
  void SetUp() override {
    EngineTest::SetUp();
    make_sheet("T", 2);
    for (const char* c : {"col_1_real", "col_1_date", "col_2_real"}) {
      sql(std::string("CREATE INDEX \"index_T_") + c + "\" ON T(\"" + c + "\")");
    }
    // Ties and NULLs in every key: ordinals repeat, numbers and dates come
    // from a few values or are NULL, texts repeat.
    std::mt19937 rng(11);
    for (int i = 1; i <= 300; ++i) {
      int r = static_cast<int>(rng() % 5), d = static_cast<int>(rng() % 4);
      // Ordinal is i except that every 50th row takes i - 1 and ties the row before; the numbers
      // are NULL or 1..4, the dates NULL or whole days in seconds, col_2 always 'u' and col_2_real
      // i % 3.
      sql("INSERT INTO T (ordinal, col_1, col_1_real, col_1_date, col_2, col_2_real) VALUES (" +
          std::to_string(i % 50 == 0 ? i - 1 : i) + ", 't" + std::to_string(rng() % 7) + "', " +
          (r == 0 ? std::string("NULL") : std::to_string(r)) + ", " +
          (d == 0 ? std::string("NULL") : std::to_string(d * 86400)) + ", 'u', " + std::to_string(i % 3) + ")");
    }
    DbLock hold = db_->lock();
    // Records the expanded text of each statement run on this connection into statements_, so the
    // test can see which queries invoke_select issued.
    sqlite3_trace_v2(hold.db(), SQLITE_TRACE_STMT, &PageOrderTest::trace, &statements_);
  }

  static int trace(unsigned, void* ctx, void* stmt, void*) {
    // sqlite3_expanded_sql returns a new string or NULL; NULL is stored as "" and the string is
    // freed after copying.
    char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    static_cast<std::vector<std::string>*>(ctx)->push_back(text ? text : "");
    sqlite3_free(text);
    return 0;
  }

  std::vector<int64_t> ids_of(const std::string& q) {
    DbLock hold = db_->lock();
    std::vector<int64_t> ids;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
    while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return ids;
  }

  std::string key_of(const std::string& column, int64_t id) {
    // quote() renders the key as SQL text, so NULL, 1 and '1' stay distinct when compared.
    return scalar("SELECT quote(" + quote_ident(column) + ") FROM T WHERE id = " + std::to_string(id));
  }

  std::vector<std::string> statements_;
};

// 2 deletion states × 7 orders × 3 filter sets × 4 pages = 168 cases.
TEST_F(PageOrderTest, SameRowsAndOrderAsThePageQuery) {
  struct Order {
    std::string column, direction;
  };
  const Order orders[] = {{"", ""},          {"col_1_real", "asc"}, {"col_1_real", "desc"}, {"col_1_date", "desc"},
                          {"col_1", "asc"},  {"ordinal", "desc"},   {"col_2_real", "asc"}};
  const std::vector<Filter> filters[] = {{}, {{"col_1_real", ">", "1"}}, {{"col_1", "LIKE", "'%1%'"}}};
  const std::pair<uint64_t, uint64_t> pages[] = {{0, 0}, {0, 40}, {130, 40}, {280, 40}};
  const char* deletions[] = {"", "UPDATE T SET deleted_at = 9 WHERE id % 7 = 3"};
  bool used_no_test = false, used_deleted_ids = false, used_backwards = false, used_by_id = false,
       used_index_ids = false;
  for (const char* deletion : deletions) {
    if (*deletion) sql(deletion);
    for (const Order& o : orders) {
      for (const auto& f : filters) {
        for (auto [offset, limit] : pages) {
          SelectArgs a;
          a.table = "T";
          a.columns = {"col_1"};
          if (!o.column.empty()) a.order = {{o.column, o.direction}};
          a.filters = f;
          a.offset = offset;
          a.limit = limit;
          std::string where = " WHERE ";
          // Each filter ends with " AND ", so the live-row test written next completes the WHERE
          // clause.
          for (const Filter& c : f) where += quote_ident(c.column) + " " + c.op + " " + c.value + " AND ";
          std::string order = " ORDER BY " + (o.column.empty() ? "ordinal" : quote_ident(o.column) + " " + o.direction);
          // Limit 0 gives no LIMIT clause, the whole match.
          std::string page = limit ? " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset) : "";
          std::vector<int64_t> plain = ids_of("SELECT id FROM T" + where + "deleted_at IS NULL" + order + page);
          // The unary plus keeps SQLite from using an index for the live-row test, which gives the
          // reference order for ties.
          std::vector<int64_t> plus = ids_of("SELECT id FROM T" + where + "+deleted_at IS NULL" + order + page);
          // Cleared just before the call, so only invoke_select's statements are inspected.
          statements_.clear();
          SheetSelectResult r;
          std::string err;
          ASSERT_TRUE(invoke_select(*db_, a, &r, &err)) << err;
          std::string label = std::string(deletion) + " | " + o.column + " " + o.direction + " | " +
                              (f.empty() ? "" : f[0].value) + " | " + std::to_string(offset) + "," + std::to_string(limit);
          EXPECT_EQ(r.ids, plus) << label;
          EXPECT_EQ(std::to_string(r.total), scalar("SELECT COUNT(*) FROM T WHERE deleted_at IS NULL")) << label;
          EXPECT_EQ(std::to_string(r.matched), scalar("SELECT COUNT(*) FROM T" + where + "deleted_at IS NULL")) << label;
          // The plain query may order ties differently, so it is compared by row count and then by
          // sort key at each position.
          ASSERT_EQ(r.ids.size(), plain.size()) << label;
          std::string key = o.column.empty() ? "ordinal" : o.column;
          for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(key_of(key, r.ids[i]), key_of(key, plain[i])) << label;
          // With no limit the same set of rows must come back, whatever the order of ties.
          if (!limit) {
            std::vector<int64_t> x = r.ids, y = plain;
            std::sort(x.begin(), x.end());
            std::sort(y.begin(), y.end());
            EXPECT_EQ(x, y) << label;
          }
          for (const std::string& s : statements_) {
            // Each flag notes that a strategy appeared in some traced statement; e.g. offset 280
            // with limit 40 on 300 rows leaves 20, read as the first 20 from the end.
            used_index_ids |= s.rfind("SELECT id FROM", 0) == 0 && s.find(" LIMIT 40 OFFSET 130") != s.npos;
            // The remaining flags look only at statements that read rows, which start with "SELECT
            // id, ".
            if (s.rfind("SELECT id, ", 0) != 0) continue;
            used_deleted_ids |= s.find("id NOT IN (SELECT id FROM \"T\" WHERE deleted_at IS NOT NULL)") != s.npos;
            used_no_test |= s.find("deleted_at") == s.npos;
            used_backwards |= s.find(" LIMIT 20 OFFSET 0") != s.npos;
            used_by_id |= s.find(" WHERE id = ") != s.npos;
          }
        }
      }
    }
  }
  // Every flag must be set by at least one case, so each strategy is compared against the
  // reference queries.
  EXPECT_TRUE(used_no_test);
  EXPECT_TRUE(used_deleted_ids);
  EXPECT_TRUE(used_backwards);  // the last page of a sorted sheet, read from its end
  EXPECT_TRUE(used_by_id);      // a page in sheet order, read through the numbering
  EXPECT_TRUE(used_index_ids);  // a sorted page's ids by a walk of its index alone, then its rows by id
}

}  // namespace
}  // namespace quor
