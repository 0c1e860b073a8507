// What an import leaves, against a reference import of the same lines whose
// shadow-column indexes are made as their columns are added: the same
// schema (table, columns, index names, their statements and their order),
// every row with the same values and types, and indexes that hold every row.
// Also pages sorted and filtered by number and date while a file imports,
// against SQLite's own statement at the same moment.
#include <algorithm>
#include <thread>

#include "csv_test_util.h"
#include "import_line.h"
#include "sheet_table.h"

namespace quor {
namespace {

class ImportLayoutTest : public CsvTest {
 protected:
  // Imports bytes line by line into a new table `name`, each added column's
  // index made at once, as when every index came with its column.
  void reference_import(const std::string& bytes, const std::string& name) {
    std::string err;
    ASSERT_TRUE(create_sheet_table(*db_->share(), name, &err)) << err;
    ImportState st;
    st.table_name = name;
    st.shared_db = db_->share();
    st.window = std::make_shared<RecordingWindow>();
    size_t from = 0;
    while (from < bytes.size()) {
      size_t lf = bytes.find('\n', from);
      const bool last = lf == std::string::npos;
      const std::string_view line(bytes.data() + from, (last ? bytes.size() : lf) - from);
      ASSERT_TRUE(import_line(&st, line, last ? "" : "\n", &err)) << err;
      ASSERT_TRUE(build_shadow_indexes(&st, &err)) << err;
      from = last ? bytes.size() : lf + 1;
    }
    DbLock hold(*st.shared_db);
    ASSERT_TRUE(flush_inserts(&st, hold, &err)) << err;
  }

  // The schema entries of table, in the order they were made, with its name
  // written as NAME.
  std::vector<std::string> schema_of(const std::string& table) {
    std::vector<std::string> out;
    DbLock hold = db_->lock();
    sqlite3_stmt* st = nullptr;
    const std::string q = "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || sql FROM sqlite_master WHERE "
                          "tbl_name = " + sql_text(table) + " ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string entry = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      for (size_t at = entry.find(table); at != std::string::npos; at = entry.find(table, at + 4)) {
        entry.replace(at, table.size(), "NAME");
      }
      out.push_back(entry);
    }
    sqlite3_finalize(st);
    return out;
  }

  // Every row, every column, as SQL literals (so types count), by id.
  std::vector<std::string> stored_rows(const std::string& table) {
    std::string what;
    for (const std::string& c : table_columns(table)) what += (what.empty() ? "quote(" : " || ',' || quote(") + quote_ident(c) + ")";
    std::vector<std::string> out;
    DbLock hold = db_->lock();
    sqlite3_stmt* st = nullptr;
    const std::string q = "SELECT " + what + " FROM " + quote_ident(table) + " ORDER BY id";
    EXPECT_EQ(sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
    while (st && sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  }

  void expect_layout_of_reference(const std::string& t, const std::string& bytes, const std::string& label) {
    SCOPED_TRACE(label);
    const std::string ref = "R" + t.substr(1);
    reference_import(bytes, ref);
    EXPECT_EQ(schema_of(t), schema_of(ref));
    EXPECT_EQ(stored_rows(t), stored_rows(ref));
    EXPECT_EQ(scalar("SELECT group_concat(integrity_check) FROM pragma_integrity_check"), "ok");
    call("invoke_remove", "{\"table\":\"" + ref + "\"}");
  }

  // Pages sorted by a number and a date and filtered by both, each against
  // the statement SQLite answers in the same state of the table: the keys in
  // the same order, the rows of a filter in sheet order, every position.
  // False when the table changed between the two (a batch came in).
  bool page_matches_sqlite(const std::string& t, const SelectArgs& a, SheetSelectResult* r) {
    std::string err;
    if (!invoke_select(*db_, a, r, &err)) {
      ADD_FAILURE() << err;
      return true;
    }
    DbLock hold = db_->lock();
    auto column = [&](const std::string& q) {
      std::vector<std::string> out;
      sqlite3_stmt* st = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
      while (st && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* v = sqlite3_column_text(st, 0);
        out.emplace_back(v ? reinterpret_cast<const char*>(v) : "<NULL>");
      }
      sqlite3_finalize(st);
      return out;
    };
    const std::string table = quote_ident(t);
    if (column("SELECT COUNT(*) FROM " + table + " WHERE deleted_at IS NULL")[0] != std::to_string(r->total)) return false;
    std::string where = " WHERE ";
    for (const Filter& f : a.filters) where += quote_ident(f.column) + " " + f.op + " " + f.value + " AND ";
    where += "deleted_at IS NULL";
    const std::string key = a.order.empty() ? "ordinal" : a.order[0].first;
    const std::string order = a.order.empty() ? " ORDER BY ordinal" : " ORDER BY " + quote_ident(key) + " " + a.order[0].second;
    const std::string page = " LIMIT " + std::to_string(a.limit) + " OFFSET " + std::to_string(a.offset);
    std::vector<std::string> got;
    for (int64_t id : r->ids) {
      got.push_back(column("SELECT quote(" + quote_ident(key) + ") FROM " + table + " WHERE id = " + std::to_string(id))[0]);
    }
    EXPECT_EQ(got, column("SELECT quote(" + quote_ident(key) + ") FROM " + table + where + order + page));
    for (size_t i = 0; i < std::min<size_t>(r->ids.size(), 3); ++i) {
      const std::string id = std::to_string(r->ids[i]);
      EXPECT_EQ(std::to_string(static_cast<int64_t>(r->ordinals[i])),
                column("SELECT COUNT(*) FROM " + table + " AS a, " + table + " AS b WHERE b.id = " + id +
                       " AND a.deleted_at IS NULL AND (a.ordinal < b.ordinal OR (a.ordinal = b.ordinal AND a.id <= b.id))")[0]);
    }
    return true;
  }
};

// Lines of every shape the file makers mix: a decimal, a date, a date and
// time, a text, with a line of more columns now and then.
std::string mixed_lines(int n, int widen_every) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    s += std::to_string((i * 7919) % 1000) + "." + std::to_string(i % 10) + ",2024-" + std::to_string(1 + i % 12) +
         "-" + std::to_string(1 + i % 28) + ",2001-02-03 0" + std::to_string(i % 10) + ":00:00,t" + std::to_string(i % 13);
    if (widen_every && i % widen_every == 0) s += ",extra " + std::to_string(i / widen_every) + "," + std::to_string(i);
    s += "\n";
  }
  return s;
}

TEST_F(ImportLayoutTest, SameLayoutAsIndexesMadeWithTheirColumns) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"widening lines", "a,b\n1,2,3\nx\n\"q\nr\",5,6,7,2024-01-05\n"},
      {"widening across batches", mixed_lines(3500, 1300)},
      {"all-text columns", "alpha,beta,gamma\n\"x,y\",z,\n,,\n"},
      {"numbers and dates", "12,-3.5,2024-01-05 12:00:00,007\n1e3,2024-1-5,x,-0\n"},
      {"many lines of numbers and dates", mixed_lines(2600, 0)},
      {"no lines", ""},
      {"one empty line", "\n\n"},
  };
  for (const Case& c : cases) {
    const std::string t = import_bytes(c.bytes, std::string(c.name) + ".csv");
    EXPECT_EQ(window_->events().back().name, "emit-open") << c.name;
    expect_layout_of_reference(t, c.bytes, c.name);
  }
}

TEST_F(ImportLayoutTest, PagesSortedAndFilteredWhileTheFileImports) {
  const std::string bytes = mixed_lines(60000, 25000);
  write_file(path("big.csv"), bytes);
  const std::string t = open_file(path("big.csv"));
  ASSERT_TRUE(window_->wait_for("emit-first"));
  struct View {
    const char* order_column;
    const char* direction;
    std::vector<Filter> filters;
  } views[] = {
      {"col_1_real", "asc", {}},
      {"col_2_date", "desc", {}},
      {"col_3_date", "asc", {{"col_1_real", ">", "500"}}},
      {"", "", {{"col_2_date", "<", "1709251200"}, {"col_4", "LIKE", "'%1%'"}}},
  };
  int compared = 0, rounds = 0;
  bool open = false;
  while (!open) {
    open = !window_->events().empty() && window_->events().back().name == "emit-open";
    for (const View& v : views) {
      SelectArgs a;
      a.table = t;
      a.columns = {"col_1", "col_2"};
      if (*v.order_column) a.order = {{v.order_column, v.direction}};
      a.filters = v.filters;
      a.limit = 30;
      a.offset = static_cast<uint64_t>(rounds * 997) % 20000;
      SheetSelectResult r;
      compared += page_matches_sqlite(t, a, &r);
    }
    ++rounds;
  }
  wait_workers();
  EXPECT_GT(compared, 4);
  expect_layout_of_reference(t, bytes, "imported while read");
}

TEST_F(ImportLayoutTest, ModeSwitchAndRemovalDuringTheImport) {
  const std::string bytes = mixed_lines(40000, 15000);
  write_file(path("big.csv"), bytes);
  std::string file;
  json_string(&file, path("work.db"));
  const std::string t = open_file(path("big.csv"));
  ASSERT_TRUE(window_->wait_for("emit-first"));
  ASSERT_TRUE(call("invoke_to_file_base", "{\"file\":" + file + "}").ok);
  wait_workers();
  EXPECT_EQ(event_names(), (std::vector<std::string>{"emit-first", "emit-open"}));
  expect_layout_of_reference(t, bytes, "switched to a file");

  // Removed while its rows are read, or once its indexes are being made:
  // nothing of it stays, and the other sheet keeps all of its own.
  for (bool at_indexes : {false, true}) {
    window_ = std::make_shared<RecordingWindow>();
    const std::string gone = open_file(path("big.csv"));
    ASSERT_TRUE(window_->wait_for("emit-first"));
    const std::string has_index = "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB 'index_" + gone + "_*'";
    while (at_indexes && scalar(has_index) == "0" && event_names().size() == 1) std::this_thread::yield();
    ASSERT_TRUE(call("invoke_remove", "{\"table\":\"" + gone + "\"}").ok);
    wait_workers();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = " + sql_text(gone)), "0") << at_indexes;
    const std::string last = window_->events().back().name;
    EXPECT_TRUE(last == "emit-error" || last == "emit-open") << last;
  }
  EXPECT_EQ(schema_of(t).size(), 1u + 3 + 2 * 6);
}

}  // namespace
}  // namespace quor
