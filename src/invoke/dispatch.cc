#include "dispatch.h"

namespace quor {

static const char* const COMMAND_NAMES[] = {
    "invoke_init",         "invoke_open",           "invoke_create_sheet",
    "invoke_info",         "invoke_select",         "invoke_update",
    "invoke_remove",       "invoke_export",         "invoke_to_file_base",
    "invoke_to_memory_base", "invoke_table_name_change", "invoke_query_console",
};

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool dispatch_command(const Invocation& call, DbManager&, const EngineContext&) {
  for (const char* n : COMMAND_NAMES) {
    if (call.name == n) {
      call.respond(false, std::string(n) + " is not yet built");
      return true;
    }
  }
  return false;
}

}  // namespace quor
