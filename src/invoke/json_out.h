// Writing JSON text straight into a std::string, member by member, in the
// order the caller writes them. Numbers follow the engine's rules: integers in
// decimal, doubles in the shortest round-trip form with ".0" kept on whole
// numbers, non-finite doubles as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quor {

void json_string(std::string* out, std::string_view utf8);
void json_int(std::string* out, int64_t v);
void json_double(std::string* out, double v);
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

}  // namespace quor
