// The import worker of invoke_open and its line reader.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "db_manager.h"
#include "dispatch.h"
#include "import_line.h"

namespace quor {

constexpr size_t READ_CHUNK_BYTES = 1048576;
// A record whose double quotes are still open after this many lines, or
// once its lines hold more than this many bytes, is given up: its first line
// yields no row and reading goes on at the line after it. So is one still
// open at the end of the file. No real cell comes near either bound.
constexpr uint64_t RECORD_MAX_LINES = 10000;
constexpr size_t RECORD_MAX_BYTES = 16 << 20;
// Four lines of five empty fields, written where the path names no file.
extern const char BLANK_SHEET_TEMPLATE[];

// Reads fd to its end and calls import_line for each line, in file order,
// and once more for the bytes after the last line end when there are any
// beyond a lone byte order mark: a final line break gives no row. The line
// mode (bytes, UTF-16LE, UTF-16BE) comes from the file's first two bytes.
// The lines of an open record stay in the buffer until it closes, so that
// the lines after its first can be handed again when it is given up.
// Each read asks for at most `block` bytes.
bool read_lines(int fd, ImportState* state, std::string* err, size_t block = READ_CHUNK_BYTES);

// The whole import of one file into the new table `table`: creates the
// table, writes the blank template when nothing is at the path, reads the
// file, commits the rest, builds the shadow columns' indexes (each in a hold
// of its own) and sends "emit-open". A file whose size or modification time
// changed during the read, or whose read ended short of the size it had at
// its start, keeps the rows read and ends in the failure FILE_CHANGED_TEXT.
// Ends at the first failure, which it sends as "emit-error" with the table
// name (nothing once the engine shuts down), after building what indexes the
// table still takes; the lock is never held on return.
bool open_worker(const WindowHandle& window, const std::string& table, const std::string& path,
                 std::shared_ptr<ConnectionLock> shared, std::string* err);

}  // namespace quor
