// A seeded generator of benchmark CSV files: rows of 10 columns mixing
// integers, decimals, dates, date-times, Japanese text and quoted fields
// (with commas and doubled quotes). The same seed gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace quor_bench {

constexpr int GEN_COLUMNS = 10;
constexpr uint64_t GEN_SEED = 20240105;

// Writes `rows` lines (each ended by CR LF) to path, as UTF-8 or, with
// shift_jis, as Shift_JIS. Returns the bytes written, or 0 on failure.
uint64_t generate_csv(const std::string& path, uint64_t rows, bool shift_jis, uint64_t seed = GEN_SEED);

}  // namespace quor_bench
