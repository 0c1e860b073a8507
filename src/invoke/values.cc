// Number and date values of a cell text, for the import's shadow columns.
//
// The number pattern is matched by hand: its digit class takes every Unicode
// decimal digit, but a text whose digits are not all ASCII gives no value, so
// an ASCII-only matcher gives exactly the same results without a regex engine.
// The date parser is written out because its rules (1 to 4 digit years or a
// signed year of any length, white space skipped before every number, a
// time separator matching any run of white space) are no strptime's.
#include "values.h"

#include <charconv>
#include <limits>

namespace quor {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t MIN_YEAR = -262143;
constexpr int64_t MAX_YEAR = 262142;
constexpr int64_t YEAR_DIGITS = 4;     // an unsigned year has 1 to 4 digits
constexpr int64_t FIELD_DIGITS = 2;    // month, day, hour, minute, second

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Length in bytes of the Unicode White_Space character that starts at p
// (UTF-8), or 0.
size_t white_space_at(std::string_view s, size_t p) {
  if (p >= s.size()) return 0;
  unsigned char c = static_cast<unsigned char>(s[p]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0xC2) return 0;
  auto byte = [&](size_t i) -> unsigned { return p + i < s.size() ? static_cast<unsigned char>(s[p + i]) : 0u; };
  if (c == 0xC2) return (byte(1) == 0x85 || byte(1) == 0xA0) ? 2 : 0;  // U+0085, U+00A0
  if (c == 0xE1) return (byte(1) == 0x9A && byte(2) == 0x80) ? 3 : 0;  // U+1680
  if (c == 0xE2) {
    unsigned b1 = byte(1), b2 = byte(2);
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    return 0;
  }
  if (c == 0xE3) return (byte(1) == 0x80 && byte(2) == 0x80) ? 3 : 0;  // U+3000
  return 0;
}

std::string_view trim_white_space(std::string_view s) {
  size_t n;
  while ((n = white_space_at(s, 0)) > 0) s.remove_prefix(n);
  // White space characters end in one of a few bytes; step back over whole
  // characters by trying each possible length.
  for (;;) {
    bool cut = false;
    for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
      if (white_space_at(s, s.size() - len) == len) {
        s.remove_suffix(len);
        cut = true;
        break;
      }
    }
    if (!cut) return s;
  }
}

struct Cursor {
  std::string_view s;
  size_t p = 0;

  void skip_white_space() {
    size_t n;
    while ((n = white_space_at(s, p)) > 0) p += n;
  }
  bool literal(char c) {
    if (p < s.size() && s[p] == c) {
      ++p;
      return true;
    }
    return false;
  }
  // 1 to max_digits ASCII digits (no limit when max_digits < 0), after white
  // space. Fails on no digit or on overflow.
  bool number(int64_t max_digits, int64_t* out) {
    int64_t v = 0, count = 0;
    while (p < s.size() && is_ascii_digit(s[p]) && (max_digits < 0 || count < max_digits)) {
      int d = s[p] - '0';
      if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return false;
      v = v * 10 + d;
      ++p;
      ++count;
    }
    *out = v;
    return count > 0;
  }
  bool year(int64_t* out) {
    skip_white_space();
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
      bool negative = s[p] == '-';
      ++p;
      if (!number(-1, out)) return false;
      if (negative) *out = -*out;
      return true;
    }
    return number(YEAR_DIGITS, out);
  }
  bool field(int64_t* out) {
    skip_white_space();
    return number(FIELD_DIGITS, out);
  }
};

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int64_t y, int64_t m) {
  static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && is_leap(y)) ? 29 : DAYS[m - 1];
}

// Parses "%Y-%m-%d" and, with with_time, " %H:%M:%S"; the whole text must be used.
bool parse_date(std::string_view s, bool with_time, int64_t* out) {
  Cursor c{s};
  int64_t y, mo, d, h = 0, mi = 0, sec = 0;
  if (!c.year(&y) || !c.literal('-') || !c.field(&mo) || !c.literal('-') || !c.field(&d)) return false;
  if (with_time) {
    c.skip_white_space();
    if (!c.field(&h) || !c.literal(':') || !c.field(&mi) || !c.literal(':') || !c.field(&sec)) return false;
  }
  if (c.p != s.size()) return false;
  if (y < MIN_YEAR || y > MAX_YEAR || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo)) return false;
  if (h > 23 || mi > 59 || sec > 60) return false;
  if (sec == 60) sec = 59;  // a leap second counts as the second before it
  *out = days_from_civil(y, static_cast<int>(mo), static_cast<int>(d)) * SECONDS_PER_DAY + h * 3600 + mi * 60 + sec;
  return true;
}

}  // namespace

int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool real_value(std::string_view s, double* out) {
  size_t p = 0, n = s.size();
  if (p < n && s[p] == '-') ++p;
  const size_t int_start = p;
  while (p < n && is_ascii_digit(s[p])) ++p;
  if (p == int_start) return false;
  const size_t int_end = p;
  if (p < n) {
    if (s[p] != '.') return false;
    ++p;
    const size_t frac_start = p;
    while (p < n && is_ascii_digit(s[p])) ++p;
    if (p == frac_start || p != n) return false;
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + n, v, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Past the double range the nearest value is infinity; below it, zero.
    bool at_least_one = false;
    for (size_t i = int_start; i < int_end; ++i) at_least_one |= s[i] != '0';
    v = at_least_one ? std::numeric_limits<double>::infinity() : 0.0;
    if (s[0] == '-') v = -v;
  } else if (r.ec != std::errc() || r.ptr != s.data() + n) {
    return false;
  }
  *out = v;
  return true;
}

bool date_value(std::string_view text, int64_t* out) {
  std::string_view s = trim_white_space(text);
  if (s.empty()) return false;
  // Every date starts with a digit or a sign; most cells fail here at once.
  if (!is_ascii_digit(s[0]) && s[0] != '+' && s[0] != '-') return false;
  return parse_date(s, true, out) || parse_date(s, false, out);
}

}  // namespace quor
