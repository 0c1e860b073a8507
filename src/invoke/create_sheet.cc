// invoke_create_sheet and its worker: a sheet table with C column triples
// and R blank rows, inserted in batches that each hold the lock briefly;
// then "emit-open", or "emit-error" on a failure. More columns than a sheet
// table holds are refused before anything is made.
#include <algorithm>
#include <thread>

#include "commands.h"
#include "create_sheet.h"
#include "json_out.h"
#include "sheet_schema.h"
#include "sheet_table.h"
#include "sql.h"
#include "worker_texts.h"

namespace quor {

std::string blank_rows_statement(const std::string& table, uint32_t columns) {
  std::string sql = "WITH RECURSIVE n(i) AS (SELECT ?1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) INSERT INTO ";
  append_quoted_ident(&sql, table);
  sql += " (";
  sql += ORDINAL_COLUMN;
  for (uint32_t l = 1; l <= columns; ++l) {
    sql += ", ";
    append_quoted_ident(&sql, data_column_name(l, ColumnKind::Text));
  }
  sql += ") SELECT i";
  for (uint32_t l = 0; l < columns; ++l) sql += ", ''";
  sql += " FROM n";
  return sql;
}

uint32_t blank_rows_per_batch(uint32_t columns) {
  return static_cast<uint32_t>(std::max<uint64_t>(1, CREATE_BATCH_CELLS / (columns + 1ull)));
}

// Rows first to last (1-based), in one statement under one hold.
static bool insert_blank_rows(ConnectionLock& shared, const std::string& sql, uint64_t first, uint64_t last,
                              std::string* err) {
  DbLock hold(shared);
  if (hold.closing(err)) return false;
  Stmt st;
  if (!prepare_single(hold.db(), sql, &st, err)) return false;
  if (sqlite3_bind_int64(st.get(), 1, static_cast<int64_t>(first)) != SQLITE_OK ||
      sqlite3_bind_int64(st.get(), 2, static_cast<int64_t>(last)) != SQLITE_OK ||
      sqlite3_step(st.get()) != SQLITE_DONE) {
    *err = sqlite3_errmsg(hold.db());
    return false;
  }
  return true;
}

static bool make_sheet(const WindowHandle& window, const std::string& table, std::shared_ptr<ConnectionLock> shared,
                       uint32_t columns, uint32_t records, std::string* err) {
  if (columns > MAX_SHEET_COLUMNS) {
    *err = too_many_columns_text(columns);
    return false;
  }
  if (!create_sheet_table(*shared, table, err)) return false;
  // The three columns of each N together, without indexes on the shadow
  // columns (those are the import's).
  for (uint32_t g = 1; g <= columns; ++g) {
    DbLock hold(*shared);
    if (hold.closing(err)) return false;
    for (ColumnKind kind : COLUMN_KINDS) {
      if (!execute_single(hold.db(), add_column_statement(table, g, kind), err)) return false;
    }
  }
  const std::string sql = blank_rows_statement(table, columns);
  const uint64_t per_batch = blank_rows_per_batch(columns);
  for (uint64_t first = 1; first <= records; first += per_batch) {
    const uint64_t last = std::min<uint64_t>(records, first + per_batch - 1);
    if (!insert_blank_rows(*shared, sql, first, last, err)) return false;
    // A command waiting for the lock gets it before the next batch.
    if (last < records) std::this_thread::sleep_for(CREATE_BATCH_PAUSE);
  }
  std::string payload;
  json_string(&payload, table);
  window->emit_event(EVENT_OPEN, std::move(payload));
  return true;
}

bool create_sheet_worker(const WindowHandle& window, const std::string& table, std::shared_ptr<ConnectionLock> shared,
                         uint32_t columns, uint32_t records, std::string* err) {
  auto body = [&](std::string* e) { return make_sheet(window, table, shared, columns, records, e); };
  if (run_guarded(*shared, body, err)) return true;
  if (!shared->closing) window->emit_event(EVENT_ERROR, failure_payload("table", table, *err));
  return false;
}

bool invoke_create_sheet(DbManager& db, const WindowHandle& window, uint32_t column, uint32_t record,
                         std::string* table, std::string* err) {
  if (column > MAX_SHEET_COLUMNS) {
    *err = too_many_columns_text(column);
    return false;
  }
  *table = new_table_name();
  auto body = [window, name = *table, shared = db.share(), column, record]() mutable {
    std::string ignored;  // the worker sends its failure to the page
    create_sheet_worker(window, name, std::move(shared), column, record, &ignored);
  };
  return db.start_worker(std::move(body), err);
}

}  // namespace quor
