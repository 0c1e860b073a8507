// The WebKitGTK backend of shell.h: the application object, the app://
// scheme, windows, the page bridge, events and the automation hook-up.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "bridge_script.h"
#include "command_text.h"
#include "page_rules.h"
#include "paint_choice.h"
#include "shell_internal.h"

namespace quor::shell {

namespace {

// Event name for dropped files; send_drop delivers it only to the window the files were dropped
// on, with a payload of the form {"paths":[...]}.
constexpr std::string_view FILE_DROP_EVENT = "window_file_drop";
// Label prefix for windows an automation session asks for after the configured ones; the counter
// is incremented before use, so they are "automation-1", "automation-2" and so on.
constexpr const char* AUTOMATION_WINDOW_PREFIX = "automation-";

// True when the calling thread owns the default main context, that is, it is the thread running
// the loop; the reply box's deleter uses this to decide whether it may delete at once.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// A boxed task for a GLib source: run once, then freed with the source.
using Task = std::function<void()>;
// Shared by run_on_main and run_later. Returning G_SOURCE_REMOVE makes each source fire once,
// after which GLib calls free_task on the boxed Task.
gboolean run_task_once(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}
// The destroy notify frees the heap Task even when the source is removed before it fires.
void free_task(gpointer data) { delete static_cast<Task*>(data); }

// Runs fn on the main loop; at once when already there.
void run_on_main(Task fn) {
  // A null context means the default one. The boxed Task's ownership passes to GLib, which frees
  // it through free_task after the single run.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task_once, new Task(std::move(fn)), free_task);
}

// Runs fn on the main loop after ms milliseconds.
void run_later(unsigned ms, Task fn) {
  // Always queued as a timeout source, even from the main thread, unlike run_on_main; e.g. ms =
  // 500 runs fn no sooner than half a second later.
  g_timeout_add_full(G_PRIORITY_DEFAULT, ms, run_task_once, new Task(std::move(fn)), free_task);
}

// The caller builds the text even when timing is off; only the printing is skipped.
void mark(const AppState* app, const std::string& what) {
  if (app->options.timing) print_timing_mark(what);
}

// ---- app:// ----------------------------------------------------------------

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  // data is the AppState registered with the scheme in on_activate.
  auto* app = static_cast<AppState*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI that fails is_own_origin is finished with a not-found error, and no asset is looked up
  // for it.
  if (!is_own_origin(uri)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such origin: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The path may be null; both the timing mark and the asset lookup then use "/".
  const char* path = webkit_uri_scheme_request_get_path(request);
  mark(app, std::string("request ") + (path ? path : "/"));
  AssetAnswer answer = app->context.assets(path ? path : "/");
  // GBytes copies the body, so the answer may be dropped when this function returns; the stream
  // and response take their own references, which is why the local ones are released at the end.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  // Every answer the asset function returns goes out with status 200, whatever its body.
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // The page's fetch() sees only real headers, not the response's type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  // After finishing, the request holds what it needs, so all three local references are dropped.
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- page messages -----------------------------------------------------------

std::string js_property_json(JSCValue* object, const char* name) {
  // Yields the property as JSON text, or an empty string when it is missing, undefined or cannot
  // be turned into JSON; the caller maps empty to "{}". The 0 asks for unindented output.
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  if (v && !jsc_value_is_undefined(v)) {
    char* json = jsc_value_to_json(v, 0);
    if (json) out = json;
    g_free(json);
  }
  if (v) g_object_unref(v);
  return out;
}

// Only real strings are read; a number or an object gives an empty string, so a non-string "cmd"
// becomes an empty command name.
std::string js_property_string(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  if (v && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  if (v) g_object_unref(v);
  return out;
}

// Missing or non-number values give 0, the same value used for a message that is not an object.
double js_property_number(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  double out = v && jsc_value_is_number(v) ? jsc_value_to_double(v) : 0;
  if (v) g_object_unref(v);
  return out;
}

// Only a real boolean true counts; truthy values such as 1 or "yes" give false.
bool js_property_true(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  bool out = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
  if (v) g_object_unref(v);
  return out;
}

// The reply is wrapped first so every exit path below answers through respond. Returning TRUE
// tells WebKit the reply is handled; PendingReply keeps its own reference until it answers.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* win = static_cast<ShellWindow*>(data);
  AppState* app = win->app;
  // The call number lets streamed parts name the call they belong to.
  double call_number = jsc_value_is_object(message) ? js_property_number(message, "call") : 0;
  // PendingReply watches the window's current page through a weak pointer; once a navigation
  // commits and new_page replaces it, answers for this call are dropped.
  auto pending = std::make_shared<PendingReply>(reply, win->page, call_number);
  // The answer delay applies only under automation, matching RunOptions.
  ReplySenders senders = make_reply_senders(pending, app->options.automation ? app->options.answer_delay_ms : 0);
  Responder respond = senders.respond;

  // The check uses the view's current URI, so a page that did not come through is_own_origin
  // cannot call any command, the shell's or the application's.
  const char* uri = webkit_web_view_get_uri(win->view);
  if (!uri || !is_own_origin(uri)) {
    respond(false, "commands are accepted only from the application's own pages");
    return TRUE;
  }
  if (!jsc_value_is_object(message)) {
    respond(false, "a command call is an object with a command name");
    return TRUE;
  }
  std::string name = js_property_string(message, "cmd");
  bool bytes = js_property_true(message, "bytes");
  std::string args = js_property_json(message, "args");
  // An absent "args" becomes "{}", as CommandCall promises.
  if (args.empty()) args = "{}";
  // Only the first 100 characters of the arguments go into the mark.
  if (app->options.timing) print_timing_mark("window " + win->label + " call " + name + " " + args.substr(0, 100));

  std::string_view plugin, command;
  // A name goes to the shell only when it splits as plugin and command and that plugin was
  // registered with the Builder; e.g. "plugin:dialog|open" with no Dialog plugin falls through to
  // the application's handler.
  if (split_plugin_command(name, &plugin, &command) && plugin_present(app, plugin)) {
    std::string err;
    // The allow-list is checked per window label; on refusal err holds the reason, which becomes
    // the error answer.
    if (!check_access(app->context.allowed_commands, plugin, command, win->label, true, &err)) {
      respond(false, err);
      return TRUE;
    }
    rapidjson::Document doc;
    doc.Parse(args.data(), args.size());
    // Plugin commands always see an object: bad JSON, byte arguments and non-objects such as [1,2]
    // all become {}.
    if (doc.HasParseError() || bytes || !doc.IsObject()) doc.SetObject();
    run_plugin_command(win, plugin, command, doc, respond);
    return TRUE;
  }

  // name and args_json view the local strings name and args, so they stay valid only while the
  // handler runs; a handler that answers later must copy what it needs.
  CommandCall call;
  call.name = name;
  call.args_json = args;
  call.args_are_bytes = bytes;
  call.window_label = win->label;
  call.app = AppHandle(app->self.lock());
  call.respond = respond;
  call.send_part = senders.send_part;
  // With no handler, or one that declines, the page gets the not-found text. A handler that
  // accepts but never answers still yields an error once the last respond copy is dropped, through
  // ~PendingReply.
  if (!app->handler || !app->handler(call)) respond(false, command_not_found_text(name));
  return TRUE;
}

// ---- navigation, drops, closing ----------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // Requests to open a new window (window.open, target=_blank) are always ignored.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Other decisions, such as responses, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Navigation stays only on own-origin URIs or about:blank; every other target, including a
  // dropped file's URI, is ignored.
  if (uri && (is_own_origin(uri) || strcmp(uri, "about:blank") == 0)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// ---- the page made ahead -------------------------------------------------------

constexpr char PREPARED_LABEL[] = "prepared";  // its name in the marks until a window takes it
// After a page has loaded or a window has closed: the page made ahead does
// not compete with the start of the one shown.
constexpr guint PREPARE_DELAY_MS = 2000;

std::unique_ptr<ShellWindow> build_window(AppState* app, const std::string& label, const std::string& url);

// The timer id is cleared first so prepare_later may schedule again. Nothing is built when a page
// already exists or the loop has ended.
gboolean make_prepared(gpointer data) {
  auto* app = static_cast<AppState*>(data);
  app->prepare_timer = 0;
  if (app->prepared || !app->running) return G_SOURCE_REMOVE;
  const std::string url = app_url(app->context.prepared_url);
  // No page is made ahead while a window shows the same URL; when that window closes,
  // on_window_destroy calls prepare_later and this runs again.
  for (const auto& [label, win] : app->windows) {
    const char* uri = webkit_web_view_get_uri(win->view);
    if (uri && url == uri) return G_SOURCE_REMOVE;  // a window shows it; made again when that one closes
  }
  // The page loads in a toplevel that is never shown; create_window adopts it for the next window
  // asking for this URL.
  app->prepared = build_window(app, PREPARED_LABEL, url);
  return G_SOURCE_REMOVE;
}

// At most one timer and one prepared page exist. None is made under automation or without a
// configured prepared_url.
void prepare_later(AppState* app) {
  if (app->options.automation || app->context.prepared_url.empty() || app->prepared || app->prepare_timer) return;
  app->prepare_timer = g_timeout_add(PREPARE_DELAY_MS, make_prepared, app);
}

// A new document: answers for the old one are dropped, and it has none of
// its listeners.
void new_page(ShellWindow* win) {
  // Replacing the shared PageRef expires the weak pointers held by old PendingReply objects, so
  // their answers and parts are dropped; the listener table is cleared because the new document
  // has registered none.
  win->page = std::make_shared<PageRef>(PageRef{win->view});
  win->listeners.clear();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* win = static_cast<ShellWindow*>(data);
  // Committed, not started, marks the switch, so calls made during a provisional load still answer
  // the old document.
  if (event == WEBKIT_LOAD_COMMITTED) new_page(win);
  static const char* const NAMES[] = {"started", "redirected", "committed", "finished"};
  // The range check keeps the index inside NAMES, whose order follows the enum from started to
  // finished.
  if (event >= WEBKIT_LOAD_STARTED && event <= WEBKIT_LOAD_FINISHED) {
    mark(win->app, "window " + win->label + " load " + NAMES[event]);
  }
  // Only a shown window's finished load schedules a page ahead; the prepared page's own load does
  // not.
  if (event == WEBKIT_LOAD_FINISHED && win->app->prepared.get() != win) prepare_later(win->app);
}

// The engine and its tables live in this process and survive; the page is
// loaded again so the window is usable. A page that dies again within
// RELOAD_INTERVAL of its reload is left blank rather than loaded in a loop.
constexpr gint64 RELOAD_INTERVAL_US = 5 * G_USEC_PER_SEC;

// The reason is only turned into words for the log line.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* win = static_cast<ShellWindow*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                         : "was ended";
  // Answers still owed to the dead page are dropped.
  new_page(win);
  const char* uri = webkit_web_view_get_uri(view);
  // The last own-origin URI is reloaded; otherwise index.html is loaded.
  std::string url = uri && is_own_origin(uri) ? std::string(uri) : app_url("index.html");
  gint64 now = g_get_monotonic_time();
  // last_reload 0 means never reloaded. E.g. reloaded at 10 s, dies at 13 s: 3 s is under 5 s, so
  // it stays blank; dying at 16 s instead reloads and sets last_reload to 16 s.
  if (win->last_reload != 0 && now - win->last_reload < RELOAD_INTERVAL_US) {
    fprintf(stderr, "csv-quor: the web process of window \"%s\" %s again; the page is not loaded again\n",
            win->label.c_str(), why);
    return;
  }
  fprintf(stderr, "csv-quor: the web process of window \"%s\" %s; loading %s again\n", win->label.c_str(), why,
          url.c_str());
  win->last_reload = now;
  webkit_web_view_load_uri(view, url.c_str());
}


// Drops the reference on the drag and everything recorded for it; used before recording any new
// drag and when the window is destroyed.
void forget_drag(ShellWindow* win) {
  if (win->drag_context) g_object_unref(win->drag_context);
  win->drag_context = nullptr;
  win->drag_paths.clear();
  win->drop_pending = false;
}

// The payload is built before forget_drag clears the paths; e.g. paths /a.csv and /b.csv give
// {"paths":[...]} with both, in drop order.
void send_drop(ShellWindow* win) {
  std::string payload = "{\"paths\":" + json_string_list(win->drag_paths) + "}";
  forget_drag(win);
  deliver_event(win->app, &win->label, std::string(FILE_DROP_EVENT), payload);
}

// The web view asks for the data while the pointer moves; the paths are kept
// with the drag they belong to, since GTK sends drag-leave just before the drop.
void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                           guint, gpointer data) {
  // With no URI list in the data the drag is ignored.
  auto* win = static_cast<ShellWindow*>(data);
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return;
  // Read before forget_drag, which clears drop_pending.
  bool pending = win->drop_pending && win->drag_context == context;
  forget_drag(win);
  win->drag_context = GDK_DRAG_CONTEXT(g_object_ref(context));
  for (gchar** u = uris; *u; ++u) {
    // URIs that are not local files give no filename and are skipped.
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) win->drag_paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  // When the drop came first for this same drag, the event goes out now; a drop of no local files
  // sends nothing.
  if (pending && !win->drag_paths.empty()) send_drop(win);
}

// The data may arrive before or after the drop; either order ends in a single send_drop for the
// drag.
gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer data) {
  auto* win = static_cast<ShellWindow*>(data);
  if (win->drag_context == context && !win->drag_paths.empty()) {
    send_drop(win);
  } else {
    // The data comes after the drop.
    forget_drag(win);
    win->drag_context = GDK_DRAG_CONTEXT(g_object_ref(context));
    win->drop_pending = true;
  }
  return FALSE;  // the web view finishes the drag; navigation to the file is refused
}

void on_view_close(WebKitWebView*, gpointer data) {
  // A page's window.close() destroys the toplevel, which runs on_window_destroy.
  gtk_widget_destroy(static_cast<ShellWindow*>(data)->window);
}

// Handlers using win as data are disconnected first, so nothing calls back with win once it is
// deleted below.
void on_window_destroy(GtkWidget*, gpointer data) {
  auto* win = static_cast<ShellWindow*>(data);
  AppState* app = win->app;
  g_signal_handlers_disconnect_by_data(win->content, win);
  g_signal_handlers_disconnect_by_data(win->view, win);
  g_object_unref(win->content);
  forget_drag(win);
  // The prepared page is only released; no replacement is scheduled from here.
  if (app->prepared.get() == win) {
    app->prepared.reset();
    return;
  }
  // Copied because erase deletes win, and with it win->label.
  std::string label = win->label;
  app->windows.erase(label);  // deletes win
  // During run's shutdown running is false, so no new page is made ahead.
  if (app->running) prepare_later(app);
}

// ---- automation ----------------------------------------------------------------

void make_configured_windows(AppState* app);

// The first request makes the configured windows and returns the first of them; later ones each
// get a new index.html window. A null view is returned when none could be made.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<AppState*>(data);
  ShellWindow* win = nullptr;
  if (!app->configured_windows_made) {
    make_configured_windows(app);
    if (!app->context.windows.empty()) win = find_window(app, app->context.windows.front().label);
  } else {
    WindowConfig config;
    // Pre-increment, so the first automation window is "automation-1".
    config.label = AUTOMATION_WINDOW_PREFIX + std::to_string(++app->automation_windows);
    config.title = app->context.product_name;
    std::string err;
    win = create_window(app, config, app_url("index.html"), &err);
  }
  // The hold from on_activate is released once, so the application can end when its windows close.
  if (app->holding) {
    app->holding = false;
    g_application_release(G_APPLICATION(app->gtk_app));
  }
  return win ? win->view : nullptr;
}

// The session is told the product name and version before it asks for any view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<AppState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context.product_name.c_str());
  const Version& v = app->context.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), app);
}

// ---- start-up ------------------------------------------------------------------

void make_configured_windows(AppState* app) {
  // Set first, so the automation handler does not make the windows twice. The first failing window
  // records the failure and quits; run then reports it and returns 1.
  app->configured_windows_made = true;
  for (const WindowConfig& config : app->context.windows) {
    std::string err;
    if (!create_window(app, config, app_url(config.url), &err)) {
      app->failure = err;
      g_application_quit(G_APPLICATION(app->gtk_app));
      return;
    }
  }
  if (app->setup) {
    // Moved out and cleared before the call, so the hook runs only once and its captures are freed
    // after.
    SetupHook hook = std::move(app->setup);
    app->setup = nullptr;  // called once, then released
    AppHandle handle(app->self.lock());
    std::string err;
    if (!hook(handle, &err)) {
      app->failure = "setup failed: " + err;
      g_application_quit(G_APPLICATION(app->gtk_app));
    }
  }
}

// A second activate is ignored.
void on_activate(GtkApplication*, gpointer data) {
  auto* app = static_cast<AppState*>(data);
  if (app->activated) return;
  app->activated = true;
  mark(app, "activate");

  // Painting is chosen before any WebKit object is created.
  choose_painting(app->software_gl);
  mark(app, "paint chosen");
  app->web_context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(app->web_context, std::string(APP_SCHEME).c_str(), on_app_request,
                                         app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(APP_SCHEME).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(APP_SCHEME).c_str());
  if (app->options.timing) {
    g_signal_connect(app->web_context, "initialize-web-extensions",
                     G_CALLBACK(+[](WebKitWebContext*, gpointer data) {
                       mark(static_cast<AppState*>(data), "web process launched");
                     }),
                     app);
  }

  if (app->options.automation) {
    // The driver's session asks for the first window; wait for it.
    webkit_web_context_set_automation_allowed(app->web_context, TRUE);
    g_signal_connect(app->web_context, "automation-started", G_CALLBACK(on_automation_started), app);
    // The hold keeps the application running without windows until the driver asks for one;
    // holding records it so only one release follows.
    g_application_hold(G_APPLICATION(app->gtk_app));
    app->holding = true;
    return;
  }
  make_configured_windows(app);
}

}  // namespace

// ---- pending replies -------------------------------------------------------------

PendingReply::PendingReply(WebKitScriptMessageReply* reply, std::weak_ptr<PageRef> page, double call)
    : reply_(webkit_script_message_reply_ref(reply)), page_(std::move(page)), call_(call) {}

// Runs when the last owner goes, on the main thread because the reply box is freed there; a call
// never answered gets an error.
PendingReply::~PendingReply() {
  if (!answered_) send_text(ERROR_MARK, "the command ended without an answer");
  webkit_script_message_reply_unref(reply_);
}

// Only the first answer counts. An ok answer's head carries the part count; e.g. after two parts
// it is ANSWER_MARK then "2;" then the body.
void PendingReply::answer(bool ok, const std::string& body) {
  if (answered_) return;
  answered_ = true;
  if (!ok) return send_text(ERROR_MARK, body);
  // The bridge waits for this many parts before it joins them to the answer.
  send_text(std::string(ANSWER_MARK) + std::to_string(parts_) + ";", body);
}

// The reply's text: WebKit copies it as text to the page. A JavaScriptCore
// value made here would be read into WebKit's shared context of the moment,
// which WebKit replaces after idle seconds; a value of the replaced one
// crashes the process. Text for a page that has gone away is dropped.
void PendingReply::send_text(const std::string& head, const std::string& body) {
  // Set here too, so the destructor never sends a second text.
  answered_ = true;
  if (page_.expired()) return;
  std::string text;
  text.reserve(head.size() + body.size());
  text += head;
  // Invalid UTF-8 is replaced by g_utf8_make_valid rather than refused.
  if (g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
    text += body;
  } else {
    gchar* valid = g_utf8_make_valid(body.data(), static_cast<gssize>(body.size()));
    text += valid;
    g_free(valid);
  }
  // Ok answers and errors both travel as the error message; the head mark tells them apart.
  webkit_script_message_reply_return_error_message(reply_, text.c_str());
}

// Parts after the answer, or for a page that has gone, are dropped.
void PendingReply::send_part(const std::string& part_json) {
  std::shared_ptr<PageRef> page = page_.lock();
  if (answered_ || !page) return;
  // Handed to the page as a function argument: the text arrives as a string,
  // without being parsed as script, and the command's thread goes on at once.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "call", g_variant_new_double(call_));
  // The index is the count before this part, so the first part is 0.
  g_variant_builder_add(&args, "{sv}", "index", g_variant_new_int32(parts_));
  // Checked once here, so the variant takes the text as trusted.
  GBytes* text;
  if (g_utf8_validate(part_json.data(), static_cast<gssize>(part_json.size()), nullptr)) {
    // The terminating NUL is included, as a string GVariant made from bytes needs it; the TRUE
    // below skips validating it again.
    text = g_bytes_new(part_json.c_str(), part_json.size() + 1);
  } else {
    gchar* valid = g_utf8_make_valid(part_json.data(), static_cast<gssize>(part_json.size()));
    // g_bytes_new_take takes ownership of valid, so it is not freed here.
    text = g_bytes_new_take(valid, strlen(valid) + 1);
  }
  g_variant_builder_add(&args, "{sv}", "json", g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, text, TRUE));
  g_bytes_unref(text);
  // The body does nothing when the page has no __quorShell object.
  static constexpr char BODY[] = "window.__quorShell && window.__quorShell.part(call, index, json);";
  // No callback is given; the result is not awaited.
  webkit_web_view_call_async_javascript_function(page->view, BODY, -1, g_variant_builder_end(&args), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
  ++parts_;
}

ReplySenders make_reply_senders(std::shared_ptr<PendingReply> reply, unsigned delay_ms) {
  // The reply lives in a box that only the main thread opens or frees, so a
  // sender copy dropped on a worker thread never touches WebKit there.
  struct Box {
    std::shared_ptr<PendingReply> reply;
  };
  // The custom deleter routes the final free to the main thread: deleted in place when already
  // there, otherwise queued with run_on_main.
  auto* box = new Box{std::move(reply)};
  auto guard = std::shared_ptr<Box>(box, [](Box* b) {
    if (on_main_thread()) {
      delete b;
    } else {
      run_on_main([b] { delete b; });
    }
  });
  // Shared by both senders: the first respond wins, and later parts are refused here. A part
  // already queued still runs before the answer, since both go through run_on_main in order; one
  // landing after the answer is refused by PendingReply.
  auto once = std::make_shared<std::atomic<bool>>(false);
  ReplySenders out;
  out.respond = [guard, once, delay_ms](bool ok, std::string body) {
    if (once->exchange(true)) return;
    // The body moves into a shared string and the delay timer is started from the main thread;
    // e.g. 500 ms holds the answer half a second after the respond call.
    if (delay_ms > 0) {
      auto held = std::make_shared<std::string>(std::move(body));
      run_on_main([guard, ok, held, delay_ms] {
        run_later(delay_ms, [guard, ok, held] { guard->reply->answer(ok, *held); });
      });
      return;
    }
    // Called on the main thread, this answers before respond returns, because run_on_main runs at
    // once there.
    run_on_main([guard, ok, body = std::move(body)] { guard->reply->answer(ok, body); });
  };
  out.send_part = [guard, once](std::string part) {
    if (once->load()) return;
    run_on_main([guard, part = std::move(part)] { guard->reply->send_part(part); });
  };
  return out;
}

// ---- windows -------------------------------------------------------------------

ShellWindow* find_window(AppState* app, std::string_view label) {
  // Null when no window has this label.
  auto it = app->windows.find(label);
  return it == app->windows.end() ? nullptr : it->second.get();
}

namespace {

// A window's view in a toplevel of its own, loading url; neither shown nor
// yet one of the application's windows.
std::unique_ptr<ShellWindow> build_window(AppState* app, const std::string& label, const std::string& url) {
  auto owned = std::make_unique<ShellWindow>();
  ShellWindow* win = owned.get();
  win->app = app;
  win->label = label;

  // The bridge script goes into the top frame only, at document start, so it exists before the
  // page's own scripts run.
  win->content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(win->content, script);
  webkit_user_script_unref(script);
  if (app->options.timing) {
    script = webkit_user_script_new("window.__quorTiming = true;", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(win->content, script);
    webkit_user_script_unref(script);
  }
  // A null world name registers the handler in the default world.
  webkit_user_content_manager_register_script_message_handler_with_reply(win->content, BRIDGE_HANDLER_NAME,
                                                                         nullptr);
  // The handler name is the signal's detail, so only this handler's messages reach
  // on_script_message.
  std::string signal = std::string("script-message-with-reply-received::") + BRIDGE_HANDLER_NAME;
  g_signal_connect(win->content, signal.c_str(), G_CALLBACK(on_script_message), win);

  // Every view shares the application's web context; the automation flag has to match for a driver
  // session to control it.
  win->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web_context,
                                           "user-content-manager", win->content, "is-controlled-by-automation",
                                           app->options.automation ? TRUE : FALSE, nullptr));
  g_signal_connect(win->view, "decide-policy", G_CALLBACK(on_decide_policy), win);
  g_signal_connect(win->view, "load-changed", G_CALLBACK(on_load_changed), win);
  g_signal_connect(win->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), win);
  g_signal_connect(win->view, "close", G_CALLBACK(on_view_close), win);
  g_signal_connect(win->view, "drag-data-received", G_CALLBACK(on_drag_data_received), win);
  g_signal_connect(win->view, "drag-drop", G_CALLBACK(on_drag_drop), win);
  if (app->options.timing) {
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(win->view), TRUE);
    g_signal_connect(win->view, "resource-load-started",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
                       auto* win = static_cast<ShellWindow*>(data);
                       mark(win->app, "window " + win->label + " resource " + webkit_web_resource_get_uri(resource));
                     }),
                     win);
  }

  // The first page reference; new_page replaces it at each commit.
  win->page = std::make_shared<PageRef>(PageRef{win->view});

  win->window = GTK_WIDGET(g_object_new(GTK_TYPE_APPLICATION_WINDOW, nullptr));
  const Icon& icon = app->context.window_icon;
  // The icon is used only when its size matches width × height × 4; e.g. 32 × 32 needs 4096 bytes.
  // No free function is given, so the buffer stays the context's.
  if (icon.rgba && icon.size == static_cast<size_t>(icon.width) * icon.height * 4) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(win->window), pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(win->window), GTK_WIDGET(win->view));
  // Destroying the toplevel runs on_window_destroy, which frees this window.
  g_signal_connect(win->window, "destroy", G_CALLBACK(on_window_destroy), win);
  mark(app, "window " + label + " load_uri");
  // Loading starts at once, before the window is shown or joins the application.
  webkit_web_view_load_uri(win->view, url.c_str());
  return owned;
}

}  // namespace

// Labels are unique, and an empty url is refused. A prepared page with a matching URL is adopted
// and relabelled instead of building a new view.
ShellWindow* create_window(AppState* app, const WindowConfig& config, const std::string& url,
                           std::string* err) {
  if (find_window(app, config.label)) {
    *err = "a window labelled \"" + config.label + "\" already exists";
    return nullptr;
  }
  if (url.empty()) {
    *err = "a window shows only the application's own pages";
    return nullptr;
  }
  std::unique_ptr<ShellWindow> owned;
  if (app->prepared && url == app_url(app->context.prepared_url)) {
    owned = std::move(app->prepared);
    mark(app, std::string("window ") + PREPARED_LABEL + " taken by " + config.label);
    owned->label = config.label;
  } else {
    owned = build_window(app, config.label, url);
  }
  ShellWindow* win = owned.get();
  GtkWindow* window = GTK_WINDOW(win->window);
  // Joining the GtkApplication keeps the application running while the window exists.
  gtk_window_set_application(window, app->gtk_app);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // The minimum size is set only when at least one side is positive.
  if (config.min_width > 0 || config.min_height > 0) {
    gtk_widget_set_size_request(win->window, config.min_width, config.min_height);
  }
  // The map now owns the window; win stays valid until on_window_destroy erases it.
  app->windows.emplace(config.label, std::move(owned));
  gtk_widget_show_all(win->window);
  gtk_window_present(window);
  mark(app, "window " + config.label + " shown");
  return win;
}

// ---- events ----------------------------------------------------------------------

void deliver_event(AppState* app, const std::string* target, const std::string& event,
                   const std::string& payload_json) {
  // The event name is quoted and the payload inserted as script text; an empty payload becomes
  // null. E.g. event "x" with payload {"a":1} gives deliver("x",{"a":1}).
  std::string script = "window.__quorShell&&window.__quorShell.deliver(" + json_quote(event) + "," +
                       (payload_json.empty() ? std::string("null") : payload_json) + ");";
  for (auto& [label, win] : app->windows) {
    // With a target, only the window of that label is considered.
    if (target && label != *target) continue;
    auto it = win->listeners.find(event);
    // Windows whose page has no listener for this event are skipped.
    if (it == win->listeners.end() || it->second <= 0) continue;
    // No callback; delivery is not awaited.
    webkit_web_view_evaluate_javascript(win->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

// Event and payload are copied into the task. The weak pointer and the running test drop events
// once the loop has ended or the state is gone.
void AppHandle::emit(std::string_view event, std::string payload_json) const {
  std::weak_ptr<AppState> weak = state_;
  run_on_main([weak, event = std::string(event), payload = std::move(payload_json)] {
    if (auto app = weak.lock(); app && app->running) deliver_event(app.get(), nullptr, event, payload);
  });
}

// False for an empty handle.
bool AppHandle::has_window(std::string_view label) const {
  return state_ && find_window(state_.get(), label) != nullptr;
}

// A locked lookup; null for an empty handle or a type never managed. The table keeps ownership of
// the value.
void* AppHandle::find_state(std::type_index type) const {
  if (!state_) return nullptr;
  std::lock_guard<std::mutex> hold(state_->state_mutex);
  auto it = state_->state.find(type);
  return it == state_->state.end() ? nullptr : it->second.get();
}

// Wall-clock milliseconds with one decimal, so marks from several processes line up.
void print_timing_mark(std::string_view what) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  fprintf(stderr, "quor-timing %.1f %.*s\n", static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6,
          static_cast<int>(what.size()), what.data());
}

// ---- JSON text ---------------------------------------------------------------------

// ---- builder -----------------------------------------------------------------------

Builder::Builder() = default;

// Duplicates are kept.
Builder& Builder::plugin(Plugin p) {
  plugins_.push_back(p);
  return *this;
}

// Replaces any earlier handler.
Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

// Replaces any earlier hook.
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

// Everything the Builder gathered moves into a fresh AppState, so the Builder is left empty.
int Builder::run(AppContext context, const RunOptions& options, std::string* err) {
  auto app = std::make_shared<AppState>();
  // A weak self-reference lets callbacks make AppHandles that share ownership of the state.
  app->self = app;
  app->context = std::move(context);
  app->plugins = std::move(plugins_);
  app->handler = std::move(handler_);
  app->setup = std::move(setup_);
  {
    std::lock_guard<std::mutex> hold(state_mutex_);
    // Moved under the builder's lock.
    app->state = std::move(state_);
  }
  app->options = options;

  // An invalid identifier gives an application with no id.
  const char* id = g_application_id_is_valid(app->context.identifier.c_str())
                       ? app->context.identifier.c_str()
                       : nullptr;
  mark(app.get(), "run");
  app->software_gl = check_software_gl();
  // NON_UNIQUE makes each run its own instance.
  app->gtk_app = gtk_application_new(id, G_APPLICATION_NON_UNIQUE);
  // A raw pointer is safe for the loop's length, since app is held here until run returns.
  g_signal_connect(app->gtk_app, "activate", G_CALLBACK(on_activate), app.get());
  // Only the program's path: file arguments are not the toolkit's options.
  std::string argv0 = options.program_path.empty() ? "csv-quor" : options.program_path;
  // argc is 1: the toolkit sees only argv[0].
  char* argv[] = {argv0.data(), nullptr};
  // running gates emit and page preparation to the loop's lifetime.
  app->running = true;
  int status = g_application_run(G_APPLICATION(app->gtk_app), 1, argv);
  app->running = false;

  // The pending timer is cancelled so make_prepared cannot fire after shutdown.
  if (app->prepare_timer) g_source_remove(app->prepare_timer);
  app->prepare_timer = 0;
  if (app->prepared) gtk_widget_destroy(app->prepared->window);
  while (!app->windows.empty()) gtk_widget_destroy(app->windows.begin()->second->window);
  if (app->web_context) g_object_unref(app->web_context);
  g_object_unref(app->gtk_app);
  app->gtk_app = nullptr;
  app->web_context = nullptr;
  // A recorded failure wins over the loop's status and gives 1.
  if (!app->failure.empty()) {
    *err = app->failure;
    return 1;
  }
  return status;
}

}  // namespace quor::shell
