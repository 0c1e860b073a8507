/*
 * Forms the reply text "Command <name> not found" for an unhandled command name.
 */
#include "command_text.h"

namespace quor {

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace quor
