// invoke_create_sheet and its worker: a sheet table with C column triples
// and R blank rows, inserted by one statement of literals; then "emit-open".
#include <new>

#include "commands.h"
#include "create_sheet.h"
#include "json_out.h"
#include "sheet_table.h"
#include "sql.h"
#include "worker.h"

namespace quor {

// SQLite's default limit on the length of a statement's text; a longer
// text would only be refused by the prepare.
constexpr uint64_t SQL_LENGTH_LIMIT = 1000000000;

static uint64_t decimal_digits(uint64_t v) {
  uint64_t d = 1;
  while (v >= 10) {
    v /= 10;
    ++d;
  }
  return d;
}

uint64_t blank_rows_statement_size(const std::string& table, uint32_t columns, uint32_t records) {
  // "INSERT INTO " t " (ordinal" {", \"col_" l "\""} ") VALUES " tuples
  uint64_t size = 12 + quote_ident(table).size() + 9 + 9;
  for (uint32_t l = 1; l <= columns; ++l) size += 8 + decimal_digits(l);
  if (records == 0) return size;
  // "(" i ".000000" {", ''"} ")", joined by ", "
  size += static_cast<uint64_t>(records) * (9 + 4ull * columns) + 2ull * (records - 1);
  for (uint64_t digits = 1, first = 1; first <= records; ++digits, first *= 10) {
    uint64_t last = first * 10 - 1 < records ? first * 10 - 1 : records;
    size += (last - first + 1) * digits;
  }
  return size;
}

std::string blank_rows_statement(const std::string& table, uint32_t columns, uint32_t records) {
  std::string sql = "INSERT INTO ";
  append_quoted_ident(&sql, table);
  sql += " (ordinal";
  for (uint32_t l = 1; l <= columns; ++l) {
    sql += ", \"col_";
    sql += std::to_string(l);
    sql += '"';
  }
  sql += ") VALUES ";
  std::string cells;
  for (uint32_t l = 0; l < columns; ++l) cells += ", ''";
  for (uint64_t i = 1; i <= records; ++i) {
    if (i > 1) sql += ", ";
    sql += '(';
    sql += std::to_string(i);
    sql += ".000000";
    sql += cells;
    sql += ')';
  }
  return sql;
}

bool create_sheet_worker(const WindowHandle& window, const std::string& table, std::shared_ptr<ConnectionLock> shared,
                         uint32_t columns, uint32_t records, std::string* err) {
  if (!create_sheet_table(*shared, table, err)) return false;
  const std::string t = quote_ident(table);
  for (uint32_t g = 1; g <= columns; ++g) {
    const std::string n = std::to_string(g);
    const std::string statements[] = {
        "ALTER TABLE " + t + " ADD COLUMN \"col_" + n + "\" TEXT;",
        "ALTER TABLE " + t + " ADD COLUMN \"col_" + n + "_real\" REAL;",
        "ALTER TABLE " + t + " ADD COLUMN \"col_" + n + "_date\" INTEGER;",
    };
    DbLock hold(*shared);
    for (const std::string& sql : statements) {
      if (!execute_single(hold.db(), sql, err)) return false;
    }
  }
  if (records > 0) {
    if (blank_rows_statement_size(table, columns, records) > SQL_LENGTH_LIMIT) {
      *err = "string or blob too big";
      return false;
    }
    std::string sql;
    try {
      sql = blank_rows_statement(table, columns, records);
    } catch (const std::bad_alloc&) {
      *err = "out of memory";
      return false;
    }
    DbLock hold(*shared);
    if (!execute_single(hold.db(), sql, err)) return false;
  }
  std::string payload;
  json_string(&payload, table);
  window->emit_event(EVENT_OPEN, std::move(payload));
  return true;
}

bool invoke_create_sheet(DbManager& db, const WindowHandle& window, uint32_t column, uint32_t record,
                         std::string* table, std::string* err) {
  *table = new_table_name();
  auto body = [window, name = *table, shared = db.share(), column, record]() mutable {
    std::string ignored;  // the page has no channel for a failed creation
    create_sheet_worker(window, name, std::move(shared), column, record, &ignored);
  };
  return start_worker(std::move(body), err);
}

}  // namespace quor
