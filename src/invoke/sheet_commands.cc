// invoke_init, invoke_info, invoke_update, invoke_remove and
// invoke_table_name_change: commands that finish before they answer.
#include "commands.h"
#include "sheet_cache.h"
#include "sheet_schema.h"
#include "sheet_table.h"
#include "sql.h"

namespace quor {

// Error text that invoke_init sets when the engine was given no file arguments.
const char NO_FILE_ARGS_TEXT[] = "引数にファイルパスを指定してください";

// Copies the file arguments into *files; with an empty list it fails and leaves *files untouched.
bool invoke_init(const EngineContext& ctx, std::vector<std::string>* files, std::string* err) {
  if (ctx.file_args.empty()) {
    *err = NO_FILE_ARGS_TEXT;
    return false;
  }
  *files = ctx.file_args;
  return true;
}

bool invoke_info(DbManager& db, const std::string& table, SheetInfoResult* out, std::string* err) {
  // Names are gathered while the lock is held and filtered after the block ends, so the lock
  // covers only the database reads.
  std::vector<std::string> names;
  {
    DbLock hold = db.lock();
    // The count runs first; when it fails, the function returns before out->columns is touched.
    if (!kept_live_count(hold, table, DELETED_NOT_READ, &out->total, err)) return false;
    std::string sql = "PRAGMA table_info(" + quote_ident(table) + ");";
    Stmt st;
    if (!prepare_single(hold.db(), sql, &st, err)) return false;
    int name_col = column_index(st.get(), "name");
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      const unsigned char* n = sqlite3_column_text(st.get(), name_col);
      // A NULL name is stored as "", so names keeps one entry per table column.
      names.emplace_back(n ? reinterpret_cast<const char*>(n) : "");
    }
    // The loop also ends on any error code, and every result other than SQLITE_DONE fails the
    // call.
    if (rc != SQLITE_DONE) {
      *err = sqlite3_errmsg(hold.db());
      return false;
    }
  }
  // Example: table columns id, ordinal, deleted_at, col_1, col_1_real and col_1_date leave columns
  // = {"col_1"}.
  out->columns.clear();
  for (std::string& n : names) {
    if (is_data_column(n)) out->columns.push_back(std::move(n));
  }
  return true;
}

// Runs the statements in list order under one hold and stops at the first failure; statements
// already run are not undone here. An empty list succeeds.
bool invoke_update(DbManager& db, const std::string&, const std::vector<std::string>& list, std::string* err) {
  DbLock hold = db.lock();
  for (const std::string& sql : list) {
    if (!execute_single(hold.db(), sql, err)) return false;
  }
  return true;
}

bool invoke_remove(DbManager& db, const std::string& table, std::string* err) {
  DbLock hold = db.lock();
  // IF EXISTS makes removing a table that is not there succeed.
  return execute_single(hold.db(), "DROP TABLE IF EXISTS " + quote_ident(table) + ";", err);
}

bool invoke_table_name_change(DbManager& db, const std::string& old_name, const std::string& new_name,
                              std::string* err) {
  // Both names are quoted, so a name holding a double quote still forms one identifier.
  DbLock hold = db.lock();
  return execute_single(hold.db(), "ALTER TABLE " + quote_ident(old_name) + " RENAME TO " + quote_ident(new_name) + ";",
                        err);
}

}  // namespace quor
