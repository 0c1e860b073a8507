// The engine's one entry point for the page: dispatch_command.
//
// The dispatcher knows nothing of the shell. It takes the command name, the
// JSON arguments, the DbManager, a window that can only send events and a
// means to answer once. The desktop shell and the headless host both plug in
// here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_text.h"
#include "db_manager.h"

namespace quor {

// The calling window as the engine sees it: something that sends events.
// emit_event may be called from any thread and must not wait for the pages;
// every listening page of the application receives the event.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit_event(std::string_view name, std::string payload_json) = 0;
};
using WindowHandle = std::shared_ptr<EventSink>;

// Answers the call once: ok with the answer as JSON text, or an error text.
using Responder = std::function<void(bool ok, std::string body)>;

// Sends the first elements of an array answer ahead of the answer, as the
// JSON text of an array, so the page can take them while the command runs.
// The call's value is then every part's elements in order, followed by the
// answer's. Unset when the caller takes the answer in one piece.
using PartSender = std::function<void(std::string part_json)>;

struct Invocation {
  std::string_view name;
  std::string_view args_json;   // the arguments as JSON text
  bool args_are_bytes = false;  // the call carried a raw bytes payload
  WindowHandle window;
  Responder respond;
  PartSender send_part;
};

// The command-line arguments after the program's path (invoke_init's answer).
struct EngineContext {
  std::vector<std::string> file_args;
};

// Runs one call on the calling thread. Returns false, without answering, when
// the name is none of the engine's commands; the shell then answers
// "Command NAME not found".
//
// Threads and the lock. Commands run one at a time on the thread that calls
// dispatch_command: the shell's main thread, or the headless host's. Each
// takes the connection lock at most once, for its whole run: invoke_info,
// invoke_select, invoke_update (the whole list), invoke_remove,
// invoke_table_name_change, invoke_query_console (its parts are sent under
// the hold) and the mode switch (the whole copy). invoke_init, invoke_open,
// invoke_create_sheet and invoke_export take no hold; the last three start a
// worker thread, owned by the DbManager, and answer at once. The workers
// hold the lock one step at a time:
// - import: the table; each added column; each batch of IMPORT_BATCH_LINES
//   lines, "emit-first" after the first; the last rows; each shadow column's
//   index, built once the file is read; "emit-open".
// - sheet creation: the table; each column triple; each batch of
//   CREATE_BATCH_CELLS blank cells, with a pause between; "emit-open" after
//   the last hold.
// - export: the file is made first, then one hold for the whole export,
//   every row and "emit-finish".
// A command waits for a worker's step to end, so during an export every
// command, and with it the window, waits. "emit-error" is sent after the
// worker's last hold. At shutdown (DbManager::shut_down, on the commands'
// thread) each worker ends at its next step and sends nothing more.
bool dispatch_command(const Invocation& call, DbManager& db, const EngineContext& ctx);

}  // namespace quor
