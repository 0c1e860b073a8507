// The fixed texts with which a worker or the mode switch refuses what it
// cannot do safely; the page shows a worker's in its failure notice.
#pragma once

#include <cstdint>
#include <string>

namespace quor {

// An export whose file is the working database file or one of its companions.
extern const char EXPORT_ONTO_DATABASE_TEXT[];
// A file whose size or modification time changed while it was imported, or
// that ended before the size it had when its reading began.
extern const char FILE_CHANGED_TEXT[];
// invoke_to_file_base with a path that names no file ("", "file:", ":memory:").
extern const char NO_DATABASE_FILE_TEXT[];

// A sheet of `columns` columns, more than MAX_SHEET_COLUMNS.
std::string too_many_columns_text(uint64_t columns);
// The record of line `line` holds a field longer than SQLite's length limit.
std::string field_too_long_text(uint64_t line, int64_t limit);

}  // namespace quor
