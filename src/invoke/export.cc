// invoke_export and its worker: writes chosen columns of a sheet's live rows
// in sheet order to a CSV file, under one hold of the lock, then sends
// "emit-finish"; a failure sends "emit-error". A quoted value is written in double quotes with its own
// double quotes doubled; with quoting off only the values that need it are.
//
// Output goes through one buffer written out in blocks; memory stays bounded
// however large the sheet. On a failure the bytes produced so far are still
// written before the file is closed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands.h"
#include "csv_bytes.h"
#include "export_worker.h"
#include "sheet_schema.h"
#include "sql.h"
#include "text_codec.h"

namespace quor {

namespace {

constexpr size_t WRITE_BLOCK_BYTES = 1 << 20;

// The output file with its write buffer.
class OutFile {
 public:
  explicit OutFile(int fd) : fd_(fd) { buf_.reserve(WRITE_BLOCK_BYTES + 4096); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() {
    if (fd_ >= 0) {
      std::string ignored;
      flush(&ignored);
      close(fd_);
    }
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
        *err = std::string("cannot write the file: ") + strerror(errno);
        buf_.clear();
        return false;
      }
      done += static_cast<size_t>(n);
    }
    buf_.clear();
    return true;
  }

 private:
  int fd_;
  std::string buf_;
};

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
    sql += " LIMIT " + std::to_string(args.limit) + " OFFSET " + std::to_string(args.offset);
  }
  return sql;
}

static bool write_export(const WindowHandle& window, const ExportArgs& args, std::shared_ptr<ConnectionLock> shared,
                         std::string* err) {
  int fd = open(args.filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *err = std::string("cannot create the file: ") + strerror(errno);
    return false;
  }
  OutFile out(fd);
  const std::string encoding_name = args.encoding.value_or("UTF-8");
  const OutEncoding enc = output_encoding(encoding_name);
  const bool quote_all = args.quote_all.value_or(true);
  const char* eol = line_ending_bytes(args.line_ending);
  if (args.bom.value_or(true) && is_utf8_name(encoding_name)) {
    out.buffer()->append("\xEF\xBB\xBF");
    if (!out.flush(err)) return false;
  }

  DbLock hold(*shared);
  if (hold.closing(err)) return false;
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
  if (!out.flush(err)) return false;
  window->emit_event(EVENT_FINISH, "null");
  return true;
}

bool export_worker(const WindowHandle& window, const ExportArgs& args, std::shared_ptr<ConnectionLock> shared,
                   std::string* err) {
  if (write_export(window, args, shared, err)) return true;
  if (!shared->closing) window->emit_event(EVENT_ERROR, failure_payload("path", args.filename, *err));
  return false;
}

bool invoke_export(DbManager& db, const WindowHandle& window, const ExportArgs& args, std::string* err) {
  auto body = [window, args, shared = db.share()]() mutable {
    std::string ignored;  // the worker sends its failure to the page
    export_worker(window, args, std::move(shared), &ignored);
  };
  return db.start_worker(std::move(body), err);
}

}  // namespace quor
