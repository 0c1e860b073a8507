/*
 * Writes the command records as JSON by appending to a caller's string through the json_out
 * helpers, member by member in a fixed order; failure_payload builds the two-member error object
 * on its own string.
 */
#include "records.h"

#include "json_out.h"

namespace quor {

std::string failure_payload(std::string_view key, std::string_view value, std::string_view message) {
  std::string out = "{";
  json_string(&out, key);
  out.push_back(':');
  json_string(&out, value);
  out.append(",\"message\":");
  json_string(&out, message);
  out.push_back('}');
  return out;
}

void write_json(std::string* out, const SheetInfoResult& r) {
  out->append("{\"total\":");
  json_int(out, r.total);
  out->append(",\"columns\":");
  json_string_array(out, r.columns);
  out->push_back('}');
}

void write_json(std::string* out, const SheetSelectResult& r) {
  // The reserve is only an estimate: 64 bytes of framing, 48 per row for its id and ordinal, and
  // each cell's size plus 3 for its quotes and comma. A wrong guess only costs a reallocation.
  size_t bytes = 64 + r.ids.size() * 48;
  for (const std::string& c : r.cells) bytes += c.size() + 3;
  out->reserve(out->size() + bytes);
  out->append("{\"total\":");
  json_int(out, r.total);
  out->append(",\"data\":[");
  for (size_t row = 0; row < r.ids.size(); ++row) {
    if (row) out->push_back(',');
    out->push_back('[');
    // cells must hold at least ids.size() * width entries; with a width of 0, each row is written
    // as [].
    for (size_t c = 0; c < r.width; ++c) {
      if (c) out->push_back(',');
      json_string(out, r.cells[row * r.width + c]);
    }
    out->push_back(']');
  }
  out->append("],\"ids\":[");
  for (size_t i = 0; i < r.ids.size(); ++i) {
    if (i) out->push_back(',');
    json_int(out, r.ids[i]);
  }
  out->append("],\"ordinals\":[");
  for (size_t i = 0; i < r.ordinals.size(); ++i) {
    if (i) out->push_back(',');
    json_double(out, r.ordinals[i]);
  }
  out->append("],\"matched\":");
  json_int(out, r.matched);
  out->push_back('}');
}

}  // namespace quor
