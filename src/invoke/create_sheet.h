// The worker of invoke_create_sheet and the text of its row statement.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "db_manager.h"
#include "dispatch.h"

namespace quor {

// Blank cells (rows x (columns + 1)) inserted under one hold of the lock,
// and the pause after each batch in which a waiting command takes the lock.
constexpr uint64_t CREATE_BATCH_CELLS = 100000;
constexpr std::chrono::microseconds CREATE_BATCH_PAUSE{200};

// Inserts the blank rows with ordinals ?1 to ?2:
// WITH RECURSIVE n(i) AS (...) INSERT INTO "<t>" (ordinal, "col_1", ...) SELECT i, '', ... FROM n
std::string blank_rows_statement(const std::string& table, uint32_t columns);
// The rows of one batch for a sheet of that many columns.
uint32_t blank_rows_per_batch(uint32_t columns);

// Creates the table, adds the C column triples one hold each, inserts the R
// blank rows in batches of one hold each and sends "emit-open" after the
// lock is released. Ends at the first failure, which it sends as
// "emit-error" with the table name (nothing once the engine shuts down).
bool create_sheet_worker(const WindowHandle& window, const std::string& table, std::shared_ptr<ConnectionLock> shared,
                         uint32_t columns, uint32_t records, std::string* err);

}  // namespace quor
