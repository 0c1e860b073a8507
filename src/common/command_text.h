// The answer to a call whose name no one handles.
#pragma once

#include <string>
#include <string_view>

namespace quor {

std::string command_not_found_text(std::string_view name);

}  // namespace quor
