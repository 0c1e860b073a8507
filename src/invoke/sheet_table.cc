#include "sheet_table.h"

#include <mutex>
#include <random>

#include "sheet_schema.h"
#include "sql.h"

namespace quor {

std::string new_table_name() {
  static const char CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 rng(seed());
  std::uniform_int_distribution<int> pick(0, 61);
  std::string name = "T";
  for (int i = 0; i < TABLE_NAME_RANDOM_CHARS; ++i) name.push_back(CHARS[pick(rng)]);
  return name;
}

bool create_sheet_table(ConnectionLock& shared, const std::string& table, std::string* err) {
  const std::vector<std::string> statements = sheet_table_statements(table);
  DbLock hold(shared);
  if (hold.closing(err)) return false;
  if (!execute_batch(hold.db(), SHEET_PRAGMAS, err)) return false;
  for (const std::string& sql : statements) {
    if (!execute_single(hold.db(), sql, err)) return false;
  }
  return true;
}

bool id_is_rowid(sqlite3* db, const std::string& table) {
  // Only the rowid column may be AUTOINCREMENT.
  int autoinc = 0;
  return sqlite3_table_column_metadata(db, nullptr, table.c_str(), ID_COLUMN, nullptr, nullptr, nullptr, nullptr,
                                       &autoinc) == SQLITE_OK &&
         autoinc;
}

int has_deleted_rows(sqlite3* db, const std::string& table) {
  std::string sql = "SELECT EXISTS (SELECT 1 FROM " + quote_ident(table) + " WHERE " + DELETED_ROW_TEST + ")";
  std::string err;
  int64_t found = 0;
  if (!query_int(db, sql, &found, &err)) return -1;
  return found != 0;
}

// SELECT COUNT(*) of the live rows, read as a signed 64-bit integer. With no
// deleted row that is the count of all rows, which SQLite takes from the page
// headers of the smallest index without stepping through its entries.
bool count_live_rows(sqlite3* db, const std::string& table, int64_t* total, std::string* err) {
  return count_live_rows(db, table, has_deleted_rows(db, table), total, err);
}

bool count_live_rows(sqlite3* db, const std::string& table, int deleted, int64_t* total, std::string* err) {
  std::string unused;
  if (deleted == 0 && query_int(db, "SELECT COUNT(*) FROM " + quote_ident(table), total, &unused)) {
    return true;
  }
  return query_int(db, "SELECT COUNT(*) FROM " + quote_ident(table) + " WHERE " + LIVE_ROW_TEST + ";", total, err);
}

}  // namespace quor
