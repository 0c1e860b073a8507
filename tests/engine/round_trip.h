// The export-then-import round trip: a generator of random sheets and export
// choices, and a checker that, cycle after cycle, writes a sheet with
// invoke_export's worker, reads the file back with invoke_open's worker and
// compares the cells.
// Header-only and free of the test framework, so that a fuzz target can
// drive the generator with its input bytes and abort on a failed check.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db_manager.h"
#include "dispatch.h"
#include "export_worker.h"
#include "open_worker.h"
#include "records.h"
#include "sheet_table.h"
#include "sql.h"

namespace quor::round_trip {

using Cells = std::vector<std::vector<std::string>>;

// The source of every choice: a seeded pseudo-random sequence, or a fuzzer's
// bytes (zeros once they are used up).
class Draws {
 public:
  explicit Draws(uint64_t seed) : state_(seed) {}
  Draws(const uint8_t* data, size_t size) : data_(data), size_(size), from_bytes_(true) {}

  // A number from 0 to n - 1 (n > 0).
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

 private:
  uint64_t next() {
    if (from_bytes_) {
      uint64_t v = 0;
      for (int k = 0; k < 4 && used_ < size_; ++k) v = v << 8 | data_[used_++];
      return v;
    }
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);  // splitmix64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  uint64_t state_ = 0;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
  bool from_bytes_ = false;
};

// How the sheet is written: invoke_export's encoding, quoteAll, lineEnding
// (its escape text) and bom.
struct ExportChoice {
  std::string encoding;
  bool quote_all = true;
  std::string line_ending;
  bool bom = true;
};

inline const std::vector<ExportChoice>& every_choice() {
  static const std::vector<ExportChoice> all = [] {
    std::vector<ExportChoice> out;
    for (bool quote_all : {true, false}) {
      for (const char* eol : {"\\r\\n", "\\n", "\\r"}) {
        out.push_back({"UTF-8", quote_all, eol, true});
        out.push_back({"UTF-8", quote_all, eol, false});
        out.push_back({"Shift-JIS", quote_all, eol, false});
        out.push_back({"EUC-JP", quote_all, eol, false});
      }
    }
    return out;
  }();
  return all;
}

inline std::string describe(const ExportChoice& c) {
  return c.encoding + (c.bom ? " with mark" : "") + (c.quote_all ? ", quoteAll" : ", quoting off") + ", " +
         c.line_ending;
}

// The pieces cells are made of: separators, quotes and line breaks of every
// kind, TABs, blanks, ASCII and Japanese text. Every character has a mapping
// in Shift_JIS and EUC-JP, so every choice writes the text unchanged.
inline const std::vector<std::string>& cell_pieces() {
  static const std::vector<std::string> pieces = {
      ",", "\"", "\"\"", "\r", "\n", "\r\n", "\t", " ", "  ", "a", "x y", "12", "-3.5", "2024-01-05",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",              // 日本語
      "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",              // テスト
      "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA",  // ひらがな
      "\xE3\x80\x80",                                      // ideographic space
      "'", "\\", ";",
  };
  return pieces;
}

// The first cell of a sheet written in Shift_JIS or EUC-JP. The importer
// chooses the encoding from the file's first line, so that line must hold
// text that tells the two apart; "日本語" does.
inline const char LEGACY_FIRST_CELL[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

// Each sheet goes through this many cycles of export and import.
constexpr size_t CYCLES = 3;

inline bool legacy(const ExportChoice& c) { return c.encoding != "UTF-8"; }

// A sheet of 0 to max_rows rows and 1 to max_columns columns; each cell is
// empty or up to five pieces. Its first cell tells the legacy encodings
// apart when one of the cycle's choices writes one.
inline Cells draw_cells(Draws& d, const std::vector<ExportChoice>& cycle, uint32_t max_rows = 6,
                        uint32_t max_columns = 4) {
  const uint32_t rows = d.below(max_rows + 1), columns = 1 + d.below(max_columns);
  const std::vector<std::string>& pieces = cell_pieces();
  Cells cells(rows, std::vector<std::string>(columns));
  for (auto& row : cells) {
    for (std::string& cell : row) {
      for (uint32_t k = d.below(6); k > 0; --k) cell += pieces[d.below(static_cast<uint32_t>(pieces.size()))];
    }
  }
  bool any_legacy = false;
  for (const ExportChoice& c : cycle) any_legacy = any_legacy || legacy(c);
  if (any_legacy && rows > 0) cells[0][0] = LEGACY_FIRST_CELL;
  return cells;
}

// CYCLES choices, one per cycle.
inline std::vector<ExportChoice> draw_cycle(Draws& d) {
  const std::vector<ExportChoice>& all = every_choice();
  std::vector<ExportChoice> cycle;
  for (size_t k = 0; k < CYCLES; ++k) cycle.push_back(all[d.below(static_cast<uint32_t>(all.size()))]);
  return cycle;
}

class SilentWindow : public EventSink {
 public:
  void emit_event(std::string_view, std::string) override {}
};

inline std::string show(const std::string& cell) {
  std::string out = "\"";
  for (unsigned char c : cell) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

inline std::string show(const Cells& cells) {
  std::string out;
  for (const auto& row : cells) {
    out += "[";
    for (size_t k = 0; k < row.size(); ++k) out += (k ? ", " : "") + show(row[k]);
    out += "]\n";
  }
  return out;
}

inline std::string read_bytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    fclose(f);
  }
  return bytes;
}

// The text columns of a sheet table, every row in sheet order.
inline bool read_cells(DbManager& db, const std::string& table, Cells* got, std::string* err) {
  DbLock hold = db.lock();
  Stmt st;
  if (!prepare_single(hold.db(), "SELECT * FROM " + quote_ident(table) + " ORDER BY ordinal, id", &st, err)) {
    return false;
  }
  std::vector<int> text_columns;
  for (int i = 0; i < sqlite3_column_count(st.get()); ++i) {
    std::string name = sqlite3_column_name(st.get(), i);
    if (name.starts_with("col_") && name.find('_', 4) == std::string::npos) text_columns.push_back(i);
  }
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i : text_columns) {
      const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), i));
      row.push_back(v ? std::string(v, sqlite3_column_bytes(st.get(), i)) : "<NULL>");
    }
    got->push_back(std::move(row));
  }
  return true;
}

// Writes cells as a sheet, then for each choice of the cycle exports the
// last sheet to path and imports the file as the next sheet. Returns "" when
// every import gives back the cells, no row added, else a description of the
// first difference. path is left behind for the caller to look at or remove.
// The sheets S0, S1, ... go into db, replacing any of those names there.
inline std::string check_round_trip(DbManager& store, const Cells& cells, const std::vector<ExportChoice>& cycle,
                                    const std::string& path) {
  std::string err;
  DbManager* db = &store;
  {
    DbLock hold = db->lock();
    for (size_t k = 0; k <= cycle.size(); ++k) {
      if (!execute_single(hold.db(), "DROP TABLE IF EXISTS \"S" + std::to_string(k) + "\"", &err)) return err;
    }
  }
  auto window = std::make_shared<SilentWindow>();
  const size_t columns = cells.empty() ? 1 : cells[0].size();
  std::vector<std::string> names;
  for (size_t k = 1; k <= columns; ++k) names.push_back("col_" + std::to_string(k));

  if (!create_sheet_table(*db->share(), "S0", &err)) return "create: " + err;
  {
    DbLock hold = db->lock();
    std::string insert = "INSERT INTO \"S0\" (ordinal";
    for (const std::string& n : names) {
      if (!execute_single(hold.db(), "ALTER TABLE \"S0\" ADD COLUMN \"" + n + "\" TEXT;", &err)) return err;
      insert += ", \"" + n + "\"";
    }
    insert += ") VALUES (?";
    for (size_t k = 0; k < columns; ++k) insert += ", ?";
    insert += ")";
    Stmt st;
    if (!prepare_single(hold.db(), insert, &st, &err)) return err;
    for (size_t r = 0; r < cells.size(); ++r) {
      sqlite3_bind_double(st.get(), 1, static_cast<double>(r + 1));
      for (size_t k = 0; k < columns; ++k) {
        sqlite3_bind_text(st.get(), static_cast<int>(k + 2), cells[r][k].data(), static_cast<int>(cells[r][k].size()),
                          SQLITE_TRANSIENT);
      }
      if (sqlite3_step(st.get()) != SQLITE_DONE) return sqlite3_errmsg(hold.db());
      sqlite3_reset(st.get());
    }
  }

  for (size_t k = 0; k < cycle.size(); ++k) {
    const ExportChoice& choice = cycle[k];
    const std::string from = "S" + std::to_string(k), to = "S" + std::to_string(k + 1);
    ExportArgs args;
    args.filename = path;
    args.table = from;
    args.columns = names;
    args.encoding = choice.encoding;
    args.line_ending = choice.line_ending;
    args.quote_all = choice.quote_all;
    args.bom = choice.bom;
    args.all = true;
    if (!export_worker(window, args, db->share(), &err)) return "export: " + err;
    if (!open_worker(window, to, path, db->share(), &err)) return "import: " + err;
    Cells got;
    if (!read_cells(*db, to, &got, &err)) return err;
    if (got != cells) {
      return "cycle " + std::to_string(k + 1) + " after " + describe(choice) + "\nwanted:\n" + show(cells) +
             "got:\n" + show(got) + "file:\n" + show(read_bytes(path));
    }
  }
  return "";
}

// The same in a database of its own.
inline std::string check_round_trip(const Cells& cells, const std::vector<ExportChoice>& cycle,
                                    const std::string& path) {
  std::string err;
  std::unique_ptr<DbManager> db = DbManager::create(&err);
  if (!db) return "no database: " + err;
  return check_round_trip(*db, cells, cycle, path);
}

}  // namespace quor::round_trip
