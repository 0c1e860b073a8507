// invoke_open and its import worker: creates the sheet table, reads the file
// in blocks of READ_CHUNK_BYTES, cuts the bytes into lines and hands each to
// the line importer; at the end commits the rest, builds the shadow columns'
// indexes and sends "emit-open".
// Lines that continue a record inside double quotes are kept until the
// record closes or is given up at its bound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "import_line.h"
#include "json_out.h"
#include "open_worker.h"
#include "sheet_table.h"
#include "worker_texts.h"

namespace quor {

const char BLANK_SHEET_TEMPLATE[] = ",,,,\n,,,,\n,,,,\n,,,,";

namespace {

// An open file descriptor, closed when it goes.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

enum class LineMode { Bytes, Utf16Le, Utf16Be };

LineMode choose_line_mode(const char* p, size_t n) {
  if (n >= 2 && p[0] == '\xFF' && p[1] == '\xFE') return LineMode::Utf16Le;
  if (n >= 2 && p[0] == '\xFE' && p[1] == '\xFF') return LineMode::Utf16Be;
  return LineMode::Bytes;
}

constexpr size_t NO_RECORD = SIZE_MAX;

// Where the reader stands in its buffer; offsets into the buffer.
struct Cursor {
  size_t start = 0;           // the current line's first byte
  size_t record = NO_RECORD;  // the open record's first byte
  size_t after_first = 0;     // the byte after the open record's first line break
  uint64_t record_lines = 0;  // lines of the open record so far
};

// Gives up the open record and goes back to the line after its first.
void give_up_record(ImportState* st, Cursor* c) {
  abandon_record(st);
  c->start = c->after_first;
  c->record = NO_RECORD;
}

// Hands the line from c->start to end, ended by line_break, to import_line,
// and moves the cursor to next, the start of the following line; or, when
// the line leaves a record open past its bound, back to the line after the
// record's first. *rewound tells which.
bool hand_line(ImportState* st, Cursor* c, const char* p, size_t end, size_t next, std::string_view line_break,
               bool* rewound, std::string* err) {
  *rewound = false;
  const bool continues = record_open(*st);
  if (!import_line(st, std::string_view(p + c->start, end - c->start), line_break, err)) return false;
  if (!record_open(*st)) {
    c->record = NO_RECORD;
    c->start = next;
    return true;
  }
  if (!continues) {
    c->record = c->start;
    c->after_first = next;
    c->record_lines = 0;
  }
  c->start = next;
  if (++c->record_lines >= RECORD_MAX_LINES || next - c->record > RECORD_MAX_BYTES) {
    give_up_record(st, c);
    *rewound = true;
  }
  return true;
}

// Hands every line that ends in p[0..n), from c->start on, to import_line.
// The bytes from c->start up to `from` are known to hold no line end.
bool scan_bytes(ImportState* st, Cursor* c, const char* p, size_t n, size_t from, std::string* err) {
  size_t lf = 0;  // the next LF at or after from, or n; valid while lf_known
  bool lf_known = false;
  for (;;) {
    if (!lf_known || lf < from) {
      const void* q = memchr(p + from, '\n', n - from);
      lf = q ? static_cast<size_t>(static_cast<const char*>(q) - p) : n;
      lf_known = true;
    }
    const void* cr = memchr(p + from, '\r', lf - from);
    size_t end, next;
    if (cr) {
      end = static_cast<const char*>(cr) - p;
      if (end + 1 >= n) return true;  // a CR as the last byte waits for what follows it
      next = p[end + 1] == '\n' ? end + 2 : end + 1;
    } else if (lf < n) {
      end = lf;
      next = lf + 1;
    } else {
      return true;
    }
    bool rewound = false;
    if (!hand_line(st, c, p, end, next, std::string_view(p + end, next - end), &rewound, err)) return false;
    from = c->start;
    if (rewound) lf_known = false;
  }
}

// The same in UTF-16 mode: 16-bit units from the buffer's first byte, which
// is always a line's first byte, so at an even distance from the file's start.
bool scan_utf16(ImportState* st, Cursor* c, bool big_endian, const char* p, size_t n, size_t i, std::string* err) {
  auto unit = [&](size_t k) -> unsigned {
    unsigned a = static_cast<unsigned char>(p[k]), b = static_cast<unsigned char>(p[k + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  bool rewound = false;
  while (i + 1 < n) {
    const unsigned u = unit(i);
    if (u == 0x0D) {
      if (i + 3 >= n) break;  // the last whole unit: wait for what follows
      const bool crlf = unit(i + 2) == 0x0A;
      if (!hand_line(st, c, p, i, i + (crlf ? 4 : 2), crlf ? "\r\n" : "\r", &rewound, err)) return false;
      i = c->start;
    } else if (u == 0x0A) {
      if (!hand_line(st, c, p, i, i + 2, "\n", &rewound, err)) return false;
      i = c->start;
    } else {
      i += 2;
    }
  }
  return true;
}

bool scan(ImportState* st, Cursor* c, LineMode mode, const char* p, size_t n, size_t from, std::string* err) {
  if (mode == LineMode::Bytes) return scan_bytes(st, c, p, n, from, err);
  return scan_utf16(st, c, mode == LineMode::Utf16Be, p, n, from, err);
}

// Where the scan of a joined buffer resumes: the kept bytes after c.start
// were scanned already, but for a CR as their last unit.
size_t resume_point(const Cursor& c, LineMode mode, size_t kept) {
  size_t from = 0;
  if (mode == LineMode::Bytes) {
    from = kept > 0 ? kept - 1 : 0;
  } else {
    from = kept & ~static_cast<size_t>(1);
    from = from >= 2 ? from - 2 : 0;
  }
  return from > c.start ? from : c.start;
}

// Whether the bytes after the file's last line end are no line at all:
// nothing (a line break ended the last record), or, in a file without any
// line end, only a byte order mark.
bool no_last_line(const ImportState& st, std::string_view rest) {
  if (rest.empty()) return true;
  if (st.line_count > 0) return false;
  size_t bom = 0;
  detect_encoding(rest, &bom);
  return bom == rest.size();
}

// The end of the file at n: the bytes after the last line end are the last
// line, unless they are none. A record still open there is given up, and the
// lines after its first are read again, until the last line ends no open
// record.
bool finish_lines(ImportState* st, Cursor* c, LineMode mode, const char* p, size_t n, std::string* err) {
  for (;;) {
    const bool continues = record_open(*st);
    const std::string_view rest(p + c->start, n - c->start);
    if (!continues && no_last_line(*st, rest)) return true;
    if (!rest.empty()) {  // nothing more cannot close an open record
      if (!import_line(st, rest, "", err)) return false;
      if (!record_open(*st)) return true;
      if (!continues) {
        abandon_record(st);  // the last line opened it: nothing follows
        return true;
      }
    }
    give_up_record(st, c);
    if (!scan(st, c, mode, p, n, c->start, err)) return false;
  }
}

// Bytes whose growth leaves the new ones unset: a block costs only the
// pages its read fills, so a small file does not pay for a whole block.
class ReadBuffer {
 public:
  char* data() { return bytes_.get(); }
  // Room for at least n bytes; the first `keep` stay.
  void reserve(size_t n, size_t keep) {
    if (n <= size_) return;
    n = std::max(n, 2 * size_);  // a long line's blocks cost a copy each doubling, not each block
    std::unique_ptr<char[]> more(new char[n]);
    if (keep > 0) memcpy(more.get(), bytes_.get(), keep);
    bytes_ = std::move(more);
    size_ = n;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

}  // namespace

bool read_lines(int fd, ImportState* st, std::string* err, size_t block) {
  // One buffer: the kept bytes (the open record, else the current line) at
  // its front, each block read straight behind them.
  ReadBuffer buf;
  size_t kept = 0;
  Cursor c;
  bool mode_known = false;
  LineMode mode = LineMode::Bytes;
  for (;;) {
    buf.reserve(kept + block, kept);
    ssize_t got = read(fd, buf.data() + kept, block);
    if (got < 0) {
      if (errno == EINTR) continue;
      *err = std::string("cannot read the file: ") + strerror(errno);
      return false;
    }
    if (got == 0) break;
    const size_t n = kept + static_cast<size_t>(got);
    if (!mode_known) {
      if (n < 2) {
        kept = n;
        continue;  // the mode needs the file's first two bytes
      }
      mode = choose_line_mode(buf.data(), n);
      mode_known = true;
    }
    if (!scan(st, &c, mode, buf.data(), n, resume_point(c, mode, kept), err)) return false;
    const size_t keep_from = c.record != NO_RECORD ? c.record : c.start;
    kept = n - keep_from;
    memmove(buf.data(), buf.data() + keep_from, kept);
    c.start -= keep_from;
    if (c.record != NO_RECORD) {
      c.after_first -= keep_from;
      c.record = 0;
    }
  }
  // A file of one byte never chose a mode: it is a byte-mode file.
  if (!mode_known && !scan(st, &c, LineMode::Bytes, buf.data(), kept, 0, err)) return false;
  return finish_lines(st, &c, mode, buf.data(), kept, err);
}

static bool write_blank_template(const std::string& path, std::string* err) {
  Fd out(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.fd < 0) {
    *err = std::string("cannot create the file: ") + strerror(errno);
    return false;
  }
  const size_t size = sizeof(BLANK_SHEET_TEMPLATE) - 1;
  if (write(out.fd, BLANK_SHEET_TEMPLATE, size) != static_cast<ssize_t>(size)) {
    *err = std::string("cannot write the file: ") + strerror(errno);
    return false;
  }
  return true;
}

// Files up to this size build their shadow indexes once read: at about a
// million rows each build holds the lock for about a second. A larger file
// makes each index with its column (slower in all, no long hold).
static constexpr off_t BULK_INDEX_MAX_BYTES = off_t{160} << 20;

// Whether the open file changed since `start` was taken: its size or
// modification time differ, or its reading, now at its end, stopped short of
// the size it had then.
static bool file_changed(int fd, const struct stat& start) {
  struct stat now;
  if (fstat(fd, &now) != 0) return true;
  const off_t read_to = lseek(fd, 0, SEEK_CUR);
  return now.st_size != start.st_size || now.st_mtim.tv_sec != start.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != start.st_mtim.tv_nsec || (read_to >= 0 && read_to < start.st_size);
}

// The new table's root page, by which it is found again under another name.
static int64_t table_root(ConnectionLock& shared, const std::string& table) {
  DbLock hold(shared);
  Stmt st;
  std::string err;
  if (!prepare_single(hold.db(), "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?", &st, &err)) {
    return 0;
  }
  sqlite3_bind_text(st.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
}

// The name of the table at root when it is no longer `table` (renamed).
static bool renamed_table(ConnectionLock& shared, const std::string& table, int64_t root, std::string* name) {
  DbLock hold(shared);
  Stmt st;
  std::string err;
  if (root == 0 || hold.closing(&err) ||
      !prepare_single(hold.db(), "SELECT name FROM sqlite_master WHERE type = 'table' AND rootpage = ? AND name <> ?",
                      &st, &err)) {
    return false;
  }
  sqlite3_bind_int64(st.get(), 1, root);
  sqlite3_bind_text(st.get(), 2, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  *name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  return true;
}

// An import that fails still leaves the indexes of the columns it added, as
// far as the table takes them, also under the name it was given meanwhile;
// none once the engine shuts down.
static bool keep_shadow_indexes(ImportState* st, int64_t root) {
  std::string ignored;
  if (!build_shadow_indexes(st, &ignored) && renamed_table(*st->shared_db, st->table_name, root, &st->renamed_to)) {
    build_shadow_indexes(st, &ignored);
  }
  return false;
}

static bool import_file(const WindowHandle& window, const std::string& table, const std::string& path,
                        std::shared_ptr<ConnectionLock> shared, std::string* err) {
  if (!create_sheet_table(*shared, table, err)) return false;
  const int64_t root = table_root(*shared, table);
  struct stat info;
  if (stat(path.c_str(), &info) != 0 && !write_blank_template(path, err)) return false;
  ImportState st;
  bool changed = false;
  {
    Fd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat start;
    if (in.fd < 0 || fstat(in.fd, &start) != 0) {
      *err = std::string("cannot open the file: ") + strerror(errno);
      return false;
    }
    st.table_name = table;
    st.shared_db = shared;
    st.window = window;
    st.bulk_indexes = !S_ISREG(start.st_mode) || start.st_size <= BULK_INDEX_MAX_BYTES;
    // A file smaller than a block is read into a buffer of its size (and
    // one byte more, which finds its end).
    size_t block = READ_CHUNK_BYTES;
    if (S_ISREG(start.st_mode) && start.st_size < static_cast<off_t>(block)) block = start.st_size + 1;
    if (!read_lines(in.fd, &st, err, block)) return keep_shadow_indexes(&st, root);
    changed = S_ISREG(start.st_mode) && file_changed(in.fd, start);
  }
  bool flushed;
  {
    DbLock hold(*shared);
    flushed = !hold.closing(err) && flush_inserts(&st, hold, err);
  }
  if (!flushed) return keep_shadow_indexes(&st, root);  // outside the hold: it takes the lock
  if (changed) {  // the rows read stay
    *err = FILE_CHANGED_TEXT;
    return keep_shadow_indexes(&st, root);
  }
  if (!build_shadow_indexes(&st, err)) return keep_shadow_indexes(&st, root);
  DbLock hold(*shared);
  if (hold.closing(err)) return false;
  std::string payload;
  json_string(&payload, table);
  window->emit_event(EVENT_OPEN, std::move(payload));
  return true;
}

bool open_worker(const WindowHandle& window, const std::string& table, const std::string& path,
                 std::shared_ptr<ConnectionLock> shared, std::string* err) {
  auto body = [&](std::string* e) { return import_file(window, table, path, shared, e); };
  if (run_guarded(*shared, body, err)) return true;
  if (!shared->closing) window->emit_event(EVENT_ERROR, failure_payload("table", table, *err));
  return false;
}

// A path that names something other than a readable regular file is refused
// before any sheet exists: its import could only fail. A path that names
// nothing passes when its folder takes a new file (the worker writes the
// blank template there).
static bool check_importable(const std::string& path, std::string* err) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (errno == ENOENT && access(folder.c_str(), W_OK | X_OK) == 0) return true;
    *err = std::string("cannot create the file: ") + strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *err = "cannot open the file: not a regular file";
    return false;
  }
  Fd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) {
    *err = std::string("cannot open the file: ") + strerror(errno);
    return false;
  }
  return true;
}

bool invoke_open(DbManager& db, const WindowHandle& window, const std::string& file, std::string* table,
                 std::string* err) {
  if (!path_has_no_nul(file, err) || !check_importable(file, err)) return false;
  *table = new_table_name();
  auto body = [window, name = *table, file, shared = db.share()]() mutable {
    std::string ignored;  // the worker sends its failure to the page
    open_worker(window, name, file, std::move(shared), &ignored);
  };
  return db.start_worker(std::move(body), err);
}

}  // namespace quor
