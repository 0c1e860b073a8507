// invoke_select: one page of a sheet, with every row's position among the
// sheet's live rows in (ordinal, id) order. The count and the positions are
// those the position query gives, kept between calls (sheet_cache.h).
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "commands.h"
#include "sheet_cache.h"
#include "sheet_schema.h"
#include "sheet_table.h"
#include "sql.h"

namespace quor {

// A filter value must be one SQL literal: a single-quoted string with inner
// quotes doubled, a decimal number (sign, fraction and exponent optional),
// or NULL. Anything else could change what the page query does.
static bool is_sql_literal(std::string_view v) {
  if (v.size() == 4) {
    static const char NUL[] = "null";
    bool is_null = true;
    for (size_t i = 0; i < 4; ++i) is_null &= (v[i] | 0x20) == NUL[i];
    if (is_null) return true;
  }
  if (!v.empty() && v[0] == '\'') {
    size_t i = 1;
    while (i < v.size()) {
      if (v[i] == '\'') {
        if (i + 1 < v.size() && v[i + 1] == '\'') {
          i += 2;
          continue;
        }
        return i + 1 == v.size();
      }
      ++i;
    }
    return false;
  }
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    return i - start;
  };
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  size_t whole = digits(), frac = 0;
  if (i < v.size() && v[i] == '.') {
    ++i;
    frac = digits();
  }
  if (whole + frac == 0) return false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == v.size();
}

static bool check_select_args(const SelectArgs& a, std::string* err) {
  for (const Filter& f : a.filters) {
    if (f.op != "=" && f.op != "<>" && f.op != "LIKE" && f.op != ">" && f.op != "<") {
      *err = "invalid filter operator: " + f.op;
      return false;
    }
    if (!is_sql_literal(f.value)) {
      *err = "invalid filter value: " + f.value + " (expected an SQL string literal, a number or NULL)";
      return false;
    }
  }
  for (const auto& [column, direction] : a.order) {
    if (direction != "asc" && direction != "desc") {
      *err = "invalid sort direction: " + direction;
      return false;
    }
  }
  return true;
}

// How the page query tests that a row is live. Plain, "deleted_at IS NULL",
// lets SQLite sort every live row found by the deleted_at index; the others
// answer the same rows:
// - UnaryPlus, "+deleted_at IS NULL": SQLite walks the ordinal (or sort
//   column) index instead, but reads each skipped row of the table;
// - None, when the sheet has no deleted row: the test is true of every row;
// - NotDeletedId, "id NOT IN (the deleted rows' ids)", when id is the rowid
//   (unique and never NULL): the test reads only the walked index's rowid.
// The last two skip OFFSET rows inside the index alone.
enum class LiveTest { Plain, UnaryPlus, None, NotDeletedId };

// " FROM" the table and the WHERE clause: the filters in list order, then the live test.
static void append_from_where(std::string* sql, const SelectArgs& a, LiveTest live) {
  *sql += " FROM ";
  append_quoted_ident(sql, a.table);
  const char* sep = " WHERE ";
  for (const Filter& f : a.filters) {
    *sql += sep;
    append_quoted_ident(sql, f.column);
    *sql += " " + f.op + " " + f.value;
    sep = " AND ";
  }
  switch (live) {
    case LiveTest::Plain: *sql += std::string(sep) + LIVE_ROW_TEST; break;
    case LiveTest::UnaryPlus: *sql += std::string(sep) + LIVE_ROW_TEST_UNINDEXED; break;
    case LiveTest::None: break;
    case LiveTest::NotDeletedId:
      *sql += std::string(sep) + ID_COLUMN + " NOT IN (SELECT " + ID_COLUMN + " FROM ";
      append_quoted_ident(sql, a.table);
      *sql += std::string(" WHERE ") + DELETED_ROW_TEST + ")";
      break;
  }
}

// " ORDER BY" the sort (sheet order without one) and the page's LIMIT and OFFSET.
static void append_order_limit(std::string* sql, const SelectArgs& a) {
  if (a.order.empty()) {
    *sql += std::string(" ORDER BY ") + ORDINAL_COLUMN;
  } else {
    *sql += " ORDER BY ";
    for (size_t i = 0; i < a.order.size(); ++i) {
      if (i) *sql += ", ";
      append_quoted_ident(sql, a.order[i].first);
      *sql += " " + a.order[i].second;
    }
  }
  if (a.limit != 0) append_limit_offset(sql, a.limit, a.offset);
}

static std::string page_query(const SelectArgs& a, LiveTest live) {
  std::string sql = std::string("SELECT ") + ID_COLUMN + ", ";  // with no columns this is not valid SQL, as intended
  for (size_t i = 0; i < a.columns.size(); ++i) {
    if (i) sql += ", ";
    append_quoted_ident(&sql, a.columns[i]);
  }
  append_from_where(&sql, a, live);
  append_order_limit(&sql, a);
  return sql;
}

// The page query's ids alone.
static std::string page_ids_query(const SelectArgs& a, LiveTest live) {
  std::string sql = std::string("SELECT ") + ID_COLUMN;
  append_from_where(&sql, a, live);
  append_order_limit(&sql, a);
  return sql;
}

// The query plan of sql, one "depth detail" line a step, leaving out the
// steps of the list subquery of NotDeletedId. False when it cannot be read.
static bool query_plan(sqlite3* db, const std::string& sql, std::vector<std::string>* out) {
  Stmt st;
  std::string err;
  if (!prepare_single(db, "EXPLAIN QUERY PLAN " + sql, &st, &err)) return false;
  std::unordered_map<int, int> depth;  // by step id; -1 for the steps left out
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    int id = sqlite3_column_int(st.get(), 0), parent = sqlite3_column_int(st.get(), 1);
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 3));
    std::string_view detail = text ? text : "";
    auto p = depth.find(parent);
    int d = p == depth.end() ? 0 : p->second;
    if (d < 0 || detail.starts_with("LIST SUBQUERY")) {
      depth[id] = -1;
      continue;
    }
    depth[id] = d + 1;
    out->push_back(std::to_string(d) + " " + std::string(detail));
  }
  return rc == SQLITE_DONE;
}

// The plan of one statement, read the first time it is asked for: the page
// call's several paths ask for the same plans.
struct LazyPlan {
  explicit LazyPlan(const std::string& statement) : sql(statement) {}
  const std::string& sql;
  bool read = false, ok = false;
  std::vector<std::string> steps;
};

// Its steps; null when they cannot be read.
static const std::vector<std::string>* plan_steps(sqlite3* db, LazyPlan* p) {
  if (!p->read) {
    p->read = true;
    p->ok = query_plan(db, p->sql, &p->steps);
  }
  return p->ok ? &p->steps : nullptr;
}

// The live-row test that answers what the UnaryPlus statement `given` does,
// in its order, with the fewest table reads; UnaryPlus when no other is sure
// to. A faster statement is used only when SQLite walks the same way for it
// (same plan), so the rows come in the same order, ties included.
static LiveTest fastest_live_test(sqlite3* db, const SelectArgs& a, LazyPlan* given, int deleted) {
  if (deleted < 0) return LiveTest::UnaryPlus;
  LiveTest live = LiveTest::None;
  if (deleted) {
    if (!id_is_rowid(db, a.table)) return LiveTest::UnaryPlus;
    live = LiveTest::NotDeletedId;
  }
  const std::vector<std::string>* given_plan = plan_steps(db, given);
  std::vector<std::string> plan;
  if (!given_plan || !query_plan(db, page_query(a, live), &plan) || plan != *given_plan) {
    return LiveTest::UnaryPlus;
  }
  return live;
}

// The row just stepped in st: its id, and the requested columns as text.
static bool append_row(sqlite3_stmt* st, const SelectArgs& a, const std::vector<int>& index, SheetSelectResult* out,
                       std::string* err) {
  int id_type = sqlite3_column_type(st, 0);
  if (id_type != SQLITE_INTEGER) {
    *err = invalid_column_type_text(id_type, 0, ID_COLUMN);
    return false;
  }
  out->ids.push_back(sqlite3_column_int64(st, 0));
  for (size_t c = 0; c < index.size(); ++c) {
    if (index[c] < 0) {
      *err = "Invalid column name: " + a.columns[c];
      return false;
    }
    std::string_view text;
    if (!column_text(st, index[c], a.columns[c], &text, err)) return false;
    out->cells.emplace_back(text);
  }
  return true;
}

static std::vector<int> column_indexes(sqlite3_stmt* st, const SelectArgs& a) {
  std::vector<int> index(a.columns.size());
  for (size_t c = 0; c < a.columns.size(); ++c) index[c] = column_index(st, a.columns[c]);
  return index;
}

// Every row of st, stepped to its end, appended to out.
static bool append_rows(sqlite3_stmt* st, const SelectArgs& a, SheetSelectResult* out, std::string* err) {
  const std::vector<int> index = column_indexes(st, a);
  out->width = a.columns.size();
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (!append_row(st, a, index, out, err)) return false;
  }
  if (rc != SQLITE_DONE) {
    *err = sqlite3_errmsg(sqlite3_db_handle(st));
    return false;
  }
  return true;
}

// Whether SQLite answers p's statement by walking one index over the whole
// table, with no sorting of its own; its name in *index.
static bool walks_one_index(sqlite3* db, const std::string& table, LazyPlan* p, std::string* index) {
  const std::vector<std::string>* plan = plan_steps(db, p);
  const std::string scan = "0 SCAN " + table + " USING INDEX ";
  if (!plan || plan->size() != 1 || !(*plan)[0].starts_with(scan)) return false;
  *index = (*plan)[0].substr(scan.size());
  return true;
}

// Whether SQLite answers `given` by walking an ascending index of ordinal
// alone over the whole table: its rows then come in (ordinal, id) order, the
// order of the numbering.
static bool walks_ordinal_index(sqlite3* db, const std::string& table, LazyPlan* given) {
  std::string index;
  if (!walks_one_index(db, table, given, &index)) return false;
  Stmt st;
  std::string err;
  if (!prepare_single(db, "SELECT name, desc, coll, key FROM pragma_index_xinfo(?)", &st, &err)) return false;
  sqlite3_bind_text(st.get(), 1, index.data(), static_cast<int>(index.size()), SQLITE_TRANSIENT);
  int keys = 0;
  bool plain = true;
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    if (sqlite3_column_int(st.get(), 3) == 0) continue;
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const char* coll = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2));
    ++keys;
    plain = plain && name && std::string_view(name) == ORDINAL_COLUMN && sqlite3_column_int(st.get(), 1) == 0 && coll &&
            std::string_view(coll) == "BINARY";
  }
  Stmt partial;
  if (!prepare_single(db, "SELECT partial FROM pragma_index_list(?) WHERE name = ?", &partial, &err)) return false;
  sqlite3_bind_text(partial.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(partial.get(), 2, index.data(), static_cast<int>(index.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(partial.get()) != SQLITE_ROW || sqlite3_column_int(partial.get(), 0) != 0) return false;
  return keys == 1 && plain;
}

// Reads the page's columns of one row at a time, by id.
struct RowsById {
  Stmt st;
  std::vector<int> index;
};

static bool prepare_rows_by_id(sqlite3* db, const SelectArgs& a, RowsById* r) {
  std::string sql = std::string("SELECT ") + ID_COLUMN;
  for (const std::string& c : a.columns) {
    sql += ", ";
    append_quoted_ident(&sql, c);
  }
  sql += " FROM ";
  append_quoted_ident(&sql, a.table);
  sql += std::string(" WHERE ") + ID_COLUMN + " = ?";
  std::string unused;
  if (!prepare_single(db, sql, &r->st, &unused)) return false;
  r->index = column_indexes(r->st.get(), a);
  return true;
}

// The row of id appended to out; SQLITE_ROW when it was, SQLITE_DONE when
// there is none, else the failure, told in *err.
static int append_row_by_id(RowsById& r, const SelectArgs& a, int64_t id, SheetSelectResult* out, std::string* err) {
  sqlite3_bind_int64(r.st.get(), 1, id);
  int rc = sqlite3_step(r.st.get());
  if (rc == SQLITE_ROW) {
    if (!append_row(r.st.get(), a, r.index, out, err)) rc = SQLITE_ERROR;
  } else if (rc != SQLITE_DONE) {
    *err = sqlite3_errmsg(sqlite3_db_handle(r.st.get()));
  }
  sqlite3_reset(r.st.get());
  return rc;
}

// A page in sheet order without filters, as the rows at positions offset + 1
// on of the numbering, each read by its id, rather than by stepping past
// offset index entries. False (and nothing read) when that would not give
// the page query's rows: ids that are not the rowid, or another plan.
static bool read_page_by_positions(sqlite3* db, const SelectArgs& a, LazyPlan* given, const TablePositions& p,
                                   SheetSelectResult* out, std::string* err, bool* done) {
  *done = false;
  if (!a.filters.empty() || !a.order.empty() || a.limit == 0 || p.repeated_ids) return true;
  RowsById rows;
  if (!id_is_rowid(db, a.table) || !walks_ordinal_index(db, a.table, given) || !prepare_rows_by_id(db, a, &rows)) {
    return true;
  }
  *done = true;
  out->width = a.columns.size();
  const uint64_t live = static_cast<uint64_t>(p.live);
  if (a.offset >= live) return true;  // past the last row: none, and offset + 1 could wrap
  const uint64_t end = a.offset + std::min(a.limit, live - a.offset);
  for (uint64_t pos = a.offset + 1; pos <= end; ++pos) {
    int rc = append_row_by_id(rows, a, p.id_at(static_cast<int64_t>(pos)), out, err);
    if (rc != SQLITE_ROW) {
      if (rc == SQLITE_DONE) *err = "a numbered row is missing";
      return false;
    }
  }
  return true;
}

// A page past its first row whose statement walks one index, where the same
// walk for the ids alone needs that index only: the ids first (SQLite then
// steps past offset entries without reading the table), then each row by its
// id. The same walk gives the same rows in the same order, ties included.
// *done is false when this does not apply or a row fails (the statement
// itself then gives the exact failure). page_plan: that of page_query(a, live).
static void read_page_by_index_ids(sqlite3* db, const SelectArgs& a, LiveTest live, LazyPlan* page_plan,
                                   SheetSelectResult* out, bool* done) {
  *done = false;
  std::string index;
  std::vector<std::string> plan;
  RowsById rows;
  Stmt ids;
  std::string err;
  if (a.limit == 0 || a.offset == 0 || !id_is_rowid(db, a.table) || !walks_one_index(db, a.table, page_plan, &index)) {
    return;
  }
  const std::string ids_sql = page_ids_query(a, live);
  if (!query_plan(db, ids_sql, &plan) ||
      plan != std::vector<std::string>{"0 SCAN " + a.table + " USING COVERING INDEX " + index} ||
      !prepare_single(db, ids_sql, &ids, &err) || !prepare_rows_by_id(db, a, &rows)) {
    return;
  }
  SheetSelectResult page;
  page.width = a.columns.size();
  int rc;
  while ((rc = sqlite3_step(ids.get())) == SQLITE_ROW) {
    if (sqlite3_column_type(ids.get(), 0) != SQLITE_INTEGER) return;
    if (append_row_by_id(rows, a, sqlite3_column_int64(ids.get(), 0), &page, &err) != SQLITE_ROW) return;
  }
  if (rc != SQLITE_DONE) return;
  out->width = page.width;
  out->ids = std::move(page.ids);
  out->cells = std::move(page.cells);
  *done = true;
}

// A sorted page past the middle of an unfiltered sheet of `matching` rows,
// read from the other end: the same rows in the reverse order of the index
// walk, so that SQLite steps past fewer entries. Only where both statements
// walk the same index with no sort of their own, whose reverse walk is the
// exact mirror of its forward walk, ties included. *done is false when this
// does not apply or a row fails (the forward statement then gives the exact
// failure). forward: the plan of page_query(a, live).
static void read_page_backwards(sqlite3* db, const SelectArgs& a, LiveTest live, LazyPlan* forward, int64_t matching,
                                SheetSelectResult* out, bool* done) {
  *done = false;
  const uint64_t m = static_cast<uint64_t>(matching);
  if (!a.filters.empty() || a.order.size() != 1 || a.limit == 0 || matching < 0 || a.offset >= m ||
      a.offset <= (m - std::min(a.limit, m)) / 2) {
    return;
  }
  const uint64_t end = a.offset + std::min(a.limit, m - a.offset);
  SelectArgs back = a;
  back.order[0].second = a.order[0].second == "asc" ? "desc" : "asc";
  back.offset = m - end;
  back.limit = end - a.offset;
  const std::string back_sql = page_query(back, live);
  LazyPlan back_plan{back_sql};
  std::string forward_index, back_index, err;
  if (!walks_one_index(db, a.table, forward, &forward_index) ||
      !walks_one_index(db, a.table, &back_plan, &back_index) || forward_index != back_index) {
    return;
  }
  SheetSelectResult rows;
  bool by_ids = false;
  read_page_by_index_ids(db, back, live, &back_plan, &rows, &by_ids);
  if (!by_ids) {
    // The backward statement itself, prepared only when the ids did not do.
    Stmt st;
    if (!prepare_single(db, back_sql, &st, &err) || !append_rows(st.get(), a, &rows, &err)) return;
  }
  const size_t n = rows.ids.size(), w = rows.width;
  out->width = w;
  for (size_t r = n; r-- > 0;) {
    out->ids.push_back(rows.ids[r]);
    for (size_t c = 0; c < w; ++c) out->cells.push_back(std::move(rows.cells[r * w + c]));
  }
  *done = true;
}

// deleted: has_deleted_rows of the table, read in the same hold. positions:
// the table's numbering when it could be read, else null.
static bool read_page(sqlite3* db, const SelectArgs& a, int deleted, const TablePositions* positions,
                      int64_t total, SheetSelectResult* out, std::string* err) {
  Stmt st;
  const std::string given = page_query(a, LiveTest::UnaryPlus);
  LazyPlan given_plan{given};
  if (!prepare_single(db, given, &st, err)) {
    prepare_single(db, page_query(a, LiveTest::Plain), &st, err);  // the failure in the query's own terms
    return false;
  }
  if (!check_no_parameters(st.get(), err)) return false;
  bool done = false;
  if (positions) {
    if (!read_page_by_positions(db, a, &given_plan, *positions, out, err, &done)) return false;
    if (done) return true;
  }
  LiveTest live = fastest_live_test(db, a, &given_plan, deleted);
  Stmt faster;
  std::string faster_err;
  if (live != LiveTest::UnaryPlus && prepare_single(db, page_query(a, live), &faster, &faster_err)) {
    st = std::move(faster);
  } else {
    live = LiveTest::UnaryPlus;
  }
  // The plan of page_query(a, live) is given's: fastest_live_test chose
  // another test only where the two plans are the same.
  read_page_backwards(db, a, live, &given_plan, total, out, &done);
  if (done) return true;
  read_page_by_index_ids(db, a, live, &given_plan, out, &done);
  if (done) return true;
  return append_rows(st.get(), a, out, err);
}

// The number of live rows that meet the filters: total when there are none;
// read off the page when its query ran to the last match; else counted, which
// reads the whole table (no filter column has an index), and kept.
static bool count_matching_rows(DbLock& hold, const SelectArgs& a, int deleted, const SheetSelectResult& page,
                                int64_t* out, std::string* err) {
  const uint64_t rows = page.ids.size();
  if (a.filters.empty()) {
    *out = page.total;
    return true;
  }
  if (a.limit == 0 || (rows < a.limit && (rows > 0 || a.offset == 0))) {
    *out = static_cast<int64_t>((a.limit == 0 ? 0 : a.offset) + rows);
    return true;
  }
  std::string sql = "SELECT COUNT(*)";
  append_from_where(&sql, a, deleted == 0 ? LiveTest::None : LiveTest::UnaryPlus);
  return kept_count_of(hold, a.table, sql, out, err);
}

bool invoke_select(DbManager& db, const SelectArgs& args, SheetSelectResult* out, std::string* err) {
  if (!check_select_args(args, err)) return false;
  *out = SheetSelectResult();
  DbLock hold = db.lock();
  const int deleted = has_deleted_rows(hold.db(), args.table);
  if (!kept_live_count(hold, args.table, deleted, &out->total, err)) return false;
  // A page in sheet order reads its rows through the numbering; a failure
  // to number is then answered after the page query's own failures.
  std::string numbering_err;
  const bool sheet_order = args.filters.empty() && args.order.empty() && args.limit != 0;
  // The page numbers its rows only as far as its last position.
  const uint64_t all = static_cast<uint64_t>(ALL_POSITIONS);
  const int64_t upto = args.limit >= all || args.offset >= all - args.limit
                           ? ALL_POSITIONS
                           : static_cast<int64_t>(args.offset + args.limit);
  const TablePositions* positions = sheet_order ? kept_positions(hold, args.table, &numbering_err, upto) : nullptr;
  if (!read_page(hold.db(), args, deleted, positions, out->total, out, err)) return false;
  if (!count_matching_rows(hold, args, deleted, *out, &out->matched, err)) return false;
  if (!positions) positions = kept_positions(hold, args.table, err);
  if (!positions) return false;
  out->ordinals.reserve(out->ids.size());
  for (int64_t id : out->ids) out->ordinals.push_back(static_cast<double>(positions->position_of(id)));
  return true;
}

}  // namespace quor
