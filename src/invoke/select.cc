// invoke_select: one page of a sheet, with every row's position among the
// sheet's live rows in (ordinal, id) order.
//
// Positions are numbered over the whole sheet on every call by the position
// query; numbering a million rows costs far more than a page, so the numbering
// is kept per table and reused while the connection's contents are unchanged
// (same total change count, data version and schema version). The count of
// the rows that pass a page's filters is kept the same way.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "commands.h"
#include "sheet_table.h"
#include "sql.h"

namespace quor {

// The state of the connection's contents that a numbering was made from.
struct ContentStamp {
  int64_t total_changes = -1;
  int64_t data_version = -1;
  int64_t schema_version = -1;
  bool operator==(const ContentStamp&) const = default;
};

// Positions of one table's live rows, by id: dense when ids are compact.
struct TablePositions {
  std::string table;
  int64_t min_id = 0;
  std::vector<int64_t> dense;  // position, or 0 for none
  std::unordered_map<int64_t, int64_t> sparse;
};

// The number of rows a counting statement gave.
struct MatchedCount {
  std::string query;
  int64_t count = 0;
};

struct PositionCache {
  ContentStamp stamp;
  std::vector<TablePositions> tables;  // a few recently numbered sheets
  std::vector<MatchedCount> counts;    // a few recently counted filters
};

constexpr size_t POSITION_CACHE_TABLES = 4;
constexpr size_t MATCHED_CACHE_COUNTS = 4;

static bool pragma_int(sqlite3* db, const char* sql, int64_t* out, std::string* err) {
  Stmt st;
  if (!prepare_single(db, sql, &st, err)) return false;
  if (sqlite3_step(st.get()) != SQLITE_ROW) {
    *err = sqlite3_errmsg(db);
    return false;
  }
  *out = sqlite3_column_int64(st.get(), 0);
  return true;
}

static bool content_stamp(sqlite3* db, ContentStamp* out, std::string* err) {
  out->total_changes = sqlite3_total_changes64(db);
  return pragma_int(db, "PRAGMA data_version", &out->data_version, err) &&
         pragma_int(db, "PRAGMA schema_version", &out->schema_version, err);
}

// The position query: every live row numbered from 1 in (ordinal, id) order.
static std::string position_query(const std::string& table) {
  return "SELECT id, ROW_NUMBER() OVER (ORDER BY ordinal ASC, id ASC) AS ordinal_id FROM " + quote_ident(table) +
         " WHERE deleted_at IS NULL";
}

// Reads the one integer column of every row of sql into *ids. False when the
// statement fails or a value is not an integer.
static bool read_ids(sqlite3* db, const std::string& sql, std::vector<int64_t>* ids, std::string* err) {
  Stmt st;
  if (!prepare_single(db, sql, &st, err)) return false;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    if (sqlite3_column_type(st.get(), 0) != SQLITE_INTEGER) return false;
    ids->push_back(sqlite3_column_int64(st.get(), 0));
  }
  if (rc != SQLITE_DONE) {
    *err = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

static void store_positions(const std::vector<int64_t>& ids_in_order, TablePositions* out) {
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (int64_t id : ids_in_order) {
    lo = std::min(lo, id);
    hi = std::max(hi, id);
  }
  out->min_id = lo;
  bool compact = !ids_in_order.empty() &&
                 static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) < 4 * ids_in_order.size() + 1024;
  if (compact) out->dense.assign(static_cast<size_t>(hi - lo) + 1, 0);
  for (size_t i = 0; i < ids_in_order.size(); ++i) {
    int64_t pos = static_cast<int64_t>(i) + 1;
    if (compact) {
      out->dense[static_cast<size_t>(ids_in_order[i] - lo)] = pos;
    } else {
      out->sparse[ids_in_order[i]] = pos;
    }
  }
}

// The live ids in sheet order from two index-only scans (the live ids, then
// every id in (ordinal, id) order), when ids are unique integers. False when
// they are not; the caller then reads the sheet order directly.
static bool live_ids_by_index_scans(sqlite3* db, const std::string& table, std::vector<int64_t>* out) {
  std::string err;
  std::vector<int64_t> live, all;
  if (!read_ids(db, "SELECT id FROM " + quote_ident(table) + " WHERE deleted_at IS NULL", &live, &err) ||
      !read_ids(db, "SELECT id FROM " + quote_ident(table) + " ORDER BY ordinal ASC, id ASC", &all, &err)) {
    return false;
  }
  if (live.empty()) return true;
  auto [lo_it, hi_it] = std::minmax_element(all.begin(), all.end());
  int64_t lo = *lo_it, hi = *hi_it;
  if (static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) >= 4 * all.size() + 1024) return false;
  // 0: no row, 1: deleted row, 2: live row; a second row of one id ends the scan.
  std::vector<uint8_t> state(static_cast<size_t>(hi - lo) + 1, 0);
  for (int64_t id : all) {
    uint8_t& s = state[static_cast<size_t>(id - lo)];
    if (s) return false;
    s = 1;
  }
  for (int64_t id : live) {
    if (id < lo || id > hi) return false;
    state[static_cast<size_t>(id - lo)] = 2;
  }
  out->reserve(live.size());
  for (int64_t id : all) {
    if (state[static_cast<size_t>(id - lo)] == 2) out->push_back(id);
  }
  return out->size() == live.size();
}

// Numbers the live rows as the position query does.
static bool number_rows(sqlite3* db, const std::string& table, TablePositions* out, std::string* err) {
  std::vector<int64_t> ids;
  if (!live_ids_by_index_scans(db, table, &ids)) {
    ids.clear();
    std::string sql = "SELECT id FROM " + quote_ident(table) + " WHERE deleted_at IS NULL ORDER BY ordinal ASC, id ASC";
    Stmt st;
    if (!prepare_single(db, sql, &st, err)) {
      prepare_single(db, position_query(table), &st, err);  // report the failure in the position query's terms
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st.get(), 0));
    if (rc != SQLITE_DONE) {
      *err = sqlite3_errmsg(db);
      return false;
    }
  }
  out->table = table;
  store_positions(ids, out);
  return true;
}

// The connection's cache, emptied when its contents changed since it was filled.
static PositionCache* current_cache(DbLock& hold, std::string* err) {
  ContentStamp stamp;
  if (!content_stamp(hold.db(), &stamp, err)) return nullptr;
  std::shared_ptr<PositionCache>& cache = hold.positions();
  if (!cache) cache = std::make_shared<PositionCache>();
  if (!(cache->stamp == stamp)) {
    cache->tables.clear();
    cache->counts.clear();
    cache->stamp = stamp;
  }
  return cache.get();
}

static const TablePositions* positions_for(DbLock& hold, const std::string& table, std::string* err) {
  PositionCache* cache = current_cache(hold, err);
  if (!cache) return nullptr;
  for (size_t i = 0; i < cache->tables.size(); ++i) {
    if (cache->tables[i].table == table) return &cache->tables[i];
  }
  TablePositions fresh;
  if (!number_rows(hold.db(), table, &fresh, err)) return nullptr;
  if (cache->tables.size() >= POSITION_CACHE_TABLES) cache->tables.erase(cache->tables.begin());
  cache->tables.push_back(std::move(fresh));
  return &cache->tables.back();
}

static double position_of(const TablePositions& p, int64_t id) {
  if (!p.dense.empty()) {
    uint64_t slot = static_cast<uint64_t>(id) - static_cast<uint64_t>(p.min_id);
    return slot < p.dense.size() ? static_cast<double>(p.dense[slot]) : 0.0;
  }
  auto it = p.sparse.find(id);
  return it == p.sparse.end() ? 0.0 : static_cast<double>(it->second);
}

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
    case LiveTest::Plain: *sql += std::string(sep) + "deleted_at IS NULL"; break;
    case LiveTest::UnaryPlus: *sql += std::string(sep) + "+deleted_at IS NULL"; break;
    case LiveTest::None: break;
    case LiveTest::NotDeletedId:
      *sql += std::string(sep) + "id NOT IN (SELECT id FROM ";
      append_quoted_ident(sql, a.table);
      *sql += " WHERE deleted_at IS NOT NULL)";
      break;
  }
}

static std::string page_query(const SelectArgs& a, LiveTest live) {
  std::string sql = "SELECT id, ";  // with no columns this is not valid SQL, as intended
  for (size_t i = 0; i < a.columns.size(); ++i) {
    if (i) sql += ", ";
    append_quoted_ident(&sql, a.columns[i]);
  }
  append_from_where(&sql, a, live);
  if (a.order.empty()) {
    sql += " ORDER BY ordinal";
  } else {
    sql += " ORDER BY ";
    for (size_t i = 0; i < a.order.size(); ++i) {
      if (i) sql += ", ";
      append_quoted_ident(&sql, a.order[i].first);
      sql += " " + a.order[i].second;
    }
  }
  if (a.limit != 0) sql += " LIMIT " + std::to_string(a.limit) + " OFFSET " + std::to_string(a.offset);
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

// The live-row test that answers what the UnaryPlus statement `given` does,
// in its order, with the fewest table reads; UnaryPlus when no other is sure
// to. A faster statement is used only when SQLite walks the same way for it
// (same plan), so the rows come in the same order, ties included.
static LiveTest fastest_live_test(sqlite3* db, const SelectArgs& a, const std::string& given, int deleted) {
  if (deleted < 0) return LiveTest::UnaryPlus;
  LiveTest live = LiveTest::None;
  if (deleted) {
    // Only the rowid column may be AUTOINCREMENT.
    int autoinc = 0;
    if (sqlite3_table_column_metadata(db, nullptr, a.table.c_str(), "id", nullptr, nullptr, nullptr, nullptr,
                                      &autoinc) != SQLITE_OK ||
        !autoinc) {
      return LiveTest::UnaryPlus;
    }
    live = LiveTest::NotDeletedId;
  }
  std::vector<std::string> given_plan, plan;
  if (!query_plan(db, given, &given_plan) || !query_plan(db, page_query(a, live), &plan) || plan != given_plan) {
    return LiveTest::UnaryPlus;
  }
  return live;
}

// deleted: has_deleted_rows of the table, read in the same hold.
static bool read_page(sqlite3* db, const SelectArgs& a, int deleted, SheetSelectResult* out, std::string* err) {
  Stmt st;
  const std::string given = page_query(a, LiveTest::UnaryPlus);
  if (!prepare_single(db, given, &st, err)) {
    prepare_single(db, page_query(a, LiveTest::Plain), &st, err);  // the failure in the query's own terms
    return false;
  }
  if (!check_no_parameters(st.get(), err)) return false;
  LiveTest live = fastest_live_test(db, a, given, deleted);
  Stmt faster;
  std::string faster_err;
  if (live != LiveTest::UnaryPlus && prepare_single(db, page_query(a, live), &faster, &faster_err)) {
    st = std::move(faster);
  }
  std::vector<int> index(a.columns.size());
  for (size_t c = 0; c < a.columns.size(); ++c) index[c] = column_index(st.get(), a.columns[c]);
  out->width = a.columns.size();
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    int id_type = sqlite3_column_type(st.get(), 0);
    if (id_type != SQLITE_INTEGER) {
      *err = invalid_column_type_text(id_type, 0, "id");
      return false;
    }
    out->ids.push_back(sqlite3_column_int64(st.get(), 0));
    for (size_t c = 0; c < index.size(); ++c) {
      if (index[c] < 0) {
        *err = "Invalid column name: " + a.columns[c];
        return false;
      }
      std::string_view text;
      if (!column_text(st.get(), index[c], a.columns[c], &text, err)) return false;
      out->cells.emplace_back(text);
    }
  }
  if (rc != SQLITE_DONE) {
    *err = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

// The number of live rows that meet the filters: total when there are none;
// read off the page when its query ran to the last match; else counted, which
// reads the whole table (no filter column has an index), once for each state
// of the contents.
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
  PositionCache* cache = current_cache(hold, err);
  if (!cache) return false;
  std::string sql = "SELECT COUNT(*)";
  append_from_where(&sql, a, deleted == 0 ? LiveTest::None : LiveTest::UnaryPlus);
  for (const MatchedCount& c : cache->counts) {
    if (c.query == sql) {
      *out = c.count;
      return true;
    }
  }
  if (!read_count(hold.db(), sql, out, err)) return false;
  if (cache->counts.size() >= MATCHED_CACHE_COUNTS) cache->counts.erase(cache->counts.begin());
  cache->counts.push_back({sql, *out});
  return true;
}

bool invoke_select(DbManager& db, const SelectArgs& args, SheetSelectResult* out, std::string* err) {
  if (!check_select_args(args, err)) return false;
  *out = SheetSelectResult();
  DbLock hold = db.lock();
  const int deleted = has_deleted_rows(hold.db(), args.table);
  if (!count_live_rows(hold.db(), args.table, deleted, &out->total, err)) return false;
  if (!read_page(hold.db(), args, deleted, out, err)) return false;
  if (!count_matching_rows(hold, args, deleted, *out, &out->matched, err)) return false;
  const TablePositions* positions = positions_for(hold, args.table, err);
  if (!positions) return false;
  out->ordinals.reserve(out->ids.size());
  for (int64_t id : out->ids) out->ordinals.push_back(position_of(*positions, id));
  return true;
}

}  // namespace quor
