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

// Under one hold of the lock: refuses a target that is the working
// database's file or a companion of it (by device and inode), writes the
// byte order mark when due and every row into a new file beside the target
// (the file a symbolic link names), closes it, renames it over the target
// (keeping the target's permission bits) and sends "emit-finish". Ends at
// the first failure, which leaves the target as it was, removes the new file
// and is sent as "emit-error" with the path (nothing once the engine shuts
// down).
bool export_worker(const WindowHandle& window, const ExportArgs& args, std::shared_ptr<ConnectionLock> shared,
                   std::string* err);

}  // namespace quor
