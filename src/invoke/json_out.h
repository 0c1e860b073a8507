// Writing JSON text straight into a std::string, member by member, in the
// order the caller writes them; strings come from json_text.h. Numbers follow
// the engine's rules: integers in decimal, doubles in the shortest round-trip
// form with ".0" kept on whole numbers, non-finite doubles as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json_text.h"

namespace quor {

void json_int(std::string* out, int64_t v);
void json_double(std::string* out, double v);

}  // namespace quor
