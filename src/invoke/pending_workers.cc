// Placeholders until the import, sheet-creation and export workers land.
#include "commands.h"

namespace quor {

// Being weak, each of these definitions gives way at link time to any strong definition of the
// same function; until one is linked, the call fails, setting only *err and leaving every other
// output as it was.
__attribute__((weak)) bool invoke_open(DbManager&, const WindowHandle&, const std::string&, std::string*,
                                       std::string* err) {
  *err = "invoke_open is not yet built";
  return false;
}
__attribute__((weak)) bool invoke_create_sheet(DbManager&, const WindowHandle&, uint32_t, uint32_t, std::string*,
                                               std::string* err) {
  *err = "invoke_create_sheet is not yet built";
  return false;
}
__attribute__((weak)) bool invoke_export(DbManager&, const WindowHandle&, const ExportArgs&, std::string* err) {
  *err = "invoke_export is not yet built";
  return false;
}

}  // namespace quor
