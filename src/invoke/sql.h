// Statement helpers over the shared connection, with the error texts the
// commands answer: SQLite's message, a compile error with its statement and
// offset, and the fixed texts for multiple statements, parameters and rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sqlite3.h"

namespace quor {

struct StmtFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

extern const char MULTIPLE_STATEMENTS_TEXT[];  // "Multiple statements provided"
extern const char EXECUTE_RETURNED_ROWS_TEXT[];

// A name as an SQL identifier: inner double quotes doubled, the whole quoted.
std::string quote_ident(std::string_view name);
void append_quoted_ident(std::string* out, std::string_view name);

// The connection's error text after a failed call; for a compile error at a
// known offset: message " in " sql " at offset " N.
std::string db_error_text(sqlite3* db, std::string_view sql);

// Prepares the one statement of sql. Text after it may hold only white space,
// semicolons and comments. *out stays empty when sql holds no statement at all.
bool prepare_single(sqlite3* db, std::string_view sql, Stmt* out, std::string* err);

// Runs sql, one statement, and reads the integer in the first column of its
// first row: a count, a PRAGMA's value. No row is an error.
bool query_int(sqlite3* db, std::string_view sql, int64_t* out, std::string* err);

// Appends " LIMIT " limit " OFFSET " offset. SQLite reads a literal past
// 2^63 - 1 as a REAL and refuses it, so each count is capped there: no sheet
// has that many rows, so the rows answered stay the same.
void append_limit_offset(std::string* sql, uint64_t limit, uint64_t offset);

// The "Wrong number of parameters" text when st has parameter markers.
bool check_no_parameters(sqlite3_stmt* st, std::string* err);

// Runs sql as exactly one statement without parameters, for its effect.
// A statement that yields a row is an error.
bool execute_single(sqlite3* db, std::string_view sql, std::string* err);

// Runs a batch of statements one after the other, each stepped once; rows
// are ignored and the first failure stops the batch.
bool execute_batch(sqlite3* db, std::string_view sql, std::string* err);

// "Invalid column type Real at index: 2, name: col_1_real".
std::string invalid_column_type_text(int type, int index, std::string_view name);

// Reads column i as text or NULL (NULL gives ""). Any other storage class, or
// TEXT that is not valid UTF-8, is an error with the engine's texts.
bool column_text(sqlite3_stmt* st, int i, std::string_view name, std::string_view* out, std::string* err);

// The index of the result column named name (ASCII case-insensitive, first
// match), or -1.
int column_index(sqlite3_stmt* st, std::string_view name);

}  // namespace quor
