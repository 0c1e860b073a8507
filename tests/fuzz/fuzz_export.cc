// Fuzz target: the export worker on a sheet of random rows (texts valid and
// invalid UTF-8, NULLs, now and then a number or a blob where a text belongs,
// deleted rows, equal ordinals) with random options (encoding names, line
// endings, quoting, byte order mark, all / limit / offset, column lists with
// other letter case, shadow and unknown names).
//
// The file must hold exactly what the export rules give for those rows; when
// a value cannot be written (not text, not UTF-8, no such column) the export
// fails: the file is as it was before (the previous input's export, or
// none), no other file is left in the folder, and "emit-error" is sent in
// place of "emit-finish".
// The same bytes then drive the shared round-trip generator: a sheet written
// by the export and read back by the import gives back its cells.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "export_worker.h"
#include "fuzz_store.h"
#include "fuzz_util.h"
#include "round_trip.h"
#include "sheet_table.h"
#include "sql.h"
#include "text_codec.h"

namespace quor::fuzz {
namespace {

constexpr char TABLE[] = "Tfuzzexp";
constexpr int COLUMNS = 3;

struct Cell {
  enum Kind { Null, Text, Integer, Blob } kind = Null;
  std::string bytes;
};

struct Row {
  int64_t id;
  double ordinal;
  bool deleted;
  Cell cells[COLUMNS];
};

DbManager& db() {
  static std::unique_ptr<DbManager> m = [] {
    std::string err;
    auto d = make_store();
    FUZZ_CHECK(create_sheet_table(*d->share(), TABLE, &err), "%s", err.c_str());
    DbLock hold = d->lock();
    for (const char* suffix : {" TEXT", "_real REAL", "_date INTEGER"}) {
      for (int n = 1; n <= COLUMNS; ++n) {
        std::string name = "col_" + std::to_string(n) + std::string(suffix).substr(0, std::string(suffix).find(' '));
        std::string type = std::string(suffix).substr(std::string(suffix).find(' '));
        FUZZ_CHECK(execute_single(hold.db(), "ALTER TABLE " + quote_ident(TABLE) + " ADD COLUMN " + quote_ident(name) + type, &err),
                   "%s", err.c_str());
      }
    }
    return d;
  }();
  return *m;
}

const std::filesystem::path& folder() {
  static std::filesystem::path dir = [] {
    std::string tmpl = scratch_folder_template("quor-fuzz-export");
    FUZZ_CHECK(mkdtemp(tmpl.data()), "mkdtemp");
    static std::string made = tmpl;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

void store(const std::vector<Row>& rows) {
  DbLock hold = db().lock();
  std::string err;
  FUZZ_CHECK(execute_single(hold.db(), "DELETE FROM " + quote_ident(TABLE), &err), "%s", err.c_str());
  Stmt st;
  FUZZ_CHECK(prepare_single(hold.db(),
                            "INSERT INTO " + quote_ident(TABLE) +
                                " (id, ordinal, deleted_at, col_1, col_2, col_3) VALUES (?, ?, ?, ?, ?, ?)",
                            &st, &err),
             "%s", err.c_str());
  for (const Row& r : rows) {
    sqlite3_bind_int64(st.get(), 1, r.id);
    sqlite3_bind_double(st.get(), 2, r.ordinal);
    if (r.deleted) {
      sqlite3_bind_int64(st.get(), 3, 1700000000);
    } else {
      sqlite3_bind_null(st.get(), 3);
    }
    for (int k = 0; k < COLUMNS; ++k) {
      const Cell& c = r.cells[k];
      int at = 4 + k;
      switch (c.kind) {
        case Cell::Null: sqlite3_bind_null(st.get(), at); break;
        case Cell::Text: sqlite3_bind_text(st.get(), at, c.bytes.data(), static_cast<int>(c.bytes.size()), SQLITE_TRANSIENT); break;
        case Cell::Integer: sqlite3_bind_int64(st.get(), at, 42); break;
        case Cell::Blob: sqlite3_bind_blob(st.get(), at, c.bytes.data(), static_cast<int>(c.bytes.size()), SQLITE_TRANSIENT); break;
      }
    }
    FUZZ_CHECK(sqlite3_step(st.get()) == SQLITE_DONE, "%s", sqlite3_errmsg(hold.db()));
    sqlite3_reset(st.get());
  }
}

// One value as the export rules write it, before encoding: in double quotes
// with its own doubled when quoting is on or when, written bare, a comma,
// quote or line break in it would change the file's fields.
std::string expected_value(std::string_view value, bool quote_all) {
  const bool quote = quote_all || value.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// What a column name reads in a live row: its text, or nothing when the
// export cannot write it.
std::optional<std::string> value_of(const Row& r, std::string_view name) {
  const std::string n = ascii_lower(name);
  if (n == "deleted_at") return "";
  for (int k = 0; k < COLUMNS; ++k) {
    const std::string col = "col_" + std::to_string(k + 1);
    if (n == col + "_real" || n == col + "_date") return "";
    if (n != col) continue;
    const Cell& c = r.cells[k];
    if (c.kind == Cell::Null) return "";
    if (c.kind == Cell::Integer) return "42";  // a TEXT column keeps a number as its text
    if (c.kind == Cell::Text && utf8_ok(c.bytes)) return c.bytes;
    return std::nullopt;
  }
  return std::nullopt;  // id, ordinal (numbers) and unknown names
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream got;
  got << f.rdbuf();
  return got.str();
}

// The file the export should write, and whether it ends early.
std::string expected_file(const std::vector<Row>& rows, const ExportArgs& a, bool* complete) {
  const std::string encoding = a.encoding.value_or("UTF-8");
  std::string out;
  if (a.bom.value_or(true) && ascii_lower(encoding) == "utf-8") out = "\xEF\xBB\xBF";
  const bool quote = a.quote_all.value_or(true);
  const char* eol = a.line_ending == "\\n" ? "\n" : a.line_ending == "\\r" ? "\r" : "\r\n";
  std::vector<const Row*> live;
  for (const Row& r : rows) {
    if (!r.deleted) live.push_back(&r);
  }
  std::stable_sort(live.begin(), live.end(), [](const Row* x, const Row* y) {
    return x->ordinal != y->ordinal ? x->ordinal < y->ordinal : x->id < y->id;
  });
  size_t from = 0, count = live.size();
  if (!a.all.value_or(false) && a.limit > 0) {
    from = std::min<size_t>(a.offset, live.size());
    count = std::min<size_t>(a.limit, live.size() - from);
  }
  *complete = true;
  for (size_t i = from; i < from + count; ++i) {
    for (size_t k = 0; k < a.columns.size(); ++k) {
      std::optional<std::string> v = value_of(*live[i], a.columns[k]);
      if (!v) {
        *complete = false;
        return out;
      }
      if (k > 0) out.push_back(',');
      std::string written = expected_value(*v, quote);
      if (encoding == "Shift-JIS" || encoding == "EUC-JP") {
        encode_legacy(encoding == "Shift-JIS" ? Encoding::ShiftJis : Encoding::EucJp, written, &out);
      } else {
        out += written;
      }
    }
    out += eol;
  }
  return out;
}

template <typename T>
std::optional<T> maybe(FuzzedDataProvider& in, std::initializer_list<T> choices) {
  size_t pick = in.ConsumeIntegralInRange<size_t>(0, choices.size());
  if (pick == choices.size()) return std::nullopt;
  return *(choices.begin() + pick);
}

}  // namespace
}  // namespace quor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor;
  using namespace quor::fuzz;
  FuzzedDataProvider in(data, size);
  ExportArgs a;
  a.filename = (folder() / "out.csv").string();
  a.table = TABLE;
  a.encoding = maybe<std::string>(in, {"UTF-8", "utf-8", "UTF8", "Shift-JIS", "EUC-JP", "Shift_JIS", "shift-jis", ""});
  a.line_ending = maybe<std::string>(in, {"\\n", "\\r", "\\r\\n", "\n", "", "\\N"});
  a.quote_all = maybe(in, {true, false});
  a.bom = maybe(in, {true, false});
  a.all = maybe(in, {true, false});
  a.limit = in.ConsumeIntegralInRange<uint64_t>(0, 9);
  a.offset = in.ConsumeIntegralInRange<uint64_t>(0, 9);
  static const char* const NAMES[] = {"col_1", "col_2", "col_3", "COL_2", "Col_3", "deleted_at",
                                      "col_1_real", "col_2_date", "id", "ordinal", "nosuch"};
  const size_t ncols = in.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t k = 0; k < ncols; ++k) {
    // Mostly the data columns; now and then a name the export cannot write.
    size_t pick = in.ConsumeIntegralInRange<size_t>(0, 15);
    a.columns.push_back(pick < 11 ? NAMES[pick] : NAMES[pick % 3]);
  }
  std::vector<Row> rows(in.ConsumeIntegralInRange<size_t>(0, 8));
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& r = rows[i];
    r.id = static_cast<int64_t>(i) * 3 + in.ConsumeIntegralInRange<int64_t>(1, 3);
    r.ordinal = in.ConsumeIntegralInRange<int>(0, 5) + (in.ConsumeBool() ? 0.5 : 0.0);
    r.deleted = in.ConsumeIntegralInRange<int>(0, 4) == 0;
    for (Cell& c : r.cells) {
      int kind = in.ConsumeIntegralInRange<int>(0, 19);
      c.kind = kind == 0 ? Cell::Null : kind == 1 ? Cell::Integer : kind == 2 ? Cell::Blob : Cell::Text;
      c.bytes = in.ConsumeRandomLengthString(40);
    }
  }
  store(rows);

  auto window = std::make_shared<RecordingWindow>();
  std::string err;
  const std::string before = read_file(a.filename);
  bool ok = export_worker(window, a, db().share(), &err);
  bool complete = false;
  std::string expected = expected_file(rows, a, &complete);
  if (!complete) expected = before;
  const std::string got = read_file(a.filename);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder())) files += e.path().filename() != "out.csv" && e.path().filename() != "trip.csv";
  FUZZ_CHECK(files == 0, "%zu files beside the export", files);
  auto events = window->take();
  FUZZ_CHECK(ok == complete, "export %s: %s", ok ? "ended" : "failed", err.c_str());
  FUZZ_CHECK(events.size() == 1 && events[0].first == (ok ? EVENT_FINISH : EVENT_ERROR), "%zu events", events.size());
  FUZZ_CHECK(ok || events[0].second == failure_payload("path", a.filename, err), "emit-error payload %s",
             events[0].second.c_str());
  if (got != expected) {
    auto hex = [](const std::string& s) {
      std::string h;
      for (unsigned char c : s) h += "0123456789abcdef"[c >> 4], h += "0123456789abcdef"[c & 15], h += ' ';
      return h;
    };
    FUZZ_CHECK(false, "the file differs from the rules:\n got      %s\n expected %s\n encoding %s, quote %d, bom %d",
               hex(got).c_str(), hex(expected).c_str(), a.encoding.value_or("(none)").c_str(),
               a.quote_all.value_or(-1), a.bom.value_or(-1));
  }
  
  round_trip::Draws draws(data, size);
  const std::vector<round_trip::ExportChoice> cycle = round_trip::draw_cycle(draws);
  const round_trip::Cells cells = round_trip::draw_cells(draws, cycle);
  static std::unique_ptr<DbManager> trips = make_store();
  const std::string trip = round_trip::check_round_trip(*trips, cells, cycle, (folder() / "trip.csv").string());
  FUZZ_CHECK(trip.empty(), "round trip: %s", trip.c_str());
  return 0;
}
