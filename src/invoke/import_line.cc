// The line importer: decode, split, widen, shadow values, queue, commit.
//
// Hot path: a valid UTF-8 line is split in place without a decoded copy;
// fields are views; queued texts go into one arena per batch; one prepared
// INSERT of several rows serves a batch's rows of the same column count.
#include "import_line.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "checkpointer.h"
#include "csv_bytes.h"
#include "json_out.h"
#include "records.h"
#include "sheet_cache.h"
#include "sheet_schema.h"
#include "values.h"
#include "worker_texts.h"

namespace quor {

Encoding detect_encoding(std::string_view line, size_t* bom_size) {
  *bom_size = 0;
  if (line.size() >= 2 && line[0] == '\xFE' && line[1] == '\xFF') {
    *bom_size = 2;
    return Encoding::Utf16Be;
  }
  if (line.size() >= 2 && line[0] == '\xFF' && line[1] == '\xFE') {
    *bom_size = 2;
    return Encoding::Utf16Le;
  }
  if (line.size() >= 3 && line.starts_with("\xEF\xBB\xBF")) {
    *bom_size = 3;
    return Encoding::Utf8;
  }
  const bool cut = line.size() > ENCODING_SAMPLE_BYTES;
  std::string_view sample = line.substr(0, ENCODING_SAMPLE_BYTES);
  if (is_valid_utf8(sample, cut)) return Encoding::Utf8;
  std::string euc, sjis;
  decode_with_bom(Encoding::EucJp, sample, &euc);
  decode_with_bom(Encoding::ShiftJis, sample, &sjis);
  return count_replacement_chars(euc) < count_replacement_chars(sjis) ? Encoding::EucJp : Encoding::ShiftJis;
}

namespace {

// Reads text from i, with the quote flag *quoted, up to the first comma, CR
// or LF outside double quotes, or to the end; returns where it stopped, and
// the flag there in *quoted. Inside quotes a doubled double quote keeps the
// flag on and a single one turns it off; outside, a double quote turns it on.
size_t scan_field(std::string_view text, size_t i, bool* quoted) {
  const char* p = text.data();
  const size_t n = text.size();
  bool q = *quoted;
  while (i < n) {
    if (q) {
      const void* hit = memchr(p + i, '"', n - i);
      if (!hit) {
        i = n;
        break;
      }
      i = static_cast<const char*>(hit) - p;
      if (i + 1 < n && p[i + 1] == '"') {
        i += 2;
      } else {
        q = false;
        i += 1;
      }
      continue;
    }
    const char c = p[i];
    if (is_csv_special(c)) {  // outside quotes: a field's end or its opening quote
      if (c != '"') break;
      q = true;
    }
    ++i;
  }
  *quoted = q;
  return i;
}

// Whether text, read with the quote flag on from `from`, still ends inside
// double quotes: the rules of split_fields, for a record's next line.
bool ends_quoted(std::string_view text, size_t from) {
  bool quoted = true;
  for (;;) {
    const size_t i = scan_field(text, from, &quoted);
    if (quoted) return true;
    if (i == text.size() || text[i] != ',') return false;
    from = i + 1;
  }
}

// Appends field f to *fields. An enclosed field loses its enclosing quotes,
// and its doubled quotes become single ones in *unquoted. The undone texts of
// one record never hold more than room bytes together, so once reserved to
// room, *unquoted never moves and the views into it stay valid.
void push_field(std::vector<std::string_view>* fields, std::string* unquoted, std::string_view f, size_t room) {
  if (f.size() >= 2 && f.front() == '"' && f.back() == '"') {
    f = f.substr(1, f.size() - 2);
    size_t q = f.find("\"\"");
    if (q != std::string_view::npos) {
      if (unquoted->capacity() < room) unquoted->reserve(room);
      const size_t begin = unquoted->size();
      size_t from = 0;
      do {
        unquoted->append(f.substr(from, q + 1 - from));
        from = q + 2;
        q = f.find("\"\"", from);
      } while (q != std::string_view::npos);
      unquoted->append(f.substr(from));
      f = std::string_view(unquoted->data() + begin, unquoted->size() - begin);
    }
  }
  fields->push_back(f);
}

}  // namespace

bool split_fields(std::string_view text, std::vector<std::string_view>* fields, std::string* unquoted) {
  fields->clear();
  unquoted->clear();
  bool quoted = false;
  size_t start = 0;
  for (;;) {
    const size_t i = scan_field(text, start, &quoted);
    if (quoted) {
      fields->clear();
      return false;
    }
    push_field(fields, unquoted, text.substr(start, i - start), text.size());
    // A CR or LF outside quotes ends the record: what follows is not read.
    if (i == text.size() || text[i] != ',') return true;
    start = i + 1;
  }
}

// Runs one statement of the import that changes only the table's schema,
// in a hold of its own; the commands' kept counts and numberings stay.
static bool change_schema(ImportState* st, const std::string& sql, std::string* err) {
  DbLock hold(*st->shared_db);
  if (hold.closing(err)) return false;
  const AppendMark mark = mark_before_append(hold);
  if (!execute_single(hold.db(), sql, err)) return false;
  note_schema_change(hold, st->table_name, mark);
  return true;
}

bool add_missing_columns(ImportState* st, size_t fields, std::string* err) {
  if (fields > MAX_SHEET_COLUMNS) {  // refused before the table changes, so its three lists stay in step
    *err = too_many_columns_text(fields);
    return false;
  }
  const std::string& t = st->table_name;
  while (st->text_columns.size() < fields) {
    const uint64_t n = st->text_columns.size() + 1;
    if (!change_schema(st, add_column_statement(t, n, ColumnKind::Text), err)) return false;
    st->text_columns.push_back(data_column_name(n, ColumnKind::Text));
  }
  struct Shadow {
    std::vector<std::string>* list;
    ColumnKind kind;
  };
  const Shadow shadows[] = {{&st->real_columns, ColumnKind::Real}, {&st->date_columns, ColumnKind::Date}};
  for (const Shadow& s : shadows) {
    while (s.list->size() < fields) {
      const uint64_t n = s.list->size() + 1;
      if (!change_schema(st, add_column_statement(t, n, s.kind), err)) return false;
      s.list->push_back(data_column_name(n, s.kind));
      if (st->bulk_indexes) {
        st->pending_indexes.emplace_back(n, s.kind);
      } else if (!change_schema(st, shadow_index_statement(t, n, s.kind), err)) {
        return false;
      }
    }
  }
  return true;
}

bool build_shadow_indexes(ImportState* st, std::string* err) {
  size_t done = 0;
  const std::string* on = st->renamed_to.empty() ? nullptr : &st->renamed_to;
  for (const auto& [n, kind] : st->pending_indexes) {
    if (done) std::this_thread::sleep_for(INDEX_BUILD_PAUSE);
    if (!change_schema(st, shadow_index_statement(st->table_name, n, kind, on), err)) break;
    ++done;
  }
  st->pending_indexes.erase(st->pending_indexes.begin(), st->pending_indexes.begin() + done);
  return st->pending_indexes.empty();
}

std::string insert_statement(const std::string& table, uint32_t c, uint32_t rows) {
  std::string sql = "INSERT INTO ";
  append_quoted_ident(&sql, table);
  sql += " (";
  append_quoted_ident(&sql, ORDINAL_COLUMN);
  for (ColumnKind kind : COLUMN_KINDS) {
    for (uint32_t n = 1; n <= c; ++n) {
      sql += ", ";
      append_quoted_ident(&sql, data_column_name(n, kind));
    }
  }
  sql += ") VALUES ";
  for (uint32_t r = 0; r < rows; ++r) {
    sql += r ? ", (?" : "(?";
    for (uint32_t k = 0; k < 3 * c; ++k) sql += ", ?";
    sql += ')';
  }
  sql += ';';
  return sql;
}

// Queues the row of line n: its fields (padded to the column count) with
// their shadow values. Texts are copied into the batch's arena.
static void queue_row(ImportState* st, uint64_t n) {
  PendingInserts& q = st->pending_inserts;
  const size_t c = st->text_columns.size();
  q.rows.push_back({static_cast<double>(n), static_cast<uint32_t>(c), q.cells.size()});
  for (size_t k = 0; k < c; ++k) {
    QueuedCell cell;
    if (k < st->fields.size()) {
      std::string_view f = st->fields[k];
      cell.text_begin = q.texts.size();
      cell.text_size = f.size();
      q.texts.append(f);
      cell.has_real = real_value(f, &cell.real);
      cell.has_date = date_value(f, &cell.date);
    }
    q.cells.push_back(cell);
  }
}

// Binds row into stmt from parameter `first` (1-based) on; SQLITE_OK, or the
// first bind that failed (SQLITE_TOOBIG for a text past SQLite's length limit).
static int bind_row(sqlite3_stmt* stmt, int first, const PendingInserts& q, const QueuedRow& row) {
  const int c = static_cast<int>(row.columns);
  int rc = sqlite3_bind_double(stmt, first, row.ordinal);
  for (int k = 0; k < c && rc == SQLITE_OK; ++k) {
    const QueuedCell& cell = q.cells[row.first_cell + k];
    rc = sqlite3_bind_text64(stmt, first + 1 + k, q.texts.data() + cell.text_begin, cell.text_size, SQLITE_STATIC,
                             SQLITE_UTF8);
    if (rc != SQLITE_OK) break;
    if (cell.has_real) {
      rc = sqlite3_bind_double(stmt, first + 1 + c + k, cell.real);
    } else {
      rc = sqlite3_bind_null(stmt, first + 1 + c + k);
    }
    if (rc != SQLITE_OK) break;
    if (cell.has_date) {
      rc = sqlite3_bind_int64(stmt, first + 1 + 2 * c + k, cell.date);
    } else {
      rc = sqlite3_bind_null(stmt, first + 1 + 2 * c + k);
    }
  }
  return rc;
}

// The failure of binding row: a text too long names its line and the limit.
static std::string bind_error_text(sqlite3* db, int rc, const QueuedRow& row) {
  if (rc != SQLITE_TOOBIG) return sqlite3_errstr(rc);
  return field_too_long_text(static_cast<uint64_t>(row.ordinal), sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1));
}

// A prepared INSERT for `rows` rows of c columns, kept while it fits.
struct InsertStmt {
  Stmt stmt;
  uint32_t columns = 0;
  uint32_t rows = 0;

  bool prepare(sqlite3* db, const std::string& table, uint32_t c, uint32_t n, std::string* err) {
    if (stmt && columns == c && rows == n) return true;
    const std::string sql = insert_statement(table, c, n);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    stmt.reset(raw);
    if (rc != SQLITE_OK) {
      *err = db_error_text(db, sql);
      return false;
    }
    columns = c;
    rows = n;
    return true;
  }
};

// Executes the queue in order: each run of rows with the same column count
// goes in statements of up to INSERT_ROWS_PER_STATEMENT rows, so the table's
// cursors, its 3 + 2C indexes and the AUTOINCREMENT counter are opened once
// per statement rather than once per row. Rows, ids and values are those of
// one single-row INSERT per line.
static bool run_queue(ImportState* st, sqlite3* db, std::string* err) {
  const PendingInserts& q = st->pending_inserts;
  const int max_params = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  InsertStmt full, tail;
  size_t i = 0;
  while (i < q.rows.size()) {
    const uint32_t c = q.rows[i].columns;
    const uint32_t params = 1 + 3 * c;
    uint32_t per = std::max<uint32_t>(1, std::min<uint32_t>(INSERT_ROWS_PER_STATEMENT, max_params / params));
    size_t run = 1;
    while (i + run < q.rows.size() && q.rows[i + run].columns == c) ++run;
    while (run > 0) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(run, per));
      InsertStmt& use = n == per ? full : tail;
      if (!use.prepare(db, st->table_name, c, n, err)) return false;
      for (uint32_t r = 0; r < n; ++r) {
        const int bound = bind_row(use.stmt.get(), 1 + static_cast<int>(r * params), q, q.rows[i + r]);
        if (bound != SQLITE_OK) {
          *err = bind_error_text(db, bound, q.rows[i + r]);
          return false;
        }
      }
      int rc = sqlite3_step(use.stmt.get());
      if (rc != SQLITE_DONE) *err = sqlite3_errmsg(db);
      if (sqlite3_reset(use.stmt.get()) != SQLITE_OK && rc == SQLITE_DONE) {
        rc = SQLITE_ERROR;
        *err = sqlite3_errmsg(db);
      }
      if (rc != SQLITE_DONE) return false;
      i += n;
      run -= n;
    }
  }
  return true;
}

bool flush_inserts(ImportState* st, DbLock& hold, std::string* err) {
  sqlite3* db = hold.db();
  if (st->first_batch) keep_facts_of_empty_table(hold, st->table_name);
  const AppendMark mark = mark_before_append(hold);
  bool ok = execute_single(db, "BEGIN DEFERRED;", err);
  if (ok) {
    ok = run_queue(st, db, err) && execute_single(db, "COMMIT;", err);
    if (!ok && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  }
  const std::vector<QueuedRow>& rows = st->pending_inserts.rows;
  if (ok && !rows.empty()) note_appended(hold, st->table_name, mark, rows.size(), rows.front().ordinal);
  st->pending_inserts.clear();
  return ok;
}

// The text of a line: a valid UTF-8 line as it stands, every other line
// decoded into decode_buffer.
static std::string_view line_text(ImportState* st, std::string_view line) {
  if (st->file_encoding != Encoding::Utf8) {
    decode_with_bom(st->file_encoding, line, &st->decode_buffer);
    return st->decode_buffer;
  }
  if (is_valid_utf8(line, false)) return line;  // already what decoding would give
  decode_utf8(line, &st->decode_buffer);
  return st->decode_buffer;
}

// Stores the split record of lines first to last as the row of ordinal
// first, and commits the batch when one of these lines is numbered by a
// multiple of IMPORT_BATCH_LINES (for a one-line record: when its number is).
static bool store_record(ImportState* st, uint64_t first, uint64_t last, std::string* err) {
  if (!add_missing_columns(st, st->fields.size(), err)) return false;
  queue_row(st, first);
  if (last / IMPORT_BATCH_LINES == (first - 1) / IMPORT_BATCH_LINES) return true;
  if (st->checkpointer) st->checkpointer->wait_for_room();
  DbLock hold(*st->shared_db);
  st->checkpointer = hold.checkpointer();
  if (hold.closing(err) || !flush_inserts(st, hold, err)) return false;
  if (st->first_batch) st->window->emit_event(EVENT_FIRST, "null");
  st->first_batch = false;
  return true;
}

bool import_line(ImportState* st, std::string_view line, std::string_view line_break, std::string* err) {
  if (st->line_count == 0) {
    size_t bom = 0;
    st->file_encoding = detect_encoding(line, &bom);
    line.remove_prefix(bom);
  }
  const uint64_t n = ++st->line_count;
  const std::string_view text = line_text(st, line);

  bool ok = true;
  if (!record_open(*st)) {
    if (split_fields(text, &st->fields, &st->unquoted)) {
      ok = store_record(st, n, n, err);
    } else {
      st->record_first = n;
      st->record_text.assign(text);
      st->record_text.append(line_break);
    }
  } else {
    const size_t from = st->record_text.size();
    st->record_text.append(text);
    if (ends_quoted(st->record_text, from)) {
      st->record_text.append(line_break);
    } else {
      split_fields(st->record_text, &st->fields, &st->unquoted);
      ok = store_record(st, st->record_first, n, err);
      st->record_first = 0;
      st->record_text.clear();
    }
  }
  st->decode_buffer.clear();
  return ok;
}

void abandon_record(ImportState* st) {
  st->line_count = st->record_first;
  st->record_first = 0;
  st->record_text.clear();
}

}  // namespace quor
