// Sheet tables: the name generator and the batch that creates a table.
#pragma once

#include <string>

#include "db_manager.h"

namespace quor {

constexpr int TABLE_NAME_RANDOM_CHARS = 8;

// "T" and TABLE_NAME_RANDOM_CHARS letters or digits drawn uniformly by a
// generator seeded from the operating system. Not checked against the tables.
std::string new_table_name();

// Under one hold of connection_lock: SHEET_PRAGMAS, then the statements of
// sheet_table_statements (the fixed columns and their three indexes). Stops
// at the first failure.
bool create_sheet_table(ConnectionLock& shared, const std::string& table, std::string* err);

// 1 when a row of the table has a deleted_at value, 0 when none has, -1 when
// that cannot be read (no such table or column).
int has_deleted_rows(sqlite3* db, const std::string& table);

// Whether the table's id column is its AUTOINCREMENT rowid: ids then name
// rows uniquely and a later row never has a smaller one.
bool id_is_rowid(sqlite3* db, const std::string& table);

// SELECT COUNT(*) of the table's live rows, read as a signed 64-bit integer.
bool count_live_rows(sqlite3* db, const std::string& table, int64_t* total, std::string* err);
// The same, given has_deleted_rows of the table (read in the same hold).
bool count_live_rows(sqlite3* db, const std::string& table, int deleted, int64_t* total, std::string* err);

}  // namespace quor
