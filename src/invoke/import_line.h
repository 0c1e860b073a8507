// The line importer: one CSV record of raw bytes becomes one queued row of a
// sheet table. It chooses the file's encoding on the first line, decodes and
// splits each line, widens the table when a record brings more fields, works
// out the number and date value of every cell and commits the queue every
// IMPORT_BATCH_LINES lines, sending "emit-first" after the first commit.
//
// A line that ends inside double quotes opens a record that the next lines
// continue, with their line breaks in the field, until its quotes close. The
// record's row takes its first line's number as its ordinal, and it commits
// the batch when any of its lines is numbered by a multiple of
// IMPORT_BATCH_LINES. The line reader bounds such records and gives them up
// (abandon_record) when their quotes stay open.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db_manager.h"
#include "dispatch.h"
#include "sheet_schema.h"
#include "sql.h"
#include "text_codec.h"

namespace quor {

constexpr uint64_t IMPORT_BATCH_LINES = 1000;
// The pause after each index build, in which a waiting command takes the
// lock: the next build would otherwise take it again at once.
constexpr std::chrono::microseconds INDEX_BUILD_PAUSE{200};
constexpr size_t ENCODING_SAMPLE_BYTES = 2048;
// Queued rows executed by one multi-row INSERT (fewer when the statement
// would pass SQLite's parameter limit). 1 runs one INSERT per line.
constexpr uint32_t INSERT_ROWS_PER_STATEMENT = 50;

// One cell of a queued row: its text (a range of the batch's text arena) and
// its two shadow values.
struct QueuedCell {
  size_t text_begin = 0;
  size_t text_size = 0;
  double real = 0;
  int64_t date = 0;
  bool has_real = false;
  bool has_date = false;
};

// One queued INSERT: the row's ordinal and its C cells, cells[first_cell ..
// first_cell + columns). Its statement text is the one for C columns.
struct QueuedRow {
  double ordinal = 0;
  uint32_t columns = 0;
  size_t first_cell = 0;
};

// The queued INSERT statements of one batch, oldest first, kept compact: all
// texts in one arena, all cells in one list, both reused from batch to batch.
struct PendingInserts {
  std::vector<QueuedRow> rows;
  std::vector<QueuedCell> cells;
  std::string texts;

  bool empty() const { return rows.empty(); }
  void clear() {
    rows.clear();
    cells.clear();
    texts.clear();
  }
};

// What one import remembers from line to line. Made and owned by the import
// worker; used by one thread only.
struct ImportState {
  uint64_t line_count = 0;
  Encoding file_encoding = Encoding::Utf8;
  std::string decode_buffer;
  std::vector<std::string> text_columns;
  std::vector<std::string> real_columns;
  std::vector<std::string> date_columns;
  // The shadow columns' indexes not made yet, in the order they were added
  // (each col_N_real, then each col_N_date, of every widening line), and the
  // name the table took since, if it was renamed during the import.
  std::vector<std::pair<uint64_t, ColumnKind>> pending_indexes;
  // Whether the indexes wait for the end (above). A large file makes each
  // index with its column, as each build at the end would hold the lock, and
  // so every command, for seconds.
  bool bulk_indexes = true;
  std::string renamed_to;
  PendingInserts pending_inserts;
  bool first_batch = true;
  // The open record: its first line's number (0 when none is open) and its
  // decoded text so far, each line followed by its line break.
  uint64_t record_first = 0;
  std::string record_text;
  std::string table_name;
  std::shared_ptr<ConnectionLock> shared_db;
  // The working connection's checkpointer at the last batch, waited for
  // without the lock before the next.
  std::shared_ptr<Checkpointer> checkpointer;
  WindowHandle window;

  // Reused from line to line.
  std::vector<std::string_view> fields;
  std::string unquoted;  // the texts of fields whose doubled quotes were undone
};

// Chooses the encoding from the first line's bytes; *bom_size is the number
// of bytes to remove from the front of that line.
Encoding detect_encoding(std::string_view first_line, size_t* bom_size);

// Splits decoded text into fields by the quote-flag rules. A field enclosed
// in double quotes loses them, and each doubled double quote inside it
// becomes one; such a field is a view into *unquoted, every other field a
// view into text. Returns false when the text ends inside double quotes (no
// record).
bool split_fields(std::string_view text, std::vector<std::string_view>* fields, std::string* unquoted);

// Adds col_N, then col_N_real, then col_N_date until the table has `fields`
// CSV columns; one hold of the lock per column. With bulk_indexes the index
// of each shadow column is queued in pending_indexes: it is built from the
// whole table at the end (build_shadow_indexes), one sorted pass instead of a
// random insert per row, and reads that sort or filter by the column scan the
// table until then; otherwise it is made with its column.
bool add_missing_columns(ImportState* state, size_t fields, std::string* err);

// Makes the queued shadow-column indexes, in queue order, one hold of the
// lock each, so commands run between them; the schema and the index names
// are those of indexes made with their columns.
bool build_shadow_indexes(ImportState* state, std::string* err);

// The INSERT of rows of c columns: "ordinal", the c texts, the c numbers and
// the c dates, with 1 + 3c placeholders per row. With one row it is the
// INSERT of a single line.
std::string insert_statement(const std::string& table, uint32_t c, uint32_t rows = 1);

// Imports one line (without its line break; the file's last line may end in
// one CR). line_break is the break that ended it in the file ("\r\n", "\r"
// or "\n"; empty for the file's last line), kept in the field when the line
// ends inside double quotes. Fails only on a database step.
bool import_line(ImportState* state, std::string_view line, std::string_view line_break, std::string* err);

// Whether the lines so far end inside an open record.
inline bool record_open(const ImportState& state) { return state.record_first != 0; }

// Gives up the open record: its first line yields no row (its number stays
// used up), and the lines after it are to be handed to import_line again,
// with the same numbers.
void abandon_record(ImportState* state);

// Under a hold the caller already has: BEGIN DEFERRED, the queued inserts in
// order, COMMIT; the queue is emptied. On failure the transaction is rolled
// back and the queued rows are lost.
bool flush_inserts(ImportState* state, DbLock& hold, std::string* err);

}  // namespace quor
