/*
 * Thin layers over SQLite's prepare and step calls. prepare_raw compiles the first statement and
 * reports where the rest of the text begins. prepare_single also refuses a second statement, and
 * query_int and execute_single build on it. execute_batch walks the text one statement at a time.
 * The column helpers read result values with the engine's error texts. Each compiled statement is
 * held in a Stmt, which finalizes it when the Stmt is reset or leaves scope.
 */
#include "sql.h"

#include <algorithm>

#include "text_codec.h"

namespace quor {

const char MULTIPLE_STATEMENTS_TEXT[] = "Multiple statements provided";
const char EXECUTE_RETURNED_ROWS_TEXT[] = "Execute returned results - did you mean to call query?";

void append_quoted_ident(std::string* out, std::string_view name) {
  out->push_back('"');
  for (char c : name) {
    // Each inner quote is doubled. Example: a"b becomes "a""b".
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

std::string quote_ident(std::string_view name) {
  std::string s;
  // The two extra bytes cover the outer quotes; each inner quote grows the string past this.
  s.reserve(name.size() + 2);
  append_quoted_ident(&s, name);
  return s;
}

std::string db_error_text(sqlite3* db, std::string_view sql) {
  std::string msg = sqlite3_errmsg(db);
  int offset = sqlite3_error_offset(db);
  // Masking with 0xff takes the primary code from the extended one. Only a plain SQLITE_ERROR with
  // a known offset gets the SQL and offset added. sqlite3_error_offset gives -1 when there is no
  // offset.
  if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_ERROR && offset >= 0) {
    msg += " in ";
    msg += sql;
    msg += " at offset " + std::to_string(offset);
  }
  return msg;
}

static bool prepare_raw(sqlite3* db, std::string_view sql, Stmt* out, const char** tail, std::string* err) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, tail);
  // The Stmt is reset on failure as well, so it never keeps an earlier statement. A failed prepare
  // leaves raw null.
  out->reset(raw);
  if (rc != SQLITE_OK) {
    *err = db_error_text(db, sql);
    return false;
  }
  return true;
}

bool prepare_single(sqlite3* db, std::string_view sql, Stmt* out, std::string* err) {
  const char* tail = nullptr;
  if (!prepare_raw(db, sql, out, &tail, err)) return false;
  std::string_view rest(tail, sql.data() + sql.size() - tail);
  // A rest made only of white space and semicolons is accepted without compiling it again.
  if (rest.find_first_not_of(" \t\r\n\f\v;") == std::string_view::npos) return true;
  Stmt next;
  // A rest that holds only a comment compiles to no statement, so next stays empty and the call
  // succeeds. A compile error in the rest fails the call and clears *out.
  if (!prepare_raw(db, rest, &next, &tail, err)) {
    out->reset();
    return false;
  }
  // A second real statement fails the whole call, and the first statement is dropped as well.
  if (next) {
    out->reset();
    *err = MULTIPLE_STATEMENTS_TEXT;
    return false;
  }
  return true;
}

bool query_int(sqlite3* db, std::string_view sql, int64_t* out, std::string* err) {
  Stmt st;
  if (!prepare_single(db, sql, &st, err)) return false;
  // A statement that ends with no row fails the call the same way a step error does.
  if (sqlite3_step(st.get()) != SQLITE_ROW) {
    *err = sqlite3_errmsg(db);
    return false;
  }
  *out = sqlite3_column_int64(st.get(), 0);
  return true;
}

void append_limit_offset(std::string* sql, uint64_t limit, uint64_t offset) {
  // Example: a limit of UINT64_MAX is written as 9223372036854775807.
  const uint64_t most = static_cast<uint64_t>(INT64_MAX);
  *sql += " LIMIT " + std::to_string(std::min(limit, most)) + " OFFSET " + std::to_string(std::min(offset, most));
}

bool check_no_parameters(sqlite3_stmt* st, std::string* err) {
  int n = sqlite3_bind_parameter_count(st);
  if (n == 0) return true;
  *err = "Wrong number of parameters passed to query. Got 0, needed " + std::to_string(n);
  return false;
}

bool execute_single(sqlite3* db, std::string_view sql, std::string* err) {
  Stmt st;
  if (!prepare_single(db, sql, &st, err)) return false;
  // prepare_single succeeds with no statement for empty or comment-only text, so this case is
  // caught here.
  if (!st) {
    *err = "The SQL text holds no statement";
    return false;
  }
  if (!check_no_parameters(st.get(), err)) return false;
  int rc = sqlite3_step(st.get());
  // Any row fails the call, even when the statement did run.
  if (rc == SQLITE_ROW) {
    *err = EXECUTE_RETURNED_ROWS_TEXT;
    return false;
  }
  if (rc != SQLITE_DONE) {
    *err = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

bool execute_batch(sqlite3* db, std::string_view sql, std::string* err) {
  while (!sql.empty()) {
    Stmt st;
    const char* tail = nullptr;
    if (!prepare_raw(db, sql, &st, &tail, err)) return false;
    // Moving past the tail on every pass makes the loop end once the text runs out.
    sql.remove_prefix(tail - sql.data());
    // A piece made only of white space or a comment compiles to no statement and is skipped.
    if (!st) continue;
    // Each statement is stepped once, so a statement that yields rows runs only as far as its
    // first row.
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      *err = sqlite3_errmsg(db);
      return false;
    }
  }
  return true;
}

static const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    // Every storage class other than the four above, that is BLOB, is named "Blob".
    default: return "Blob";
  }
}

std::string invalid_column_type_text(int type, int index, std::string_view name) {
  return "Invalid column type " + std::string(storage_class_name(type)) + " at index: " + std::to_string(index) +
         ", name: " + std::string(name);
}

bool column_text(sqlite3_stmt* st, int i, std::string_view name, std::string_view* out, std::string* err) {
  int type = sqlite3_column_type(st, i);
  // NULL gives an empty view, not an error.
  if (type == SQLITE_NULL) {
    *out = {};
    return true;
  }
  if (type != SQLITE_TEXT) {
    *err = invalid_column_type_text(type, i, name);
    return false;
  }
  const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  // The text is fetched before the byte count, so the count is the length of that text.
  std::string_view text(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
  // With false, a sequence cut short at the end also counts as invalid.
  if (!is_valid_utf8(text, false)) {
    *err = "Conversion error from type Text at index: " + std::to_string(i) + ", invalid utf-8 sequence";
    return false;
  }
  *out = text;
  return true;
}

static bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII letters are folded (32 is the gap between 'A' and 'a'); every other byte must
    // match exactly.
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

int column_index(sqlite3_stmt* st, std::string_view name) {
  int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(st, i);
    // sqlite3_column_name can return null, and such a column is skipped.
    if (c && ascii_iequal(c, name)) return i;
  }
  return -1;
}

}  // namespace quor
