#include "json_out.h"

#include <charconv>
#include <cmath>

#include "real_text.h"

namespace quor {

void json_int(std::string* out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

void json_double(std::string* out, double v) {
  if (!std::isfinite(v)) {
    out->append("null");
    return;
  }
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  if (text.find_first_of(".e") != std::string_view::npos) {
    out->append(text);
    return;
  }
  // A whole number in fixed form holds every digit of the exact value (for
  // 2^64, "18446744073709551616"); keep its length but write the shortest
  // digits padded with zeros.
  append_real_plain(out, v);
  out->append(".0");
}

}  // namespace quor
