// The bytes that end an unquoted CSV field: comma, double quote and the two
// line-break bytes. The importer stops its field scan on them; the exporter
// quotes a value holding one.
#pragma once

#include <array>

namespace quor {

inline constexpr std::array<bool, 256> CSV_SPECIAL_BYTES = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {',', '"', '\r', '\n'}) t[c] = true;
  return t;
}();

inline bool is_csv_special(char c) { return CSV_SPECIAL_BYTES[static_cast<unsigned char>(c)]; }

}  // namespace quor
