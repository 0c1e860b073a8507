// JSON number and string writing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json_out.h"

namespace quor {
namespace {

TEST(JsonOut, Doubles) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"}, {3.0, "3.0"}, {0.5, "0.5"}, {-2.25, "-2.25"}, {0.1, "0.1"},
      {1e21, "1e+21"}, {123456789.0, "123456789.0"}, {5e-324, "5e-324"}, {-0.0, "-0.0"}, {1e16, "1e+16"},
      // whole numbers past 2^53 keep the fixed form's length, with the shortest digits
      {18446744073709551616.0, "18446744073709552000.0"}, {12345678901234567890.0, "12345678901234567000.0"},
      {std::numeric_limits<double>::infinity(), "null"}, {std::nan(""), "null"},
  };
  for (const auto& [v, want] : cases) {
    std::string out;
    json_double(&out, v);
    EXPECT_EQ(out, want);
    if (std::isfinite(v)) {
      EXPECT_EQ(std::strtod(out.c_str(), nullptr), v);
    }
  }
}

TEST(JsonOut, StringsEscapeControlsQuotesAndBackslashes) {
  std::string out;
  json_string(&out, std::string("a\"b\\c\n\t\x01日本", 14));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001日本\"");
}

}  // namespace
}  // namespace quor
