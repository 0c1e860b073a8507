// The WebKitGTK backend's own state, shared by its files and by nobody else.
//
// Everything here is touched on the main thread only, except AppState's
// immutable parts (context, plugins, handler, shared state under its lock).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "json_text.h"
#include "rapidjson/document.h"
#include "shell.h"

namespace quor::shell {

struct AppState;

// The document a window's view shows now. Each committed page and each new
// web process gets a new one, so an answer or part for an earlier page finds
// its page gone and is dropped without touching WebKit.
struct PageRef {
  WebKitWebView* view = nullptr;
};

// One web-view window: a toplevel holding one web view with a content
// manager of its own, so a message tells which window sent it.
struct ShellWindow {
  AppState* app = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::shared_ptr<PageRef> page;
  gint64 last_reload = 0;  // monotonic time the page was last loaded again
  // Event name -> number of page listeners for it.
  std::map<std::string, int> listeners;
  // Paths of the last drag whose data came, and that drag; a drop seen
  // before its data waits for it.
  GdkDragContext* drag_context = nullptr;
  std::vector<std::string> drag_paths;
  bool drop_pending = false;
};

struct AppState {
  AppContext context;
  std::vector<Plugin> plugins;
  CommandHandler handler;
  SetupHook setup;
  std::mutex state_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state;
  RunOptions options;
  // Whether the display's GL is a software one, asked while the toolkit starts.
  std::future<bool> software_gl;

  GtkApplication* gtk_app = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows;
  // The hidden window holding the page made ahead (AppContext::prepared_url),
  // in no list of windows until a window takes it; and the timer that makes it.
  std::unique_ptr<ShellWindow> prepared;
  guint prepare_timer = 0;
  bool activated = false;
  bool configured_windows_made = false;
  bool holding = false;  // held until the automation session's first view
  int automation_windows = 0;
  std::string failure;  // why the run ended early
  // False once the loop has ended: late events and answers are dropped.
  std::atomic<bool> running{false};
  std::weak_ptr<AppState> self;
};

// A page call waiting for its answer. Answered at most once, on the main
// thread; dropped unanswered, it is rejected. It keeps no JavaScriptCore
// value: every answer crosses as text.
class PendingReply {
 public:
  // page and call: the calling page and its number for the call, to which
  // parts of the answer go ahead of it.
  PendingReply(WebKitScriptMessageReply* reply, std::weak_ptr<PageRef> page, double call);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // Main thread only.
  void answer(bool ok, const std::string& body);
  void send_part(const std::string& part_json);

 private:
  // head: the mark and what follows it before the body.
  void send_text(const std::string& head, const std::string& body);

  WebKitScriptMessageReply* reply_;
  std::weak_ptr<PageRef> page_;
  double call_;
  int parts_ = 0;
  bool answered_ = false;
};

// The reply's two senders: callable from any thread; the first answer wins
// and parts after it are dropped. The answer goes to the page delay_ms after
// it is given (RunOptions::answer_delay_ms).
struct ReplySenders {
  Responder respond;
  PartSender send_part;
};
ReplySenders make_reply_senders(std::shared_ptr<PendingReply> reply, unsigned delay_ms);

// Creates a web-view window and loads url. Fails when the label is taken.
ShellWindow* create_window(AppState* app, const WindowConfig& config, const std::string& url,
                           std::string* err);
ShellWindow* find_window(AppState* app, std::string_view label);

// Delivers an event on the main thread to listening pages: every window, or
// the one labelled target when target is not null.
void deliver_event(AppState* app, const std::string* target, const std::string& event,
                   const std::string& payload_json);

// Runs one shell command of a known plugin after the access check passed.
void run_plugin_command(ShellWindow* caller, std::string_view plugin, std::string_view command,
                        const rapidjson::Document& args, Responder respond);

// True for the plugins every application has and the ones it registered.
bool plugin_present(const AppState* app, std::string_view plugin);

}  // namespace quor::shell
