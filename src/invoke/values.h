// The typed shadow values the import stores beside each cell text: the cell
// as a number (col_N_real) and the date or date and time it holds, in seconds
// since 1970-01-01 UTC (col_N_date).
#pragma once

#include <cstdint>
#include <string_view>

namespace quor {

// True with *out when the whole text matches ^-?\d+(\.\d+)?$ and its digits
// are ASCII; the decimal number is read with correct rounding.
bool real_value(std::string_view text, double* out);

// True with *out when the text, trimmed of Unicode white space, is a valid
// "%Y-%m-%d %H:%M:%S" or "%Y-%m-%d" date (time taken as UTC).
bool date_value(std::string_view text, int64_t* out);

// Days from 1970-01-01 to the given Gregorian date (negative before it).
int64_t days_from_civil(int64_t year, int month, int day);

}  // namespace quor
