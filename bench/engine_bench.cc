// Page query, sheet information, JSON writing and the database mode switch on
// a sheet of 1,000,000 rows x 10 columns, each next to the bare SQLite work
// it wraps, timed in the same run.
//
//   build/bench/engine_bench [rows]
//
// Prints one line per case: the median over several runs of the command and
// of its baseline, and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commands.h"
#include "sheet_table.h"
#include "sql.h"

using namespace quor;

namespace {

constexpr int COLUMNS = 10;

double seconds_of(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

double median_of(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(seconds_of(f));
  return median(t);
}

// Runs command and baseline alternately, so that both see the same machine.
std::pair<double, double> paired_medians(int runs, const std::function<void()>& command,
                                         const std::function<void()>& baseline) {
  std::vector<double> c, b;
  for (int i = 0; i < runs; ++i) {
    c.push_back(seconds_of(command));
    b.push_back(seconds_of(baseline));
  }
  return {median(c), median(b)};
}

void must(bool ok, const std::string& err) {
  if (!ok) {
    fprintf(stderr, "engine_bench: %s\n", err.c_str());
    exit(1);
  }
}

// A sheet of the imported layout, with the import's shadow-column indexes.
void build_sheet(DbManager& db, const std::string& table, int rows) {
  std::string err;
  must(create_sheet_table(*db.share(), table, &err), err);
  DbLock hold = db.lock();
  std::string t = quote_ident(table);
  for (const char* kind : {"", "_real", "_date"}) {
    for (int n = 1; n <= COLUMNS; ++n) {
      std::string c = "col_" + std::to_string(n) + kind;
      // The empty kind gives the TEXT column, "_real" (second character 'r') gives REAL, and
      // "_date" gives INTEGER.
      const char* type = *kind == 0 ? "TEXT" : (kind[1] == 'r' ? "REAL" : "INTEGER");
      must(execute_single(hold.db(), "ALTER TABLE " + t + " ADD COLUMN \"" + c + "\" " + type, &err), err);
      // Only the "_real" and "_date" shadow columns get an index; the plain TEXT columns get none.
      if (*kind) {
        must(execute_single(hold.db(), "CREATE INDEX \"index_" + table + "_" + c + "\" ON " + t + "(\"" + c + "\")", &err),
             err);
      }
    }
  }
  std::string sql = "INSERT INTO " + t + " (ordinal";
  for (const char* kind : {"", "_real", "_date"}) {
    for (int n = 1; n <= COLUMNS; ++n) sql += ", col_" + std::to_string(n) + kind;
  }
  // After the resize below, only ") VALUES (?" is left, the ordinal's placeholder: 11 + 90 + 1
  // characters are appended here and 90 + 1 are cut.
  sql += ") VALUES (?" + std::string(3 * COLUMNS * 3, ' ') + ")";
  sql.resize(sql.size() - 3 * COLUMNS * 3 - 1);
  // With these 30 more the statement has 31 placeholders: the ordinal, then 10 text, 10 real and
  // 10 date columns, in the order the column list names them.
  for (int i = 0; i < 3 * COLUMNS; ++i) sql += ", ?";
  sql += ")";
  Stmt st;
  must(prepare_single(hold.db(), sql, &st, &err), err);
  // A fixed seed gives the same cells on every run, so timings from separate runs compare like for
  // like.
  std::mt19937_64 rng(42);
  // One transaction around all the inserts, so the rows are committed together at the end.
  execute_single(hold.db(), "BEGIN", &err);
  char buf[64];
  for (int r = 1; r <= rows; ++r) {
    // Parameter 1 is the ordinal, so row r sits at position r in sheet order.
    sqlite3_bind_double(st.get(), 1, r);
    for (int n = 0; n < COLUMNS; ++n) {
      uint64_t x = rng();
      int len;
      // Columns n = 0, 3, 6 and 9 (col_1, col_4, col_7, col_10) hold numbers, for example x %
      // 1000000 = 123456 gives the text "1234.56" and the real 1234.56. Every other column holds
      // text, and its real shadow is NULL.
      if (n % 3 == 0) {
        double v = static_cast<double>(x % 1000000) / 100.0;
        len = snprintf(buf, sizeof buf, "%.2f", v);
        sqlite3_bind_double(st.get(), 2 + COLUMNS + n, v);
      } else {
        len = snprintf(buf, sizeof buf, "text %llu 日本語", static_cast<unsigned long long>(x % 100000));
        sqlite3_bind_null(st.get(), 2 + COLUMNS + n);
      }
      // buf is rewritten for the next column, so SQLITE_TRANSIENT makes SQLite take its own copy
      // of the text. Text columns are parameters 2..11, reals 12..21 and dates 22..31.
      sqlite3_bind_text(st.get(), 2 + n, buf, len, SQLITE_TRANSIENT);
      sqlite3_bind_null(st.get(), 2 + 2 * COLUMNS + n);
    }
    sqlite3_step(st.get());
    // Reset lets the same prepared statement run again; all 31 parameters are bound afresh for the
    // next row.
    sqlite3_reset(st.get());
  }
  execute_single(hold.db(), "COMMIT", &err);
}

// The bare work invoke_select wraps: the count, the page query read as text,
// and with filters the count of the rows that pass them.
void bare_select(DbManager& db, const SelectArgs& a) {
  std::string err;
  // The lock is held for the count, the page and the filtered count alike, as one unit of work.
  DbLock hold = db.lock();
  int64_t total;
  must(count_live_rows(hold.db(), a.table, &total, &err), err);
  std::string sql = "SELECT id";
  for (const auto& c : a.columns) sql += ", " + quote_ident(c);
  sql += " FROM " + quote_ident(a.table) + " WHERE ";
  // Filter values are pasted in as SQL text, for example `"col_2" LIKE '%123%' AND `. The chain is
  // closed by the deleted_at test below.
  for (const auto& f : a.filters) sql += quote_ident(f.column) + " " + f.op + " " + f.value + " AND ";
  sql += "deleted_at IS NULL ORDER BY ";
  // Only the first order pair is used; with no order the page follows the ordinal.
  sql += a.order.empty() ? std::string("ordinal") : quote_ident(a.order[0].first) + " " + a.order[0].second;
  sql += " LIMIT " + std::to_string(a.limit) + " OFFSET " + std::to_string(a.offset);
  Stmt st;
  must(prepare_single(hold.db(), sql, &st, &err), err);
  std::vector<std::string> cells;
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    for (size_t c = 0; c < a.columns.size(); ++c) {
      // Result column 0 is id, so sheet column c is read at c + 1. Each cell is copied into a
      // string, as the command's answer would be.
      cells.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), static_cast<int>(c) + 1)));
    }
  }
  // The matched count is only needed when filters narrow the rows.
  if (a.filters.empty()) return;
  std::string count = "SELECT COUNT(*) FROM " + quote_ident(a.table) + " WHERE ";
  for (const auto& f : a.filters) count += quote_ident(f.column) + " " + f.op + " " + f.value + " AND ";
  int64_t matched;
  must(query_int(hold.db(), count + "deleted_at IS NULL", &matched, &err), err);
}

// Times are printed in ms. A ratio above 1 means the command is slower than its baseline: 12 ms
// against 10 ms prints 1.20x.
void report(const char* name, double command, double baseline) {
  printf("%-44s %10.2f ms %10.2f ms %7.2fx\n", name, command * 1e3, baseline * 1e3, command / baseline);
}

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? atoi(argv[1]) : 1000000;
  std::string err;
  auto db = DbManager::create(&err);
  must(db != nullptr, err);
  const std::string table = "Tbench001";
  // The build is timed once, outside every case.
  double build = seconds_of([&] { build_sheet(*db, table, rows); });
  printf("sheet of %d rows x %d columns built in %.1f s\n\n", rows, COLUMNS, build);
  printf("%-44s %13s %13s %8s\n", "case", "command", "baseline", "ratio");

  SelectArgs page;
  page.table = table;
  for (int n = 1; n <= COLUMNS; ++n) page.columns.push_back("col_" + std::to_string(n));
  page.limit = 1000;
  struct Case {
    const char* name;
    uint64_t offset;
    std::vector<std::pair<std::string, std::string>> order;
    std::vector<Filter> filters;
  } cases[] = {
      {"select 1000 rows, offset 0", 0, {}, {}},
      {"select 1000 rows, offset 900000", 900000, {}, {}},
      {"select sorted col_4_real desc, offset 0", 0, {{"col_4_real", "desc"}}, {}},
      {"select sorted col_4_real desc, offset 900000", 900000, {{"col_4_real", "desc"}}, {}},
      {"select LIKE filter, offset 0", 0, {}, {{"col_2", "LIKE", "'%123%'"}}},
      {"select LIKE filter, offset 2000", 2000, {}, {{"col_2", "LIKE", "'%123%'"}}},
  };
  for (const Case& c : cases) {
    SelectArgs a = page;
    // The offset is clamped so the page stays full. With 1,000,000 rows the limit is 999,000, so
    // 900000 is kept; with 5,000 rows 900000 becomes 4,000; with 1,000 rows or fewer it becomes 0.
    a.offset = std::min<uint64_t>(c.offset, rows > 1000 ? rows - 1000 : 0);
    a.order = c.order;
    a.filters = c.filters;
    SheetSelectResult r;
    // This warm-up call is not counted in either median.
    must(invoke_select(*db, a, &r, &err), err);  // numbers the sheet once
    auto [cmd, bare] = paired_medians(
        7, [&] { must(invoke_select(*db, a, &r, &err), err); }, [&] { bare_select(*db, a); });
    report(c.name, cmd, bare);
  }
  {
    // After a change the positions are numbered afresh on the next call.
    SheetSelectResult r;
    // Each timed run pays for the edit and the following select. The edit sets col_1 to its own
    // value on row id 1.
    double cold = median_of(3, [&] {
      std::string e;
      must(invoke_update(*db, table, {"UPDATE " + quote_ident(table) + " SET col_1 = col_1 WHERE id = 1"}, &e), e);
      must(invoke_select(*db, page, &r, &e), e);
    });
    // The baseline runs no edit, so the ratio shows the cost of the edit plus the renumbering.
    double bare = median_of(3, [&] { bare_select(*db, page); });
    report("select offset 0, first call after an edit", cold, bare);
  }
  {
    SheetInfoResult info;
    double cmd = median_of(5, [&] { must(invoke_info(*db, table, &info, &err), err); });
    double bare = median_of(5, [&] {
      DbLock hold = db->lock();
      int64_t total;
      must(count_live_rows(hold.db(), table, &total, &err), err);
      Stmt st;
      must(prepare_single(hold.db(), "PRAGMA table_info(" + quote_ident(table) + ")", &st, &err), err);
      // Stepping through every row of table_info reads all the column descriptions, as the info
      // command has to.
      while (sqlite3_step(st.get()) == SQLITE_ROW) {
      }
    });
    report("info", cmd, bare);
  }
  {
    SelectArgs a = page;
    // A page of 50,000 rows gives a JSON text large enough for a throughput figure.
    a.limit = 50000;
    SheetSelectResult r;
    // The page is fetched once, outside the timing; only the JSON writing is measured.
    must(invoke_select(*db, a, &r, &err), err);
    std::string json;
    double t = median_of(5, [&] {
      // Clearing the string means each run writes the whole text from empty, so json.size()
      // afterwards is one page's size.
      json.clear();
      write_json(&json, r);
    });
    printf("%-44s %10.2f ms %10.1f MB  %7.0f MB/s\n", "JSON of a 50,000-row page", t * 1e3, json.size() / 1e6,
           json.size() / 1e6 / t);
  }
  {
    auto dir = std::filesystem::temp_directory_path();
    std::string target = (dir / "quor-bench-file.db").string(), bare_target = (dir / "quor-bench-bare.db").string();
    // Files left over from an earlier run are removed first, so both copies write a new file.
    std::filesystem::remove(target);
    std::filesystem::remove(bare_target);
    std::vector<double> cmds, bares;
    for (int i = 0; i < 3; ++i) {
      bares.push_back(seconds_of([&] {
        DbLock hold = db->lock();
        sqlite3* f = nullptr;
        sqlite3_open(bare_target.c_str(), &f);
        sqlite3_backup* b = sqlite3_backup_init(f, "main", hold.db(), "main");
        // A step of -1 copies every page of the in-memory database in one call.
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(f);
      }));
      cmds.push_back(seconds_of([&] { must(invoke_to_file_base(*db, target, &err), err); }));
      // Going back to memory mode after each file copy is not timed; it gives every iteration the
      // same starting state.
      must(invoke_to_memory_base(*db, &err), err);
      std::filesystem::remove(target);
      std::filesystem::remove(bare_target);
    }
    double cmd = median(cmds), bare = median(bares);
    report("to_file_base of the whole database", cmd, bare);
  }
  return 0;
}
