// JSON strings and arrays of strings, written straight into a std::string.
#pragma once

#include <string>
#include <string_view>

namespace quor {

void json_string(std::string* out, std::string_view utf8);
// {"a", "b"} as a JSON array of strings.
template <typename List>
void json_string_array(std::string* out, const List& items) {
  out->push_back('[');
  bool first = true;
  for (const auto& s : items) {
    if (!first) out->push_back(',');
    first = false;
    json_string(out, s);
  }
  out->push_back(']');
}

// The same, as a new string.
inline std::string json_quote(std::string_view utf8) {
  std::string out;
  json_string(&out, utf8);
  return out;
}
template <typename List>
std::string json_string_list(const List& items) {
  std::string out;
  json_string_array(&out, items);
  return out;
}

}  // namespace quor
