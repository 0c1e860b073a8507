// The desktop web-view shell: native windows whose content is a web page.
//
// This header is the whole surface the application sees. It names no
// toolkit type, so another backend (a WebView2 one) can sit behind it. The
// application fills a Builder (plugins, one command handler, shared state, a
// setup hook), builds it with an AppContext (configuration, allow-list,
// assets) and runs the event loop on the main thread.
//
// The page calls a command by name with JSON arguments. Names of the form
// "plugin:<plugin>|<command>" are the shell's own commands; they pass the
// allow-list. Every other name goes to the application's command handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "app_context.h"

namespace quor::shell {

// The optional plugins an application may register.
enum class Plugin { Clipboard, Dialog };

class AppState;

// A handle on the running application. Copyable; emit() may be
// called from any thread, everything else from the main thread only. An
// event emitted once the loop has ended is dropped.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  // Sends an event to every page that listens for its name, in every window.
  // Does not wait for the pages.
  void emit(std::string_view event, std::string payload_json) const;
  // True when a web-view window with this label exists (main thread).
  bool has_window(std::string_view label) const;

  // The shared-state table: one value per type.
  template <typename T>
  T* state() const;

 private:
  std::shared_ptr<AppState> state_;
  void* find_state(std::type_index type) const;
};

// Answers one page call once: ok with the answer as JSON text, or an error
// text. May be called from any thread; later calls are ignored.
using Responder = std::function<void(bool ok, std::string body)>;

// Sends the first elements of an array answer ahead of the answer, as the
// JSON text of an array, while the command still runs. The page's call then
// resolves to every part's elements in order, followed by the answer's.
// May be called from any thread before the answer; later calls are ignored.
using PartSender = std::function<void(std::string part_json)>;

// One page command handed to the application's handler.
struct CommandCall {
  std::string_view name;
  std::string_view args_json;  // "{}" when the page gave none
  bool args_are_bytes = false;
  std::string window_label;  // the calling window
  AppHandle app;
  Responder respond;
  PartSender send_part;
};

// Returns false, without answering, when the name is not one it knows; the
// shell then rejects the call with "Command NAME not found".
//
// Threads: every page call, the shell's own and the handler's, runs on the
// main thread as its message arrives, one at a time in arrival order. While
// a call runs no window is drawn and no other call starts: an engine command
// that waits for the engine's lock (dispatch.h) holds up every window until
// it has it. The answer may come later from another thread.
using CommandHandler = std::function<bool(const CommandCall&)>;

// Runs once after the configured windows exist. False (and *err) ends the run.
using SetupHook = std::function<bool(AppHandle&, std::string* err)>;

struct RunOptions {
  // Lets a WebDriver session drive the program's windows.
  bool automation = false;
  // Automation only: every answer to a page call is held back this long, to
  // test answers that come late. Ignored without automation.
  unsigned answer_delay_ms = 0;
  // argv[0], the only argument handed to the toolkit's application object.
  std::string program_path;
  // Start-up timing for tests and benchmarks: the shell's moments go to
  // stderr (print_timing_mark), and each page learns of it from
  // window.__quorTiming and writes its own moments to the console, which
  // the web view then writes out.
  bool timing = false;
};

// Writes "quor-timing <ms since the epoch> <what>" to stderr.
void print_timing_mark(std::string_view what);

class Builder {
 public:
  Builder();
  Builder& plugin(Plugin p);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // Puts one value into the shared-state table, keyed by its type.
  template <typename T>
  Builder& manage(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> hold(state_mutex_);
    state_[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(value));
    return *this;
  }

  // Runs the event loop until the last window closes; returns the exit
  // status. *err is filled when the shell cannot start.
  int run(AppContext context, const RunOptions& options, std::string* err);

 private:
  std::vector<Plugin> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
  std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

template <typename T>
T* AppHandle::state() const {
  return static_cast<T*>(find_state(std::type_index(typeid(T))));
}

}  // namespace quor::shell
