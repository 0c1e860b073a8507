/*
 * Lets fixture tests create a sheet table on the shared connection and draw a fresh table name.
 */
#include "engine_fixture.h"

#include "sheet_table.h"

namespace quor {

bool EngineTest::create_sheet_table_for_test(const std::string& table, std::string* err) {
  return create_sheet_table(*db_->share(), table, err);
}

std::string EngineTest::new_table_name_for_test() { return new_table_name(); }

}  // namespace quor
