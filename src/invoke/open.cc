// invoke_open and its import worker: creates the sheet table, reads the file
// in blocks of READ_CHUNK_BYTES, cuts the bytes into lines and hands each to
// the line importer; at the end commits the rest and sends "emit-open".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "import_line.h"
#include "json_out.h"
#include "open_worker.h"
#include "sheet_table.h"
#include "worker.h"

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

// Hands every line that ends in p[0..n) to import_line and sets *leftover to
// the offset of the bytes after the last line end. The first `resume` bytes
// are a leftover already scanned: they hold no line end but perhaps a CR as
// their last byte.
bool scan_bytes(ImportState* st, const char* p, size_t n, size_t resume, size_t* leftover, std::string* err) {
  size_t start = 0;
  size_t cr_from = resume > 0 ? resume - 1 : 0;
  size_t lf_from = resume;
  size_t lf = 0;  // the next LF at or after lf_from, or n; valid once lf_from <= lf
  bool lf_known = false;
  for (;;) {
    if (!lf_known || lf < start) {
      size_t from = lf_from > start ? lf_from : start;
      const void* q = memchr(p + from, '\n', n - from);
      lf = q ? static_cast<size_t>(static_cast<const char*>(q) - p) : n;
      lf_known = true;
    }
    size_t from = cr_from > start ? cr_from : start;
    const void* cr = memchr(p + from, '\r', lf - from);
    size_t end, next;
    if (cr) {
      end = static_cast<const char*>(cr) - p;
      if (end + 1 >= n) break;  // a CR as the last byte waits for what follows it
      next = p[end + 1] == '\n' ? end + 2 : end + 1;
    } else if (lf < n) {
      end = lf;
      next = lf + 1;
    } else {
      break;
    }
    if (!import_line(st, std::string_view(p + start, end - start), err)) return false;
    start = next;
  }
  *leftover = start;
  return true;
}

// The same in UTF-16 mode: 16-bit units from the buffer's first byte.
bool scan_utf16(ImportState* st, bool big_endian, const char* p, size_t n, size_t resume, size_t* leftover,
                std::string* err) {
  auto unit = [&](size_t i) -> unsigned {
    unsigned a = static_cast<unsigned char>(p[i]), b = static_cast<unsigned char>(p[i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  size_t start = 0;
  size_t i = resume & ~static_cast<size_t>(1);
  i = i >= 2 ? i - 2 : 0;  // the leftover's last whole unit may be a CR
  while (i + 1 < n) {
    unsigned u = unit(i);
    if (u == 0x0D) {
      if (i + 3 >= n) break;  // the last whole unit: wait for what follows
      if (!import_line(st, std::string_view(p + start, i - start), err)) return false;
      i += unit(i + 2) == 0x0A ? 4 : 2;
      start = i;
    } else if (u == 0x0A) {
      if (!import_line(st, std::string_view(p + start, i - start), err)) return false;
      i += 2;
      start = i;
    } else {
      i += 2;
    }
  }
  *leftover = start;
  return true;
}

}  // namespace

bool read_lines(int fd, ImportState* st, std::string* err) {
  // One buffer: the leftover at its front, each block read straight behind it.
  // It is not zero-filled: only bytes that were read are looked at.
  size_t capacity = READ_CHUNK_BYTES;
  std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(capacity);
  size_t kept = 0;     // leftover bytes at the front of buf
  size_t scanned = 0;  // of which already scanned for line ends
  bool mode_known = false;
  LineMode mode = LineMode::Bytes;
  for (;;) {
    if (capacity < kept + READ_CHUNK_BYTES) {
      capacity = std::max(kept + READ_CHUNK_BYTES, 2 * capacity);  // a long line grows it geometrically
      std::unique_ptr<char[]> bigger = std::make_unique_for_overwrite<char[]>(capacity);
      memcpy(bigger.get(), buf.get(), kept);
      buf = std::move(bigger);
    }
    ssize_t got = read(fd, buf.get() + kept, READ_CHUNK_BYTES);
    if (got < 0) {
      if (errno == EINTR) continue;
      *err = std::string("cannot read the file: ") + strerror(errno);
      return false;
    }
    if (got == 0) {
      // A file of one byte never chose a mode: it is a byte-mode file.
      if (!mode_known && kept > 0) {
        size_t rest = 0;
        if (!scan_bytes(st, buf.get(), kept, 0, &rest, err)) return false;
        memmove(buf.get(), buf.get() + rest, kept - rest);
        kept -= rest;
      }
      break;
    }
    size_t n = kept + static_cast<size_t>(got);
    if (!mode_known) {
      if (n < 2) {
        kept = n;
        continue;  // the mode needs the file's first two bytes
      }
      mode = choose_line_mode(buf.get(), n);
      mode_known = true;
    }
    size_t rest = 0;
    bool ok = mode == LineMode::Bytes
                  ? scan_bytes(st, buf.get(), n, scanned, &rest, err)
                  : scan_utf16(st, mode == LineMode::Utf16Be, buf.get(), n, scanned, &rest, err);
    if (!ok) return false;
    kept = n - rest;
    scanned = kept;
    memmove(buf.get(), buf.get() + rest, kept);
  }
  return import_line(st, std::string_view(buf.get(), kept), err);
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

bool open_worker(const WindowHandle& window, const std::string& table, const std::string& path,
                 std::shared_ptr<ConnectionLock> shared, std::string* err) {
  if (!create_sheet_table(*shared, table, err)) return false;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 && !write_blank_template(path, err)) return false;
  ImportState st;
  {
    Fd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) {
      *err = std::string("cannot open the file: ") + strerror(errno);
      return false;
    }
    st.table_name = table;
    st.shared_db = shared;
    st.window = window;
    if (!read_lines(in.fd, &st, err)) return false;
  }
  DbLock hold(*shared);
  if (!flush_inserts(&st, hold, err)) return false;
  std::string payload;
  json_string(&payload, table);
  window->emit_event(EVENT_OPEN, std::move(payload));
  return true;
}

bool invoke_open(DbManager& db, const WindowHandle& window, const std::string& file, std::string* table,
                 std::string* err) {
  *table = new_table_name();
  auto body = [window, name = *table, file, shared = db.share()]() mutable {
    std::string ignored;  // the page has no channel for a failed import
    open_worker(window, name, file, std::move(shared), &ignored);
  };
  return start_worker(std::move(body), err);
}

}  // namespace quor
