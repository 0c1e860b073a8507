// dispatch_command: matches the name, decodes the arguments by key in the
// order of the command table, runs the body and answers once.
#include "dispatch.h"

#include "args.h"
#include "commands.h"
#include "json_out.h"

namespace quor {

namespace {

// Call bundles one invocation with the engine state and an ArgReader built for it, so each run_
// function can read keys and, on a failed read, send the reader's recorded text through
// reject_decode.
struct Call {
  const Invocation& inv;
  DbManager& db;
  const EngineContext& ctx;
  ArgReader args;
};

// Every answer goes through inv.respond, which answers the call once; each run_ function returns
// right after the one answer its path chooses.
void answer(const Call& c, bool ok, std::string body) { c.inv.respond(ok, std::move(body)); }
void answer_null(const Call& c) { answer(c, true, "null"); }
void answer_text(const Call& c, const std::string& s) {
  std::string json;
  json_string(&json, s);
  answer(c, true, std::move(json));
}
// The || chains stop at the first failed read, so the text sent names only the first bad key, in
// the form "invalid args `KEY` for command `NAME`: REASON".
void reject_decode(const Call& c) { answer(c, false, c.args.error()); }

// invoke_init reads no arguments; its answer is the command-line file arguments as a JSON array of
// strings.
void run_init(Call& c) {
  std::vector<std::string> files;
  std::string err;
  if (!invoke_init(c.ctx, &files, &err)) return answer(c, false, err);
  std::string json;
  json_string_array(&json, files);
  answer(c, true, std::move(json));
}

// The table name is answered as soon as the import worker starts; the page learns of the end
// through "emit-open" or "emit-error".
void run_open(Call& c) {
  std::string file, table, err;
  if (!c.args.text("file", &file)) return reject_decode(c);
  if (!invoke_open(c.db, c.inv.window, file, &table, &err)) return answer(c, false, err);
  answer_text(c, table);
}

void run_create_sheet(Call& c) {
  uint32_t column = 0, record = 0;
  std::string table, err;
  if (!c.args.u32("column", &column) || !c.args.u32("record", &record)) return reject_decode(c);
  if (!invoke_create_sheet(c.db, c.inv.window, column, record, &table, &err)) return answer(c, false, err);
  answer_text(c, table);
}

void run_info(Call& c) {
  std::string table, err;
  if (!c.args.text("table", &table)) return reject_decode(c);
  SheetInfoResult r;
  if (!invoke_info(c.db, table, &r, &err)) return answer(c, false, err);
  std::string json;
  write_json(&json, r);
  answer(c, true, std::move(json));
}

void run_select(Call& c) {
  SelectArgs a;
  // Keys are read in this order, so a call with several bad keys is rejected for the first of
  // table, columns, offset, limit, order, filters.
  if (!c.args.text("table", &a.table) || !c.args.texts("columns", &a.columns) ||
      !c.args.u64("offset", "u64", &a.offset) || !c.args.u64("limit", "u64", &a.limit) ||
      !c.args.text_map("order", &a.order) || !c.args.filters("filters", &a.filters)) {
    return reject_decode(c);
  }
  SheetSelectResult r;
  std::string err;
  if (!invoke_select(c.db, a, &r, &err)) return answer(c, false, err);
  std::string json;
  write_json(&json, r);
  answer(c, true, std::move(json));
}

void run_update(Call& c) {
  std::string table, err;
  std::vector<std::string> list;
  if (!c.args.text("table", &table) || !c.args.texts("list", &list)) return reject_decode(c);
  if (!invoke_update(c.db, table, list, &err)) return answer(c, false, err);
  answer_null(c);
}

void run_remove(Call& c) {
  std::string table, err;
  if (!c.args.text("table", &table)) return reject_decode(c);
  if (!invoke_remove(c.db, table, &err)) return answer(c, false, err);
  answer_null(c);
}

void run_export(Call& c) {
  ExportArgs a;
  std::string err;
  // Here limit and offset are named "usize" in the rejection text, though they are read as 64-bit
  // values like invoke_select's "u64".
  if (!c.args.text("filename", &a.filename) || !c.args.text("table", &a.table) ||
      !c.args.texts("columns", &a.columns) || !c.args.u64("limit", "usize", &a.limit) ||
      !c.args.u64("offset", "usize", &a.offset) || !c.args.opt_text("encoding", &a.encoding) ||
      !c.args.opt_text("lineEnding", &a.line_ending) || !c.args.opt_bool("quoteAll", &a.quote_all) ||
      !c.args.opt_bool("bom", &a.bom) || !c.args.opt_bool("all", &a.all)) {
    return reject_decode(c);
  }
  if (!invoke_export(c.db, c.inv.window, a, &err)) return answer(c, false, err);
  answer_null(c);
}

void run_to_file_base(Call& c) {
  std::string file, err;
  if (!c.args.text("file", &file)) return reject_decode(c);
  if (!invoke_to_file_base(c.db, file, &err)) return answer(c, false, err);
  answer_null(c);
}

void run_to_memory_base(Call& c) {
  std::string err;
  if (!invoke_to_memory_base(c.db, &err)) return answer(c, false, err);
  answer_null(c);
}

void run_table_name_change(Call& c) {
  std::string old_name, new_name, err;
  if (!c.args.text("old", &old_name) || !c.args.text("new", &new_name)) return reject_decode(c);
  if (!invoke_table_name_change(c.db, old_name, new_name, &err)) return answer(c, false, err);
  answer_null(c);
}

// The size at which the console's rows go ahead in a part of their own.
constexpr size_t CONSOLE_PART_BYTES = 1 << 20;

void run_query_console(Call& c) {
  std::string query, err;
  if (!c.args.text("query", &query)) return reject_decode(c);
  std::string json = "[";
  auto on_row = [&](const std::vector<std::string>& row) {
    // A size above 1 means a row already follows the opening bracket, so commas fall only between
    // rows, also after a part resets json to "[".
    if (json.size() > 1) json.push_back(',');
    json_string_array(&json, row);
    if (c.inv.send_part && json.size() >= CONSOLE_PART_BYTES) {
      json.push_back(']');
      c.inv.send_part(std::move(json));
      json.clear();
      json.push_back('[');
      // Reserves 1 MiB plus a sixteenth (65536 bytes), so the next part can pass the threshold
      // without reallocating.
      json.reserve(CONSOLE_PART_BYTES + (CONSOLE_PART_BYTES >> 4));
    }
  };
  // On a failure the rows already sent as parts are to be dropped; the page receives only the
  // error text.
  if (!invoke_query_console(c.db, query, on_row, &err)) return answer(c, false, err);
  // The answer holds the rows after the last part, which may be "[]" when every row went ahead or
  // none came.
  json.push_back(']');
  answer(c, true, std::move(json));
}

struct CommandEntry {
  const char* name;
  void (*run)(Call&);
};

// In the order in which names are compared.
const CommandEntry COMMANDS[] = {
    {"invoke_init", run_init},
    {"invoke_open", run_open},
    {"invoke_create_sheet", run_create_sheet},
    {"invoke_info", run_info},
    {"invoke_select", run_select},
    {"invoke_update", run_update},
    {"invoke_remove", run_remove},
    {"invoke_export", run_export},
    {"invoke_to_file_base", run_to_file_base},
    {"invoke_to_memory_base", run_to_memory_base},
    {"invoke_table_name_change", run_table_name_change},
    {"invoke_query_console", run_query_console},
};

}  // namespace

// Names are compared one entry at a time in table order; every run_ function answers on each of
// its paths, so true means the call was answered.
bool dispatch_command(const Invocation& inv, DbManager& db, const EngineContext& ctx) {
  for (const CommandEntry& cmd : COMMANDS) {
    if (inv.name != cmd.name) continue;
    // The ArgReader parses args_json here, only once a name matches, before the run_ function
    // reads any key.
    Call c{inv, db, ctx, ArgReader(inv.name, inv.args_json, inv.args_are_bytes)};
    cmd.run(c);
    return true;
  }
  return false;
}

}  // namespace quor
