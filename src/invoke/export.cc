// invoke_export and its worker: writes chosen columns of a sheet's live rows
// in sheet order to a CSV file, under one hold of the lock, then sends
// "emit-finish"; a failure sends "emit-error". A quoted value is written in double quotes with its own
// double quotes doubled; with quoting off only the values that need it are.
//
// The rows go to a new file beside the target, which takes the target's
// place only once its last byte is written and it is closed: a failure
// leaves the old file as it was and removes the new one. The target is never
// the working database's file or one of its companions.
//
// Output goes through one buffer written out in blocks; memory stays bounded
// however large the sheet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "commands.h"
#include "csv_bytes.h"
#include "export_worker.h"
#include "sheet_schema.h"
#include "sql.h"
#include "text_codec.h"
#include "worker_texts.h"

namespace quor {

namespace {

constexpr size_t WRITE_BLOCK_BYTES = 1 << 20;

std::string errno_text(const char* what) { return std::string(what) + ": " + strerror(errno); }

// The new file with its write buffer. Removed when it goes, unless it took
// the target's place.
class OutFile {
 public:
  // The buffer grows as the rows come: a small export costs no whole block.
  OutFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  std::string* buffer() { return &buf_; }
  // Writes the buffer out once it holds a block.
  bool maybe_flush(std::string* err) { return buf_.size() < WRITE_BLOCK_BYTES || flush(err); }
  bool flush(std::string* err) {
    size_t done = 0;
    while (done < buf_.size()) {
      ssize_t n = write(fd_, buf_.data() + done, buf_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *err = errno_text("cannot write the file");
        buf_.clear();
        return false;
      }
      done += static_cast<size_t>(n);
    }
    buf_.clear();
    return true;
  }
  // Writes out the rest, syncs and closes the file, then renames it to
  // target; a file written in place (no path) is only closed.
  bool replace(const std::string& target, std::string* err) {
    if (!flush(err)) return false;
    if (!path_.empty() && fsync(fd_) != 0) {
      *err = errno_text("cannot write the file");
      return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
      *err = errno_text("cannot write the file");
      return false;
    }
    if (!path_.empty() && rename(path_.c_str(), target.c_str()) != 0) {
      *err = errno_text("cannot replace the file");
      return false;
    }
    path_.clear();
    return true;
  }

 private:
  int fd_;
  std::string path_;
  std::string buf_;
};

// The file the export replaces: the path, or, where it is a symbolic link,
// the file the link names (followed link by link), so that the link stays.
bool export_target(const std::string& path, std::string* out, std::string* err) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(p.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *out = p;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(p.c_str(), link.data(), link.size());
    if (n < 0) {
      *err = errno_text("cannot create the file");
      return false;
    }
    link.resize(static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    p = link.starts_with('/') || slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  *err = errno_text("cannot create the file");
  return false;
}

bool same_file(const struct stat& a, const char* path) {
  struct stat b;
  return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether target is the connection's database file or its log, shared
// memory or rollback journal: the same file, whatever the name.
bool is_database_file(sqlite3* db, const std::string& target) {
  const char* file = sqlite3_db_filename(db, "main");
  struct stat info;
  if (!file || !*file || stat(target.c_str(), &info) != 0) return false;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    if (same_file(info, (std::string(file) + suffix).c_str())) return true;
  }
  return false;
}

// Creates the new file beside target, with the target's permission bits
// when it exists (else those a new file gets). Its name is target's, hidden,
// with a random tail. A target that is there but no regular file (a device,
// a pipe) has no place to take: it is written in place, and *path is empty.
int create_beside(const std::string& target, std::string* path, std::string* err) {
  struct stat there;
  if (stat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
    path->clear();
    const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) *err = errno_text("cannot create the file");
    return fd;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device seed;
  std::mt19937_64 rng(seed());
  for (int tries = 0; tries < 100; ++tries) {
    *path = folder + "." + base + ".quor-" + std::to_string(rng() % 1000000000);
    const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) {
      *err = errno_text("cannot create the file");
      close(fd);
      unlink(path->c_str());
      return -1;
    }
    return fd;
  }
  *err = errno_text("cannot create the file");
  return -1;
}

enum class OutEncoding { Utf8, ShiftJis, EucJp };

OutEncoding output_encoding(const std::string& name) {
  if (name == "Shift-JIS") return OutEncoding::ShiftJis;
  if (name == "EUC-JP") return OutEncoding::EucJp;
  return OutEncoding::Utf8;
}

bool is_utf8_name(const std::string& name) {
  if (name.size() != 5) return false;
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c -= 32;
  }
  return upper == "UTF-8";
}

const char* line_ending_bytes(const std::optional<std::string>& escape) {
  if (escape && *escape == "\\n") return "\n";
  if (escape && *escape == "\\r") return "\r";
  return "\r\n";
}

// Whether a value must be quoted even with quoting off: written bare, a
// comma, double quote or line break in it would change the file's fields.
bool needs_quotes(std::string_view value) {
  for (char c : value) {
    if (is_csv_special(c)) return true;
  }
  return false;
}

void append_quoted(std::string* out, std::string_view value) {
  out->push_back('"');
  size_t from = 0;
  for (size_t q = value.find('"'); q != std::string_view::npos; q = value.find('"', q + 1)) {
    out->append(value.substr(from, q + 1 - from));
    out->push_back('"');
    from = q + 1;
  }
  out->append(value.substr(from));
  out->push_back('"');
}

}  // namespace

std::string export_query(const ExportArgs& args) {
  std::string sql = "SELECT * FROM ";
  append_quoted_ident(&sql, args.table);
  // "+deleted_at" keeps the planner off the deleted_at index, whose rows it
  // would then sort in a temporary B-tree as large as the sheet; the ordinal
  // index (with id as its tie-break) yields the rows in order as they stream.
  sql += std::string(" WHERE ") + LIVE_ROW_TEST_UNINDEXED + " ORDER BY " + SHEET_ORDER;
  if (!args.all.value_or(false) && args.limit > 0) {
    append_limit_offset(&sql, args.limit, args.offset);
  }
  return sql;
}

static bool write_export(const WindowHandle& window, const ExportArgs& args, std::shared_ptr<ConnectionLock> shared,
                         std::string* err) {
  std::string target, temp;
  if (!export_target(args.filename, &target, err)) return false;
  DbLock hold(*shared);
  if (hold.closing(err)) return false;
  if (is_database_file(hold.db(), target)) {
    *err = EXPORT_ONTO_DATABASE_TEXT;
    return false;
  }
  const int fd = create_beside(target, &temp, err);
  if (fd < 0) return false;
  OutFile out(fd, temp);
  const std::string encoding_name = args.encoding.value_or("UTF-8");
  const OutEncoding enc = output_encoding(encoding_name);
  const bool quote_all = args.quote_all.value_or(true);
  const char* eol = line_ending_bytes(args.line_ending);
  if (args.bom.value_or(true) && is_utf8_name(encoding_name)) out.buffer()->append("\xEF\xBB\xBF");

  const std::string sql = export_query(args);
  Stmt st;
  if (!prepare_single(hold.db(), sql, &st, err)) return false;
  std::vector<int> index(args.columns.size());
  for (size_t k = 0; k < args.columns.size(); ++k) index[k] = column_index(st.get(), args.columns[k]);
  std::string quoted;  // reused for values that go through an encoder
  std::string* buf = out.buffer();
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    if (hold.closing(err)) return false;
    for (size_t k = 0; k < args.columns.size(); ++k) {
      if (index[k] < 0) {
        *err = "Invalid column name: " + args.columns[k];
        return false;
      }
      std::string_view value;
      if (!column_text(st.get(), index[k], args.columns[k], &value, err)) return false;
      if (k > 0) buf->push_back(',');
      const bool quote = quote_all || needs_quotes(value);
      if (enc == OutEncoding::Utf8) {
        if (quote) {
          append_quoted(buf, value);
        } else {
          buf->append(value);
        }
      } else {
        Encoding legacy = enc == OutEncoding::ShiftJis ? Encoding::ShiftJis : Encoding::EucJp;
        if (quote) {
          quoted.clear();
          append_quoted(&quoted, value);
          value = quoted;
        }
        encode_legacy(legacy, value, buf);
      }
    }
    buf->append(eol);
    if (!out.maybe_flush(err)) return false;
  }
  if (rc != SQLITE_DONE) {
    *err = sqlite3_errmsg(hold.db());
    return false;
  }
  if (!out.replace(target, err)) return false;
  window->emit_event(EVENT_FINISH, "null");
  return true;
}

bool export_worker(const WindowHandle& window, const ExportArgs& args, std::shared_ptr<ConnectionLock> shared,
                   std::string* err) {
  auto body = [&](std::string* e) { return write_export(window, args, shared, e); };
  if (run_guarded(*shared, body, err)) return true;
  if (!shared->closing) window->emit_event(EVENT_ERROR, failure_payload("path", args.filename, *err));
  return false;
}

bool invoke_export(DbManager& db, const WindowHandle& window, const ExportArgs& args, std::string* err) {
  if (!path_has_no_nul(args.filename, err)) return false;
  auto body = [window, args, shared = db.share()]() mutable {
    std::string ignored;  // the worker sends its failure to the page
    export_worker(window, args, std::move(shared), &ignored);
  };
  return db.start_worker(std::move(body), err);
}

}  // namespace quor
