// invoke_query_console: runs one statement of the SQL console and answers
// every row it yields, each value as text by its storage class.
#include "commands.h"
#include "real_text.h"
#include "sql.h"
#include "text_codec.h"

namespace quor {

static void append_blob(std::string* out, const unsigned char* p, int n) {
  out->push_back('[');
  for (int i = 0; i < n; ++i) {
    if (i) out->append(", ");
    out->append(std::to_string(p[i]));
  }
  out->push_back(']');
}

// Fills *s (kept from the last row, so its buffer is reused).
static void value_text(sqlite3_stmt* st, int i, std::string* s) {
  s->clear();
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      break;
    case SQLITE_INTEGER:
      s->append(std::to_string(sqlite3_column_int64(st, i)));
      break;
    case SQLITE_FLOAT:
      append_real_plain(s, sqlite3_column_double(st, i));
      break;
    case SQLITE_TEXT: {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      decode_utf8(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i))), s);
      break;
    }
    default: {
      const unsigned char* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
      append_blob(s, p, sqlite3_column_bytes(st, i));
    }
  }
}

bool invoke_query_console(DbManager& db, const std::string& query, const ConsoleRowSink& on_row,
                          std::string* err) {
  DbLock hold = db.lock();
  Stmt st;
  if (!prepare_single(hold.db(), query, &st, err)) return false;
  if (!st) return true;  // nothing but white space and comments
  int n = sqlite3_column_count(st.get());
  if (!check_no_parameters(st.get(), err)) return false;
  std::vector<std::string> row(static_cast<size_t>(n));
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) value_text(st.get(), i, &row[static_cast<size_t>(i)]);
    on_row(row);
  }
  if (rc != SQLITE_DONE) {
    *err = sqlite3_errmsg(hold.db());
    return false;
  }
  return true;
}

}  // namespace quor
