// Doubles as plain decimal text: the shortest digits that read back as the
// same value, laid out without an exponent.
#pragma once

#include <string>

namespace quor {

// As many digits 0 as the value needs before or after the point, no point for
// a whole value, "-" before a negative value ("-0" too); "inf" and "-inf".
void append_real_plain(std::string* out, double v);

}  // namespace quor
