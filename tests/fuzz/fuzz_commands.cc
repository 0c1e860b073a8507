// Fuzz target: the bytes as the JSON text of one request's arguments, sent
// with each of the twelve command names through dispatch_command, on a store
// that holds one small sheet.
//
// Every call is handled and answered exactly once, with JSON on success and
// an error text otherwise (both valid UTF-8 when the request was); the sheet
// is the same afterwards unless the command is one that changes it
// (invoke_update, invoke_remove, invoke_table_name_change and the console).
//
// File effects stay in a scratch folder, the working directory: a path
// argument of invoke_open, invoke_export or invoke_to_file_base is used only
// when it is a plain file name there; any other path skips that command,
// since it would read or write files anywhere. Workers run inline, each
// within its command's call, so every event has come when the call returns. The
// harness connection allows no attached databases (ATTACH and VACUUM INTO
// would write anywhere) and, since the console runs what it is given,
// bounds the size of values so a statement cannot exhaust memory. A sheet
// of more than MAX_CREATE_CELLS cells, or of more than MAX_CREATE_COLUMNS
// columns that a sheet table could still hold, is not created: the work
// grows with the size asked for, by design (each column is three schema
// changes). Wider sheets are asked for, since they are refused at once.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "fuzz_store.h"
#include "fuzz_util.h"
#include "rapidjson/document.h"
#include "sheet_schema.h"
#include "sql.h"

namespace quor::fuzz {
namespace {

constexpr uint64_t MAX_CREATE_CELLS = 20000;
constexpr uint64_t MAX_CREATE_COLUMNS = 40;

const char* const COMMANDS[] = {
    "invoke_init",   "invoke_open",         "invoke_create_sheet",   "invoke_info",
    "invoke_select", "invoke_update",       "invoke_remove",         "invoke_export",
    "invoke_to_file_base", "invoke_to_memory_base", "invoke_table_name_change", "invoke_query_console",
};

DbManager& db() {
  static std::unique_ptr<DbManager> m = [] {
    auto d = make_store();
    d->run_workers_inline();
    return d;
  }();
  return *m;
}

void run_sql(sqlite3* c, const char* sql) {
  char* msg = nullptr;
  FUZZ_CHECK(sqlite3_exec(c, sql, nullptr, nullptr, &msg) == SQLITE_OK, "%s: %s", sql, msg ? msg : "");
}

void limit_connection(sqlite3* c) {
  sqlite3_limit(c, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(c, SQLITE_LIMIT_LENGTH, 1 << 20);
}

// A fresh in-memory database holding the sheet: 3 columns of the imported
// layout, 4 live rows and a deleted one.
void reset_store() {
  std::string err;
  SqliteHandle fresh = open_connection(":memory:", &err);
  FUZZ_CHECK(fresh, "%s", err.c_str());
  limit_connection(fresh.get());
  run_sql(fresh.get(),
          "CREATE TABLE Tsheet001 (id INTEGER PRIMARY KEY AUTOINCREMENT, ordinal REAL, deleted_at INTEGER DEFAULT NULL);"
          "CREATE INDEX Tsheet001_index ON Tsheet001 (id);"
          "CREATE INDEX Tsheet001_ordinal_index ON Tsheet001 (ordinal);"
          "CREATE INDEX Tsheet001_deleted_at_index ON Tsheet001 (deleted_at);"
          "ALTER TABLE Tsheet001 ADD COLUMN col_1 TEXT; ALTER TABLE Tsheet001 ADD COLUMN col_2 TEXT;"
          "ALTER TABLE Tsheet001 ADD COLUMN col_3 TEXT;"
          "ALTER TABLE Tsheet001 ADD COLUMN col_1_real REAL; ALTER TABLE Tsheet001 ADD COLUMN col_2_real REAL;"
          "ALTER TABLE Tsheet001 ADD COLUMN col_3_real REAL;"
          "ALTER TABLE Tsheet001 ADD COLUMN col_1_date INTEGER; ALTER TABLE Tsheet001 ADD COLUMN col_2_date INTEGER;"
          "ALTER TABLE Tsheet001 ADD COLUMN col_3_date INTEGER;"
          "INSERT INTO Tsheet001 (ordinal, deleted_at, col_1, col_2, col_3, col_1_real, col_3_date) VALUES"
          " (1, NULL, '12', 'りんご', '2024-01-05', 12, 1704412800),"
          " (2, NULL, '-3.5', 'a,b', '', -3.5, NULL),"
          " (2.5, 1700000000, 'gone', NULL, NULL, NULL, NULL),"
          " (3, NULL, 'x\"y', '', '1969-12-31', NULL, -86400),"
          " (4, NULL, NULL, '東京', 'z', NULL, NULL);");
  DbLock hold = db().lock();
  hold.replace(std::move(fresh));
}

// The sheet's schema and rows, and whether a transaction is open.
std::string fingerprint() {
  DbLock hold = db().lock();
  std::string out = sqlite3_get_autocommit(hold.db()) ? "auto;" : "txn;";
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "SELECT group_concat(s, '|') FROM ("
      " SELECT type || name || coalesce(sql, '') AS s FROM sqlite_schema WHERE tbl_name = 'Tsheet001'"
      " UNION ALL SELECT quote(id) || quote(ordinal) || quote(deleted_at) || quote(col_1) || quote(col_2) ||"
      "  quote(col_3) || quote(col_1_real) || quote(col_2_real) || quote(col_3_real) || quote(col_1_date) ||"
      "  quote(col_2_date) || quote(col_3_date) FROM Tsheet001)";
  if (sqlite3_prepare_v2(hold.db(), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
      sqlite3_column_text(st, 0)) {
    out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  } else {
    out += "unreadable";
  }
  sqlite3_finalize(st);
  return out;
}

// Tables, indexes, views and triggers other than the sheet's, or a file-based
// connection: the store is then set up again.
bool store_changed() {
  DbLock hold = db().lock();
  sqlite3_stmt* st = nullptr;
  bool changed = true;
  if (sqlite3_prepare_v2(hold.db(), "SELECT count(*) FROM sqlite_schema WHERE tbl_name <> 'Tsheet001'", -1, &st,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    changed = sqlite3_column_int64(st, 0) != 0;
  }
  sqlite3_finalize(st);
  const char* file = sqlite3_db_filename(hold.db(), "main");
  return changed || (file && *file);
}

// A path the harness lets reach the file system: a plain name in the folder.
bool plain_name(const rapidjson::Value& v) {
  if (!v.IsString() || v.GetStringLength() == 0 || v.GetStringLength() > 64) return false;
  std::string_view s(v.GetString(), v.GetStringLength());
  if (s[0] == '.' || s[0] == '-') return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// False when the command would touch files outside the folder, or build a
// sheet larger than the harness allows.
bool allowed(std::string_view name, const rapidjson::Document& args) {
  const char* path_key = name == "invoke_export" ? "filename"
                         : (name == "invoke_open" || name == "invoke_to_file_base") ? "file"
                                                                                     : nullptr;
  if (!args.IsObject()) return true;  // nothing is decoded: a missing-key error
  if (path_key) {
    for (const auto& m : args.GetObject()) {
      if (m.name == path_key && m.value.IsString() && !plain_name(m.value)) return false;
    }
  }
  if (name == "invoke_create_sheet") {
    uint64_t column = 0, record = 0;
    for (const auto& m : args.GetObject()) {
      if (m.name == "column" && m.value.IsUint()) column = m.value.GetUint();
      if (m.name == "record" && m.value.IsUint()) record = m.value.GetUint();
    }
    if (column > MAX_SHEET_COLUMNS) return true;  // refused before any work
    if (column > MAX_CREATE_COLUMNS || column * record > MAX_CREATE_CELLS) return false;
  }
  return true;
}

bool changes_sheet(std::string_view name) {
  return name == "invoke_update" || name == "invoke_remove" || name == "invoke_table_name_change" ||
         name == "invoke_query_console";
}

void clear_folder() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(".", ec)) std::filesystem::remove_all(e.path(), ec);
}

void setup_once() {
  static bool done = [] {
    std::string tmpl = scratch_folder_template("quor-fuzz-commands");
    FUZZ_CHECK(mkdtemp(tmpl.data()), "mkdtemp");
    FUZZ_CHECK(chdir(tmpl.c_str()) == 0, "chdir");
    static std::string made = tmpl;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    reset_store();
    return true;
  }();
  (void)done;
}

}  // namespace
}  // namespace quor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor;
  using namespace quor::fuzz;
  setup_once();
  const std::string args(reinterpret_cast<const char*>(data), size);
  rapidjson::Document parsed;
  parsed.Parse(args.data(), args.size());
  if (parsed.HasParseError()) parsed.SetNull();
  const bool utf8_request = utf8_ok(args);
  EngineContext ctx;
  ctx.file_args = {"a.csv", "データ.csv"};
  const std::string before = fingerprint();

  for (const char* name : COMMANDS) {
    if (!allowed(name, parsed)) continue;
    int answers = 0;
    bool ok = false;
    std::string body;
    Invocation inv;
    inv.name = name;
    inv.args_json = args;
    inv.window = std::make_shared<RecordingWindow>();
    inv.respond = [&](bool o, std::string b) {
      ++answers;
      ok = o;
      body = std::move(b);
    };
    FUZZ_CHECK(dispatch_command(inv, db(), ctx), "%s not handled", name);
    FUZZ_CHECK(answers == 1, "%s answered %d times", name, answers);
    if (ok) {
      rapidjson::Document answer;
      answer.Parse(body.data(), body.size());
      FUZZ_CHECK(!answer.HasParseError(), "%s answered no JSON: %s", name, body.c_str());
    } else {
      FUZZ_CHECK(!body.empty(), "%s failed without an error text", name);
    }
    if (utf8_request) FUZZ_CHECK(utf8_ok(body), "%s answered ill-formed UTF-8", name);
    {
      DbLock hold = db().lock();
      limit_connection(hold.db());  // a mode switch brings a new connection
    }
    if (fingerprint() != before) {
      FUZZ_CHECK(changes_sheet(name), "%s changed the sheet", name);
      reset_store();
    }
  }
  // SQL of the console or of an edit may leave settings behind that no
  // fingerprint shows; the next input starts from the same store.
  bool ran_sql = false;
  if (parsed.IsObject()) {
    for (const auto& m : parsed.GetObject()) {
      ran_sql |= (m.name == "query" && m.value.IsString()) || (m.name == "list" && m.value.IsArray());
    }
  }
  if (ran_sql || store_changed()) reset_store();
  clear_folder();
  return 0;
}
