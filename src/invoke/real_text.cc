#include "real_text.h"

#include <charconv>
#include <cmath>

namespace quor {

void append_real_plain(std::string* out, double v) {
  if (std::isnan(v)) {
    out->append("nan");
    return;
  }
  if (std::signbit(v)) out->push_back('-');
  if (std::isinf(v)) {
    out->append("inf");
    return;
  }
  // Scientific form gives the shortest round-trip digits as d[.ddd]e±XX; the
  // fixed form would give every digit of the exact binary value instead.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  char digits[20];
  int n = 0;
  const char* p = buf;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  ++p;
  if (*p == '+') ++p;
  int exp = 0;
  std::from_chars(p, r.ptr, exp);  // the first digit stands for 10^exp
  if (exp < 0) {
    out->append("0.");
    out->append(static_cast<size_t>(-exp - 1), '0');
    out->append(digits, static_cast<size_t>(n));
  } else if (exp + 1 >= n) {
    out->append(digits, static_cast<size_t>(n));
    out->append(static_cast<size_t>(exp + 1 - n), '0');
  } else {
    out->append(digits, static_cast<size_t>(exp + 1));
    out->push_back('.');
    out->append(digits + exp + 1, static_cast<size_t>(n - exp - 1));
  }
}

}  // namespace quor
