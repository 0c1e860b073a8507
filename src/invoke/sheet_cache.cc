#include "sheet_cache.h"

#include <algorithm>
#include <memory>

#include "sheet_schema.h"
#include "sheet_table.h"
#include "sql.h"

namespace quor {

namespace {

// What is kept of one table; a count of -1 or no numbering is not known yet.
struct TableFacts {
  std::string table;
  int64_t live_count = -1;
  bool numbered = false;
  TablePositions positions;
  std::vector<std::pair<std::string, int64_t>> counts;  // a few recent filtered counts by statement
};

}  // namespace

struct PositionCache {
  ContentStamp stamp;
  std::vector<TableFacts> tables;  // a few recently used sheets
};

namespace {

constexpr size_t KEPT_TABLES = 4;
constexpr size_t KEPT_COUNTS = 4;
// The index scans mark ids in a table as wide as their range; for n ids a
// range of ID_RANGE_PER_ID * n + ID_RANGE_SLACK or more is too sparse for it.
constexpr uint64_t ID_RANGE_PER_ID = 4;
constexpr uint64_t ID_RANGE_SLACK = 1024;
// A page that needs no more than this many leading positions numbers only
// those, walking the ordinal index; past it the whole sheet is numbered.
constexpr int64_t PREFIX_POSITIONS_MAX = 200000;

bool content_stamp(sqlite3* db, ContentStamp* out, std::string* err) {
  out->total_changes = sqlite3_total_changes64(db);
  return query_int(db, "PRAGMA data_version", &out->data_version, err) &&
         query_int(db, "PRAGMA schema_version", &out->schema_version, err);
}

// The kept facts of table, emptied first when the contents changed since
// they were read. Null inside an open transaction, whose changes a ROLLBACK
// can undo without a trace in the stamp: nothing is kept there.
TableFacts* facts_for(DbLock& hold, const std::string& table, std::string* err, bool* failed) {
  *failed = false;
  if (!sqlite3_get_autocommit(hold.db())) return nullptr;
  ContentStamp stamp;
  if (!content_stamp(hold.db(), &stamp, err)) {
    *failed = true;
    return nullptr;
  }
  std::shared_ptr<PositionCache>& cache = hold.positions();
  if (!cache) cache = std::make_shared<PositionCache>();
  if (!(cache->stamp == stamp)) {
    cache->tables.clear();
    cache->stamp = stamp;
  }
  for (TableFacts& f : cache->tables) {
    if (f.table == table) return &f;
  }
  if (cache->tables.size() >= KEPT_TABLES) cache->tables.erase(cache->tables.begin());
  cache->tables.emplace_back();
  cache->tables.back().table = table;
  return &cache->tables.back();
}

// The position query: every live row numbered from 1 in (ordinal, id) order.
std::string position_query(const std::string& table) {
  return std::string("SELECT ") + ID_COLUMN + ", ROW_NUMBER() OVER (ORDER BY " + SHEET_ORDER + ") AS ordinal_id FROM " +
         quote_ident(table) + " WHERE " + LIVE_ROW_TEST;
}

// Reads the one integer column of every row of sql into *ids. False when the
// statement fails or a value is not an integer.
bool read_ids(sqlite3* db, const std::string& sql, std::vector<int64_t>* ids, std::string* err) {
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

// The live ids in sheet order from two index-only scans (the live ids, then
// every id in (ordinal, id) order), when ids are unique integers. False when
// they are not; the caller then reads the sheet order directly.
bool live_ids_by_index_scans(sqlite3* db, const std::string& table, std::vector<int64_t>* out) {
  std::string err;
  std::vector<int64_t> live, all;
  const std::string ids = std::string("SELECT ") + ID_COLUMN + " FROM " + quote_ident(table);
  if (!read_ids(db, ids + " WHERE " + LIVE_ROW_TEST, &live, &err) ||
      !read_ids(db, ids + " ORDER BY " + SHEET_ORDER, &all, &err)) {
    return false;
  }
  if (live.empty()) return true;
  auto [lo_it, hi_it] = std::minmax_element(all.begin(), all.end());
  int64_t lo = *lo_it, hi = *hi_it;
  if (static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) >=
      ID_RANGE_PER_ID * all.size() + ID_RANGE_SLACK) {
    return false;
  }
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

void index_runs_by_pos(TablePositions* p) {
  p->by_pos.resize(p->by_id.size());
  for (size_t i = 0; i < p->by_pos.size(); ++i) p->by_pos[i] = static_cast<uint32_t>(i);
  std::sort(p->by_pos.begin(), p->by_pos.end(),
            [p](uint32_t a, uint32_t b) { return p->by_id[a].first_pos < p->by_id[b].first_pos; });
}

// Cuts the ids in sheet order into runs; a map when two rows share an id.
void store_runs(const std::vector<int64_t>& ids_in_order, TablePositions* out) {
  *out = TablePositions();
  out->live = static_cast<int64_t>(ids_in_order.size());
  for (size_t i = 0; i < ids_in_order.size(); ++i) {
    const int64_t id = ids_in_order[i];
    if (!out->by_id.empty()) {
      TablePositions::Run& last = out->by_id.back();
      if (last.first_id + last.count == id) {
        ++last.count;
        continue;
      }
    }
    out->by_id.push_back({id, static_cast<int64_t>(i) + 1, 1});
  }
  std::sort(out->by_id.begin(), out->by_id.end(),
            [](const TablePositions::Run& a, const TablePositions::Run& b) { return a.first_id < b.first_id; });
  bool overlap = out->by_id.size() > UINT32_MAX;
  for (size_t i = 1; i < out->by_id.size() && !overlap; ++i) {
    const TablePositions::Run& a = out->by_id[i - 1];
    overlap = a.first_id + a.count > out->by_id[i].first_id;
  }
  if (overlap) {
    out->by_id.clear();
    out->repeated_ids = true;
    for (size_t i = 0; i < ids_in_order.size(); ++i) out->by_repeated_id[ids_in_order[i]] = static_cast<int64_t>(i) + 1;
    return;
  }
  index_runs_by_pos(out);
}

// Numbers the live rows as the position query does.
bool number_rows(sqlite3* db, const std::string& table, TablePositions* out, std::string* err) {
  std::vector<int64_t> ids;
  if (!live_ids_by_index_scans(db, table, &ids)) {
    ids.clear();
    std::string sql = std::string("SELECT ") + ID_COLUMN + " FROM " + quote_ident(table) + " WHERE " + LIVE_ROW_TEST +
                      " ORDER BY " + SHEET_ORDER;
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
  store_runs(ids, out);
  return true;
}

// Numbers the first n live rows, or all when there are fewer, where ids are
// the rowid: the ordinal index walked in (ordinal, id) order. False when the
// statement fails; the caller then numbers the whole sheet.
bool number_prefix(sqlite3* db, const std::string& table, int deleted, int64_t n, TablePositions* out) {
  std::vector<int64_t> ids;
  std::string err;
  std::string sql = std::string("SELECT ") + ID_COLUMN + " FROM " + quote_ident(table);
  if (deleted != 0) sql += std::string(" WHERE ") + LIVE_ROW_TEST_UNINDEXED;
  sql += std::string(" ORDER BY ") + SHEET_ORDER + " LIMIT " + std::to_string(n);
  if (!read_ids(db, sql, &ids, &err)) return false;
  store_runs(ids, out);
  if (out->repeated_ids) return false;
  out->complete = static_cast<int64_t>(ids.size()) < n;
  return true;
}

// The ordinal of the row with this id as a number; false when it is none.
bool ordinal_of(sqlite3* db, const std::string& table, int64_t id, double* out) {
  Stmt st;
  std::string err;
  if (!prepare_single(db,
                      std::string("SELECT ") + ORDINAL_COLUMN + " FROM " + quote_ident(table) + " WHERE " + ID_COLUMN +
                          " = " + std::to_string(id),
                      &st, &err) ||
      sqlite3_step(st.get()) != SQLITE_ROW) {
    return false;
  }
  const int type = sqlite3_column_type(st.get(), 0);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return false;
  *out = sqlite3_column_double(st.get(), 0);
  return true;
}

// Whether the ids first to last are rows of table, all live, and id is its
// AUTOINCREMENT rowid (so no older row has an id in that range).
bool appended_rows_are(sqlite3* db, const std::string& table, int64_t first, int64_t last) {
  if (!id_is_rowid(db, table)) return false;
  std::string err;
  const std::string sql = "SELECT COUNT(*) FROM " + quote_ident(table) + " WHERE " + ID_COLUMN + " BETWEEN " +
                          std::to_string(first) + " AND " + std::to_string(last) + " AND " + LIVE_ROW_TEST;
  int64_t live = 0;
  if (!query_int(db, sql, &live, &err)) return false;
  return live == last - first + 1;
}

}  // namespace

int64_t TablePositions::position_of(int64_t id) const {
  if (repeated_ids) {
    auto hit = by_repeated_id.find(id);
    return hit == by_repeated_id.end() ? 0 : hit->second;
  }
  auto it = std::upper_bound(by_id.begin(), by_id.end(), id, [](int64_t v, const Run& r) { return v < r.first_id; });
  if (it == by_id.begin()) return 0;
  --it;
  return id - it->first_id < it->count ? it->first_pos + (id - it->first_id) : 0;
}

int64_t TablePositions::id_at(int64_t pos) const {
  auto it = std::upper_bound(by_pos.begin(), by_pos.end(), pos,
                             [this](int64_t v, uint32_t r) { return v < by_id[r].first_pos; });
  const Run& r = by_id[*(it - 1)];
  return r.first_id + (pos - r.first_pos);
}

bool kept_live_count(DbLock& hold, const std::string& table, int deleted, int64_t* total, std::string* err) {
  bool failed = false;
  TableFacts* f = facts_for(hold, table, err, &failed);
  if (failed) return false;
  if (f && f->live_count >= 0) {
    *total = f->live_count;
    return true;
  }
  if (deleted == DELETED_NOT_READ) deleted = has_deleted_rows(hold.db(), table);
  if (!count_live_rows(hold.db(), table, deleted, total, err)) return false;
  if (f) f->live_count = *total;
  return true;
}

bool kept_count_of(DbLock& hold, const std::string& table, const std::string& sql, int64_t* out, std::string* err) {
  bool failed = false;
  TableFacts* f = facts_for(hold, table, err, &failed);
  if (failed) return false;
  if (f) {
    for (const auto& [query, count] : f->counts) {
      if (query == sql) {
        *out = count;
        return true;
      }
    }
  }
  if (!query_int(hold.db(), sql, out, err)) return false;
  if (f) {
    if (f->counts.size() >= KEPT_COUNTS) f->counts.erase(f->counts.begin());
    f->counts.emplace_back(sql, *out);
  }
  return true;
}

const TablePositions* kept_positions(DbLock& hold, const std::string& table, std::string* err, int64_t upto) {
  bool failed = false;
  TableFacts* f = facts_for(hold, table, err, &failed);
  if (failed) return nullptr;
  if (f && f->numbered && (f->positions.complete || f->positions.live >= upto)) return &f->positions;
  static thread_local TablePositions unkept;  // read inside an open transaction
  TablePositions* out = f ? &f->positions : &unkept;
  // A prefix grows by doubling, so paging down renumbers it a few times only.
  const int64_t before = f && f->numbered ? f->positions.live : 0;
  const int64_t prefix = std::max(upto, std::min(2 * before, PREFIX_POSITIONS_MAX));
  if (upto <= PREFIX_POSITIONS_MAX && id_is_rowid(hold.db(), table) &&
      number_prefix(hold.db(), table, has_deleted_rows(hold.db(), table), prefix, out)) {
    if (f) {
      f->numbered = true;
      if (out->complete) f->live_count = out->live;
    }
    return out;
  }
  if (!number_rows(hold.db(), table, out, err)) return nullptr;
  if (f) {
    f->numbered = true;
    f->live_count = out->live;
  }
  return out;
}

AppendMark mark_before_append(DbLock& hold) {
  AppendMark m;
  std::string err;
  const std::shared_ptr<PositionCache>& cache = hold.positions();
  if (!cache || !sqlite3_get_autocommit(hold.db()) || !content_stamp(hold.db(), &m.stamp, &err)) return m;
  m.valid = cache->stamp == m.stamp;
  return m;
}

void note_appended(DbLock& hold, const std::string& table, const AppendMark& mark, int64_t rows,
                   double first_ordinal) {
  sqlite3* db = hold.db();
  std::shared_ptr<PositionCache>& cache = hold.positions();
  ContentStamp now;
  std::string err;
  if (!mark.valid || rows <= 0 || !cache || !(cache->stamp == mark.stamp) || !sqlite3_get_autocommit(db) ||
      !content_stamp(db, &now, &err)) {
    return;
  }
  // Only this batch's rows changed: no trigger, no other connection.
  if (now.total_changes - mark.stamp.total_changes != rows || now.data_version != mark.stamp.data_version ||
      now.schema_version != mark.stamp.schema_version) {
    return;
  }
  const int64_t last = sqlite3_last_insert_rowid(db), first = last - rows + 1;
  TableFacts* f = nullptr;
  for (TableFacts& t : cache->tables) {
    if (t.table == table) f = &t;
  }
  if (f && !appended_rows_are(db, table, first, last)) {
    cache->tables.clear();
    return;
  }
  cache->stamp = now;
  if (!f) return;
  f->counts.clear();  // the new rows may pass the filters
  if (f->live_count >= 0) f->live_count += rows;
  if (!f->numbered) return;
  TablePositions& p = f->positions;
  double before = 0;
  if (p.repeated_ids) {
    f->numbered = false;
    p = TablePositions();
    return;
  }
  if (p.live > 0) {
    // The new rows follow every numbered row when none of those has a larger
    // ordinal; ties go to the larger id, which the new rows have.
    const int64_t last_id = p.id_at(p.live);
    if (!ordinal_of(db, table, last_id, &before) || !(before <= first_ordinal) || last_id >= first) {
      f->numbered = false;
      f->positions = TablePositions();
      return;
    }
  }
  if (!p.complete) return;  // the new rows come after the numbered ones
  TablePositions::Run* tail = p.by_id.empty() ? nullptr : &p.by_id.back();
  if (tail && tail->first_pos + tail->count == p.live + 1 && tail->first_id + tail->count == first) {
    tail->count += rows;
  } else {
    p.by_id.push_back({first, p.live + 1, rows});
    p.by_pos.push_back(static_cast<uint32_t>(p.by_id.size() - 1));
  }
  p.live += rows;
}

void keep_facts_of_empty_table(DbLock& hold, const std::string& table) {
  std::string err;
  bool failed = false;
  TableFacts* f = facts_for(hold, table, &err, &failed);
  if (!f || f->numbered) return;
  int64_t any = 1;
  if (!query_int(hold.db(), "SELECT EXISTS (SELECT 1 FROM " + quote_ident(table) + ")", &any, &err) || any) return;
  f->live_count = 0;
  f->counts.clear();
  f->positions = TablePositions();
  f->numbered = true;
}

void note_schema_change(DbLock& hold, const std::string& table, const AppendMark& mark) {
  std::shared_ptr<PositionCache>& cache = hold.positions();
  ContentStamp now;
  std::string err;
  if (!mark.valid || !cache || !(cache->stamp == mark.stamp) || !sqlite3_get_autocommit(hold.db()) ||
      !content_stamp(hold.db(), &now, &err) || now.data_version != mark.stamp.data_version) {
    return;
  }
  cache->stamp = now;
  for (TableFacts& t : cache->tables) {
    if (t.table == table) t.counts.clear();
  }
}

}  // namespace quor
