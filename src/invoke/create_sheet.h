// The worker of invoke_create_sheet and the text of its row statement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db_manager.h"
#include "dispatch.h"

namespace quor {

// INSERT INTO "<t>" (ordinal, "col_1", ...) VALUES (1.000000, '', ...), ...
std::string blank_rows_statement(const std::string& table, uint32_t columns, uint32_t records);
// Its length in bytes, without building it.
uint64_t blank_rows_statement_size(const std::string& table, uint32_t columns, uint32_t records);

// Creates the table, adds the C column triples one hold each, inserts the R
// blank rows in one statement and sends "emit-open" after the lock is
// released. Ends at the first failure without an event.
bool create_sheet_worker(const WindowHandle& window, const std::string& table, std::shared_ptr<ConnectionLock> shared,
                         uint32_t columns, uint32_t records, std::string* err);

}  // namespace quor
