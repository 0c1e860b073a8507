// The engine's store of a fuzz target, made once per process.
#pragma once

#include <memory>
#include <string>

#include "db_manager.h"
#include "fuzz_util.h"

namespace quor::fuzz {

// A new in-memory store; aborts the run when it cannot be made.
inline std::unique_ptr<DbManager> make_store() {
  std::string err;
  auto d = DbManager::create(&err);
  FUZZ_CHECK(d, "%s", err.c_str());
  return d;
}

}  // namespace quor::fuzz
