// What the commands derive from a sheet table's rows and keep between calls:
// the number of live rows and their positions in sheet order. Both are kept
// per connection while its contents are unchanged (same total change count,
// data version and schema version, outside any open transaction), and the
// import carries them over its own batches instead of counting afresh.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "db_manager.h"

namespace quor {

// The live rows of a table numbered from 1 in (ordinal, id) order, as runs
// of consecutive ids at consecutive positions (one run for a fresh import).
struct TablePositions {
  struct Run {
    int64_t first_id;
    int64_t first_pos;
    int64_t count;
  };
  std::vector<Run> by_id;        // sorted by first_id
  std::vector<uint32_t> by_pos;  // indexes into by_id, by first_pos
  int64_t live = 0;
  // False when only the first `live` positions are numbered (a page near the
  // top needs no more): position_of then knows only their rows.
  bool complete = true;
  // Rows that share an id (a table made in the SQL console) are numbered in
  // a map instead, the last position of an id winning; id_at is then unusable.
  bool repeated_ids = false;
  std::unordered_map<int64_t, int64_t> by_repeated_id;

  // The position of the row with this id, 0 when it is not a live row.
  int64_t position_of(int64_t id) const;
  // The id at position pos (1 to live), unless repeated_ids.
  int64_t id_at(int64_t pos) const;
};

// The number of live rows of table, as SELECT COUNT(*) ... WHERE deleted_at
// IS NULL answers it. deleted: has_deleted_rows of the table in this hold, or
// DELETED_NOT_READ.
constexpr int DELETED_NOT_READ = -2;
bool kept_live_count(DbLock& hold, const std::string& table, int deleted, int64_t* total, std::string* err);

// The value of sql, a SELECT COUNT(*) over table alone (a page's filters),
// kept with the table's other facts.
bool kept_count_of(DbLock& hold, const std::string& table, const std::string& sql, int64_t* out, std::string* err);

// The numbering of table's live rows; valid until the hold ends. With
// `upto`, it may stop after that position (when there are more rows).
constexpr int64_t ALL_POSITIONS = INT64_MAX;
const TablePositions* kept_positions(DbLock& hold, const std::string& table, std::string* err,
                                     int64_t upto = ALL_POSITIONS);

// The state of the connection's contents that kept facts were read from.
struct ContentStamp {
  int64_t total_changes = -1;
  int64_t data_version = -1;
  int64_t schema_version = -1;
  bool operator==(const ContentStamp&) const = default;
};

// The state of the contents before an import batch, taken in the batch's hold.
struct AppendMark {
  bool valid = false;
  ContentStamp stamp;
};
AppendMark mark_before_append(DbLock& hold);
// After the batch's COMMIT: `rows` new rows were appended to table, the first
// with ordinal first_ordinal and each later one at an ordinal not below the
// one before. Carries the kept count and numbering of the table over when
// nothing else changed since the mark; else they are counted afresh later.
void note_appended(DbLock& hold, const std::string& table, const AppendMark& mark, int64_t rows,
                   double first_ordinal);

// Before an import's first batch: a table that has no row yet is kept as
// counted and numbered (no rows), so that its batches carry both over and
// the finished sheet's first count and page need no pass over its rows.
void keep_facts_of_empty_table(DbLock& hold, const std::string& table);

// After a statement of the import that changed only table's schema (an
// added column, an index), marked before it: the kept counts and numberings
// stay, but for table's filtered counts, whose statements may name the new
// column.
void note_schema_change(DbLock& hold, const std::string& table, const AppendMark& mark);

}  // namespace quor
