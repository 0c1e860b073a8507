// The worker of invoke_export and the text of its query.
#pragma once

#include <memory>
#include <string>

#include "db_manager.h"
#include "dispatch.h"
#include "records.h"

namespace quor {

// SELECT * FROM "<t>" WHERE +deleted_at IS NULL ORDER BY ordinal ASC, id ASC,
// with " LIMIT l OFFSET o" when `all` is not true and limit > 0.
std::string export_query(const ExportArgs& args);

// Creates the file (and writes the byte order mark when due) before taking
// the lock, then under one hold writes every row and sends "emit-finish".
// Ends at the first failure, which it sends as "emit-error" with the path
// (nothing once the engine shuts down).
bool export_worker(const WindowHandle& window, const ExportArgs& args, std::shared_ptr<ConnectionLock> shared,
                   std::string* err);

}  // namespace quor
