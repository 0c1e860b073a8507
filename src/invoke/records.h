// The records of the command interface and their JSON form. Fields map one
// to one onto JSON members, written in the order of their declaration, but
// where a record says otherwise (SheetSelectResult).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

// Events the workers send to every listening page.
inline constexpr char EVENT_OPEN[] = "emit-open";      // payload: the table name
inline constexpr char EVENT_FIRST[] = "emit-first";    // payload: null
inline constexpr char EVENT_FINISH[] = "emit-finish";  // payload: null
// A worker that failed: {"table": the sheet's table, "message": the error}
// from an import or a sheet creation, {"path": the file, "message": ...}
// from an export.
inline constexpr char EVENT_ERROR[] = "emit-error";

// One condition of invoke_select. JSON members "column", "operator", "value".
struct Filter {
  std::string column;
  std::string op;  // the member "operator"
  std::string value;
};

struct SheetInfoResult {
  int64_t total = 0;
  std::vector<std::string> columns;
};

// The answer of invoke_select, written as the members "total", "data" (the
// rows: `cells` cut into rows of `width`), "ids", "ordinals" and "matched".
// data is held row-major in one list: row r, cell c is cells[r * width + c].
struct SheetSelectResult {
  int64_t total = 0;
  size_t width = 0;
  std::vector<std::string> cells;
  std::vector<int64_t> ids;
  std::vector<double> ordinals;
  int64_t matched = 0;  // live rows that meet the filters; total without filters
};

struct SelectArgs {
  std::string table;
  std::vector<std::string> columns;
  uint64_t offset = 0;
  uint64_t limit = 0;
  // The map from column name to direction: one entry per name, the value
  // given last, in the order the names first appeared.
  std::vector<std::pair<std::string, std::string>> order;
  std::vector<Filter> filters;
};

struct ExportArgs {
  std::string filename;
  std::string table;
  std::vector<std::string> columns;
  uint64_t limit = 0;
  uint64_t offset = 0;
  std::optional<std::string> encoding;
  std::optional<std::string> line_ending;  // the member "lineEnding"
  std::optional<bool> quote_all;           // the member "quoteAll"
  std::optional<bool> bom;
  std::optional<bool> all;
};

// The payload of EVENT_ERROR: {key: value, "message": message}.
std::string failure_payload(std::string_view key, std::string_view value, std::string_view message);

void write_json(std::string* out, const SheetInfoResult& r);
void write_json(std::string* out, const SheetSelectResult& r);

}  // namespace quor
