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
bool dispatch_command(const Invocation& call, DbManager& db, const EngineContext& ctx);

}  // namespace quor
