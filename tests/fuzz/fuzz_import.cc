// Fuzz target: the bytes as a whole CSV file through the import worker
// (reading, line splitting, encoding detection, decoding, field splitting,
// number and date values, insertion) into an in-memory sheet.
//
// The file is imported twice: once by the worker from a real file, once read
// through a socket that hands the reader small blocks of sizes drawn from the
// input, so lines and CR LF pairs fall across block ends. Both sheets must be
// the same, and the sheet must be consistent: invoke_info's total is the
// number of rows the page query answers, positions run 1, 2, ..., and every
// col_N_real and col_N_date is what the number and date rules give for the
// col_N text beside it.
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "fuzz_store.h"
#include "fuzz_util.h"
#include "open_worker.h"
#include "records.h"
#include "rapidjson/document.h"
#include "sheet_table.h"
#include "sql.h"
#include "values.h"

namespace quor::fuzz {
namespace {

constexpr char WHOLE[] = "Tfuzzwhole";
constexpr char PARTS[] = "Tfuzzparts";
// The largest block the writer sends, and so the most one read asks for.
constexpr size_t MAX_PACKET = 40;

DbManager& db() {
  static std::unique_ptr<DbManager> m = make_store();
  return *m;
}

void drop(const char* table) {
  std::string err;
  DbLock hold = db().lock();
  FUZZ_CHECK(execute_single(hold.db(), "DROP TABLE IF EXISTS " + quote_ident(table), &err), "%s", err.c_str());
}

// The worker itself, on a memory file named by its /proc path.
bool import_whole(const uint8_t* data, size_t size, const WindowHandle& window, std::string* err) {
  int fd = memfd_create("csv", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0, "memfd_create: %s", strerror(errno));
  FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size), "write");
  bool ok = open_worker(window, WHOLE, "/proc/self/fd/" + std::to_string(fd), db().share(), err);
  close(fd);
  return ok;
}

// Sends data into fd in packets of sizes drawn from seed, then closes fd.
// One thread for the whole run: a thread per input would cost more than the
// input's import under AddressSanitizer.
class PacketWriter {
 public:
  PacketWriter() : thread_([this] { loop(); }) { thread_.detach(); }

  void start(int fd, const uint8_t* data, size_t size, uint64_t seed) {
    std::lock_guard<std::mutex> hold(mutex_);
    job_ = {fd, data, size, seed};
    pending_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return !pending_; });
  }

 private:
  struct Job {
    int fd;
    const uint8_t* data;
    size_t size;
    uint64_t seed;
  };
  void loop() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return pending_; });
        job = job_;
      }
      std::mt19937_64 rng(job.seed);
      size_t at = 0;
      while (at < job.size) {
        size_t n = rng() % 4 == 0 ? 1 + rng() % 3 : 1 + rng() % MAX_PACKET;  // never 0: an empty packet reads as the end
        n = std::min(n, job.size - at);
        if (send(job.fd, job.data + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;  // the reader gave up
        at += n;
      }
      close(job.fd);
      std::lock_guard<std::mutex> hold(mutex_);
      pending_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_{};
  bool pending_ = false;
  std::thread thread_;
};

// The table of the import in parts, made with the whole import's columns in
// one statement, and those columns as the import's own lists: the rows must
// come out the same (a row stored before a wider line has empty texts where
// the whole import has NULL), and a second run of every ALTER TABLE would
// cost most of an input's time.
bool make_parts_table(ImportState* st, std::string* err) {
  DbLock hold = db().lock();
  Stmt info;
  if (!prepare_single(hold.db(), "SELECT name, type FROM pragma_table_info(" + quote_ident(WHOLE) + ") WHERE cid > 2",
                      &info, err)) {
    return false;
  }
  std::string sql = "CREATE TABLE " + quote_ident(PARTS) +
                    " (id INTEGER PRIMARY KEY AUTOINCREMENT, ordinal REAL, deleted_at INTEGER DEFAULT NULL";
  while (sqlite3_step(info.get()) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0));
    sql += ", " + quote_ident(name) + " " + reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
    std::vector<std::string>* list = name.ends_with("_real")   ? &st->real_columns
                                     : name.ends_with("_date") ? &st->date_columns
                                                               : &st->text_columns;
    list->push_back(name);
  }
  return execute_single(hold.db(), sql + ")", err);
}

// The worker's steps, reading a packet socket: each read gives exactly one
// block as the writer sent it, whatever the timing.
bool import_in_parts(const uint8_t* data, size_t size, const WindowHandle& window, std::string* err) {
  static PacketWriter& writer = *new PacketWriter;  // never destroyed: its thread waits for ever
  int pair[2];
  FUZZ_CHECK(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0, "socketpair");
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
  writer.start(pair[1], data, size, seed);
  ImportState st;
  bool ok = make_parts_table(&st, err);
  if (ok) {
    st.table_name = PARTS;
    st.shared_db = db().share();
    st.window = window;
    ok = read_lines(pair[0], &st, err, MAX_PACKET);
    if (ok) {
      DbLock hold = db().lock();
      ok = flush_inserts(&st, hold, err);
    }
  }
  close(pair[0]);
  writer.wait();
  return ok;
}

// Every row of the table, every column, as (type, bytes) in id order; NULL
// as an empty text.
std::vector<std::vector<std::pair<int, std::string>>> dump(const char* table) {
  std::vector<std::vector<std::pair<int, std::string>>> rows;
  DbLock hold = db().lock();
  Stmt st;
  std::string err;
  if (!prepare_single(hold.db(), "SELECT * FROM " + quote_ident(table) + " ORDER BY id", &st, &err)) return rows;
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    std::vector<std::pair<int, std::string>> row;
    for (int i = 0; i < sqlite3_column_count(st.get()); ++i) {
      int type = sqlite3_column_type(st.get(), i);
      const char* p = reinterpret_cast<const char*>(sqlite3_column_blob(st.get(), i));
      std::string bytes = p ? std::string(p, sqlite3_column_bytes(st.get(), i)) : "";
      if (type == SQLITE_FLOAT) {
        double d = sqlite3_column_double(st.get(), i);
        bytes.assign(reinterpret_cast<const char*>(&d), sizeof d);
      } else if (type == SQLITE_INTEGER) {
        bytes = std::to_string(sqlite3_column_int64(st.get(), i));
      }
      if (type == SQLITE_NULL) type = SQLITE_TEXT;  // see make_parts_table
      row.emplace_back(type, std::move(bytes));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> column_names(const char* table) {
  std::vector<std::string> names;
  DbLock hold = db().lock();
  Stmt st;
  std::string err;
  prepare_single(hold.db(), "SELECT name FROM pragma_table_info(" + quote_ident(table) + ")", &st, &err);
  while (st && sqlite3_step(st.get()) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
  }
  return names;
}

struct Answer {
  bool ok = false;
  std::string body;
};

Answer call(const std::string& name, const std::string& args) {
  Answer a;
  int answers = 0;
  Invocation inv;
  inv.name = name;
  inv.args_json = args;
  inv.window = std::make_shared<RecordingWindow>();
  inv.respond = [&](bool ok, std::string body) {
    ++answers;
    a.ok = ok;
    a.body = std::move(body);
  };
  EngineContext ctx;
  FUZZ_CHECK(dispatch_command(inv, db(), ctx), "%s not handled", name.c_str());
  FUZZ_CHECK(answers == 1, "%s answered %d times", name.c_str(), answers);
  return a;
}

// most_rows: the rows the file can give at most (a line break at its very
// end gives none).
void check_sheet(size_t line_breaks, size_t most_rows) {
  const std::string table = WHOLE;
  Answer info = call("invoke_info", "{\"table\":\"" + table + "\"}");
  FUZZ_CHECK(info.ok, "invoke_info: %s", info.body.c_str());
  rapidjson::Document d;
  d.Parse(info.body.data(), info.body.size());
  FUZZ_CHECK(!d.HasParseError() && d.IsObject(), "invoke_info answer: %s", info.body.c_str());
  const int64_t total = d["total"].GetInt64();
  const auto& columns = d["columns"];
  const size_t c = columns.Size();
  for (size_t k = 0; k < c; ++k) {
    FUZZ_CHECK(columns[k].GetString() == "col_" + std::to_string(k + 1), "column %zu is %s", k, columns[k].GetString());
  }
  FUZZ_CHECK(static_cast<uint64_t>(total) <= most_rows, "%lld rows from %zu line breaks, at most %zu",
             static_cast<long long>(total), line_breaks, most_rows);

  // The table: the ordinal, then per column its text, number and date.
  std::string what = "ordinal";
  for (size_t k = 1; k <= c; ++k) {
    std::string n = std::to_string(k);
    what += ", \"col_" + n + "\", \"col_" + n + "_real\", \"col_" + n + "_date\"";
  }
  std::vector<std::vector<std::string>> texts;  // NULL as ""
  {
    DbLock hold = db().lock();
    Stmt st;
    std::string err;
    FUZZ_CHECK(prepare_single(hold.db(), "SELECT " + what + " FROM " + quote_ident(table) + " ORDER BY ordinal, id",
                              &st, &err),
               "%s", err.c_str());
    double last_ordinal = 0;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
      double ordinal = sqlite3_column_double(st.get(), 0);
      FUZZ_CHECK(ordinal > last_ordinal && ordinal == static_cast<double>(static_cast<uint64_t>(ordinal)) &&
                     ordinal <= static_cast<double>(line_breaks + 1),
                 "ordinal %g after %g", ordinal, last_ordinal);
      last_ordinal = ordinal;
      std::vector<std::string> row;
      for (size_t k = 0; k < c; ++k) {
        int at = 1 + 3 * static_cast<int>(k);
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), at));
        std::string text = p ? std::string(p, sqlite3_column_bytes(st.get(), at)) : "";
        FUZZ_CHECK(utf8_ok(text), "col_%zu of row %g is not UTF-8", k + 1, ordinal);
        double real = 0;
        int64_t date = 0;
        bool has_real = p && real_value(text, &real);
        bool has_date = p && date_value(text, &date);
        FUZZ_CHECK(sqlite3_column_type(st.get(), at + 1) == (has_real ? SQLITE_FLOAT : SQLITE_NULL),
                   "col_%zu_real of row %g beside \"%s\"", k + 1, ordinal, text.c_str());
        if (has_real) {
          double stored = sqlite3_column_double(st.get(), at + 1);
          // By value: SQLite keeps a whole REAL as an integer, so -0 comes back as 0.
          FUZZ_CHECK(stored == real, "col_%zu_real %g, not %g", k + 1, stored, real);
        }
        FUZZ_CHECK(sqlite3_column_type(st.get(), at + 2) == (has_date ? SQLITE_INTEGER : SQLITE_NULL),
                   "col_%zu_date of row %g beside \"%s\"", k + 1, ordinal, text.c_str());
        if (has_date) {
          FUZZ_CHECK(sqlite3_column_int64(st.get(), at + 2) == date, "col_%zu_date of row %g", k + 1, ordinal);
        }
        row.push_back(std::move(text));
      }
      texts.push_back(std::move(row));
    }
  }
  FUZZ_CHECK(static_cast<int64_t>(texts.size()) == total, "%zu rows, total %lld", texts.size(),
             static_cast<long long>(total));
  if (c == 0) return;  // a page query needs a column

  std::string cols = "[";
  for (size_t k = 1; k <= c; ++k) cols += (k > 1 ? ",\"col_" : "\"col_") + std::to_string(k) + "\"";
  cols += "]";
  Answer page = call("invoke_select", "{\"table\":\"" + table + "\",\"columns\":" + cols +
                                          ",\"offset\":0,\"limit\":0,\"order\":{},\"filters\":[]}");
  FUZZ_CHECK(page.ok, "invoke_select: %s", page.body.c_str());
  rapidjson::Document p;
  p.Parse(page.body.data(), page.body.size());
  FUZZ_CHECK(!p.HasParseError() && p.IsObject(), "invoke_select answer is not JSON");
  FUZZ_CHECK(p["total"].GetInt64() == total, "select total %lld, info total %lld",
             static_cast<long long>(p["total"].GetInt64()), static_cast<long long>(total));
  const auto& data = p["data"];
  FUZZ_CHECK(static_cast<int64_t>(data.Size()) == total, "the page has %u rows of %lld", data.Size(),
             static_cast<long long>(total));
  const auto& ordinals = p["ordinals"];
  for (rapidjson::SizeType r = 0; r < data.Size(); ++r) {
    FUZZ_CHECK(ordinals[r].GetDouble() == r + 1.0, "position %g at row %u", ordinals[r].GetDouble(), r);
    for (size_t k = 0; k < c; ++k) {
      std::string_view cell(data[r][k].GetString(), data[r][k].GetStringLength());
      FUZZ_CHECK(cell == texts[r][k], "page cell %u,%zu differs from the table", r, k);
    }
  }
}

}  // namespace
}  // namespace quor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor;
  using namespace quor::fuzz;
  auto window = std::make_shared<RecordingWindow>();
  std::string err_whole, err_parts;
  bool ok_whole = import_whole(data, size, window, &err_whole);
  auto events = window->take();
  bool ok_parts = import_in_parts(data, size, window, &err_parts);

  FUZZ_CHECK(ok_whole == ok_parts, "whole: %s / in parts: %s", err_whole.c_str(), err_parts.c_str());
  // At most one "emit-first", then exactly one "emit-open" or one
  // "emit-error" with the error, and nothing after it.
  size_t firsts = 0, opens = 0, errors = 0;
  for (const auto& e : events) {
    firsts += e.first == EVENT_FIRST;
    opens += e.first == EVENT_OPEN;
    errors += e.first == EVENT_ERROR;
  }
  FUZZ_CHECK(firsts <= 1 && opens == (ok_whole ? 1u : 0u) && errors == (ok_whole ? 0u : 1u) &&
                 firsts + opens + errors == events.size(),
             "%zu emit-first, %zu emit-open, %zu emit-error", firsts, opens, errors);
  FUZZ_CHECK(ok_whole || events.back().second == failure_payload("table", WHOLE, err_whole), "emit-error payload %s",
             events.back().second.c_str());
  FUZZ_CHECK(column_names(WHOLE) == column_names(PARTS), "the two imports made different columns");
  FUZZ_CHECK(dump(WHOLE) == dump(PARTS), "the two imports stored different rows");

  size_t line_breaks = 0;
  for (size_t i = 0; i < size; ++i) line_breaks += data[i] == '\n' || data[i] == '\r';
  // An empty file or a lone byte order mark has no rows; a final line break
  // adds none.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool nothing = bytes.empty() || bytes == "\xEF\xBB\xBF" || bytes == "\xFF\xFE" || bytes == "\xFE\xFF";
  const bool final_break = !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
  check_sheet(line_breaks, nothing ? 0 : line_breaks + (final_break ? 0 : 1));

  drop(WHOLE);
  drop(PARTS);
  return 0;
}
