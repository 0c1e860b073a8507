// The bodies of the twelve commands, called by dispatch_command after their
// arguments are decoded. Each returns true with its answer, or false with
// the error text the page receives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db_manager.h"
#include "dispatch.h"
#include "records.h"

namespace quor {

extern const char NO_FILE_ARGS_TEXT[];  // invoke_init without file arguments

bool invoke_init(const EngineContext& ctx, std::vector<std::string>* files, std::string* err);
bool invoke_info(DbManager& db, const std::string& table, SheetInfoResult* out, std::string* err);
bool invoke_select(DbManager& db, const SelectArgs& args, SheetSelectResult* out, std::string* err);
bool invoke_update(DbManager& db, const std::string& table, const std::vector<std::string>& list, std::string* err);
bool invoke_remove(DbManager& db, const std::string& table, std::string* err);
bool invoke_table_name_change(DbManager& db, const std::string& old_name, const std::string& new_name,
                              std::string* err);
// Hands each row to on_row as it is stepped. On an error the rows already
// handed over are to be dropped.
using ConsoleRowSink = std::function<void(const std::vector<std::string>& row)>;
bool invoke_query_console(DbManager& db, const std::string& query, const ConsoleRowSink& on_row,
                          std::string* err);
bool invoke_to_file_base(DbManager& db, const std::string& file, std::string* err);
bool invoke_to_memory_base(DbManager& db, std::string* err);

// The three commands that start a worker answer as soon as it is started.
bool invoke_open(DbManager& db, const WindowHandle& window, const std::string& file, std::string* table,
                 std::string* err);
bool invoke_create_sheet(DbManager& db, const WindowHandle& window, uint32_t column, uint32_t record,
                         std::string* table, std::string* err);
bool invoke_export(DbManager& db, const WindowHandle& window, const ExportArgs& args, std::string* err);

}  // namespace quor
