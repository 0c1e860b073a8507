// The shell's own commands ("plugin:<plugin>|<command>") that the pages use:
// application facts, events, windows, web views, paths, file dialogs and the
// clipboard. A command the allow-list grants but the shell does not do is
// rejected with a text saying so.
#include <webkit2/webkit2.h>

#include <cstring>

#include "page_rules.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "shell_internal.h"

namespace quor::shell {

namespace {

// These count as present whatever the application lists, while clipboard and dialog count only
// when in app->plugins. Names here with no branch in run_plugin_command get the "not implemented"
// reply.
constexpr std::string_view BUILTIN_PLUGINS[] = {"app",  "event",     "image", "menu",  "path",
                                                "resources", "tray", "webview", "window"};

using Args = rapidjson::Document;

// A missing key or a non-string value gives the fallback. The length is passed, so embedded NUL
// characters are kept.
std::string arg_string(const Args& args, const char* key, std::string fallback = "") {
  auto it = args.FindMember(key);
  if (it == args.MemberEnd() || !it->value.IsString()) return fallback;
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

bool arg_bool(const Args& args, const char* key) {
  auto it = args.FindMember(key);
  // Only a JSON true gives true; a missing key, a non-bool value or false all give false.
  return it != args.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

int arg_int(const Args& args, const char* key, int fallback) {
  auto it = args.FindMember(key);
  if (it == args.MemberEnd() || !it->value.IsNumber()) return fallback;
  double v = it->value.GetDouble();
  // Accepts 1 to 100000, truncated toward zero (640.7 becomes 640). Zero, negatives and larger
  // values give the fallback.
  return v >= 1 && v <= 100000 ? static_cast<int>(v) : fallback;
}

std::string value_json(const rapidjson::Value& v) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  v.Accept(w);
  return std::string(buf.GetString(), buf.GetSize());
}

std::string payload_of(const Args& args) {
  auto it = args.FindMember("payload");
  // An absent payload is sent on as the JSON text null; any present value is re-serialised
  // compactly by value_json.
  return it == args.MemberEnd() ? "null" : value_json(it->value);
}

// The window a window command is about: args.label, else the caller's.
ShellWindow* target_window(ShellWindow* caller, const Args& args, std::string* err) {
  // Without args.label, the caller's own window is the target.
  std::string label = arg_string(args, "label", caller->label);
  ShellWindow* win = find_window(caller->app, label);
  if (!win) *err = "no window labelled \"" + label + "\"";
  return win;
}

std::vector<std::string> window_labels(AppState* app) {
  std::vector<std::string> labels;
  for (auto& [label, win] : app->windows) labels.push_back(label);
  return labels;
}

// ---- app -----------------------------------------------------------------------

void app_command(ShellWindow* caller, std::string_view command, Responder& respond) {
  const AppContext& ctx = caller->app->context;
  // Replies are JSON text, so every string answer goes through json_quote.
  if (command == "version") return respond(true, json_quote(ctx.version.text()));
  if (command == "name") return respond(true, json_quote(ctx.product_name));
  if (command == "identifier") return respond(true, json_quote(ctx.identifier));
  if (command == "shell_version") {
    // Reports the running WebKit library's version as major.minor.micro, not the application's
    // version.
    std::string v = std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                    "." + std::to_string(webkit_get_micro_version());
    return respond(true, json_quote(v));
  }
  if (command == "bundle_type") return respond(true, "null");  // not run from a package
  respond(false, "app." + std::string(command) + " is not implemented by this shell");
}

// ---- event ---------------------------------------------------------------------

void event_command(ShellWindow* caller, std::string_view command, const Args& args, Responder& respond) {
  std::string event = arg_string(args, "event");
  // The event name is checked before the command is recognised. An unknown command without an
  // event therefore gets this error, not "not implemented".
  if (event.empty()) return respond(false, "event." + std::string(command) + " needs an event name");
  if (command == "listen") {
    // Listens are counted per event: each listen adds one and each unlisten removes one, erasing
    // the entry at zero. Two listens thus need two unlistens.
    ++caller->listeners[event];
    return respond(true, "null");
  }
  if (command == "unlisten") {
    auto it = caller->listeners.find(event);
    if (it != caller->listeners.end() && --it->second <= 0) caller->listeners.erase(it);
    return respond(true, "null");
  }
  if (command == "emit") {
    // A null target hands the event to deliver_event with no window label.
    deliver_event(caller->app, nullptr, event, payload_of(args));
    return respond(true, "null");
  }
  if (command == "emit_to") {
    std::string target = arg_string(args, "target");
    // The target window must exist when the event is emitted; otherwise the call is rejected.
    if (!find_window(caller->app, target)) return respond(false, "no window labelled \"" + target + "\"");
    deliver_event(caller->app, &target, event, payload_of(args));
    return respond(true, "null");
  }
  respond(false, "event." + std::string(command) + " is not implemented by this shell");
}

// ---- window, webview -------------------------------------------------------------

void window_command(ShellWindow* caller, std::string_view command, const Args& args, Responder& respond) {
  // Answered before any target lookup, so it works without a label and cannot fail.
  if (command == "get_all_windows") return respond(true, json_string_list(window_labels(caller->app)));
  std::string err;
  ShellWindow* win = target_window(caller, args, &err);
  // Every later window command acts on the target, which may be a window other than the caller's.
  if (!win) return respond(false, err);
  GtkWindow* window = GTK_WINDOW(win->window);
  if (command == "set_title") {
    gtk_window_set_title(window, arg_string(args, "value").c_str());
    return respond(true, "null");
  }
  if (command == "set_focus") {
    gtk_window_present(window);
    return respond(true, "null");
  }
  if (command == "title") {
    const char* title = gtk_window_get_title(window);
    return respond(true, json_quote(title ? title : ""));
  }
  if (command == "is_focused") return respond(true, gtk_window_is_active(window) ? "true" : "false");
  if (command == "is_visible") return respond(true, gtk_widget_get_visible(win->window) ? "true" : "false");
  if (command == "is_maximized") return respond(true, gtk_window_is_maximized(window) ? "true" : "false");
  if (command == "scale_factor") {
    return respond(true, std::to_string(gtk_widget_get_scale_factor(win->window)));
  }
  if (command == "inner_size" || command == "outer_size") {
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    int scale = gtk_widget_get_scale_factor(win->window);
    // Sizes are scaled to device pixels: an 800 x 600 window at scale 2 reports 1600 x 1200.
    // inner_size and outer_size give the same value.
    return respond(true, "{\"width\":" + std::to_string(w * scale) + ",\"height\":" + std::to_string(h * scale) + "}");
  }
  if (command == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return respond(true, "null");
  }
  respond(false, "window." + std::string(command) + " is not implemented by this shell");
}

void webview_command(ShellWindow* caller, std::string_view command, const Args& args, Responder& respond) {
  if (command == "get_all_webviews") return respond(true, json_string_list(window_labels(caller->app)));
  if (command == "create_webview_window") {
    WindowConfig config;
    config.label = arg_string(args, "label");
    if (config.label.empty()) return respond(false, "webview.create_webview_window needs a label");
    std::string url = app_url(arg_string(args, "url", "index.html"));
    config.title = arg_string(args, "title", caller->app->context.product_name);
    // Sizes outside 1..100000 fall back to 800 x 600; the minimums fall back to 0.
    config.width = arg_int(args, "width", 800);
    config.height = arg_int(args, "height", 600);
    config.min_width = arg_int(args, "minWidth", 0);
    config.min_height = arg_int(args, "minHeight", 0);
    std::string err;
    if (!create_window(caller->app, config, url, &err)) return respond(false, err);
    return respond(true, "null");
  }
  respond(false, "webview." + std::string(command) + " is not implemented by this shell");
}

// ---- path ------------------------------------------------------------------------

// The user's folder of a kind ("document", "download", "home", ...).
bool resolve_directory(const std::string& kind_in, std::string* out) {
  std::string kind(kind_in);
  // A lowercased copy, so "Document" and "DOCUMENT" both match.
  for (char& c : kind) c = static_cast<char>(g_ascii_tolower(c));
  struct Special {
    const char* name;
    GUserDirectory dir;
  };
  static const Special SPECIAL[] = {
      {"desktop", G_USER_DIRECTORY_DESKTOP}, {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD}, {"music", G_USER_DIRECTORY_MUSIC},
      {"picture", G_USER_DIRECTORY_PICTURES}, {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
      {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
  };
  for (const Special& s : SPECIAL) {
    if (kind != s.name) continue;
    const char* dir = g_get_user_special_dir(s.dir);
    if (dir) {
      *out = dir;
      return true;
    }
    // No XDG entry: the conventional folder in the home directory, if any.
    if (s.dir == G_USER_DIRECTORY_DOCUMENTS) {
      gchar* guess = g_build_filename(g_get_home_dir(), "Documents", nullptr);
      *out = g_file_test(guess, G_FILE_TEST_IS_DIR) ? guess : g_get_home_dir();
      g_free(guess);
      return true;
    }
    return false;
  }
  // Kinds not in the table map to GLib's base directories; any other name is unknown.
  if (kind == "home") *out = g_get_home_dir();
  else if (kind == "temp") *out = g_get_tmp_dir();
  else if (kind == "config") *out = g_get_user_config_dir();
  else if (kind == "data") *out = g_get_user_data_dir();
  else if (kind == "cache") *out = g_get_user_cache_dir();
  else return false;
  return true;
}

void path_command(std::string_view command, const Args& args, Responder& respond) {
  if (command == "resolve_directory") {
    std::string kind = arg_string(args, "directory");
    std::string dir;
    if (!resolve_directory(kind, &dir)) return respond(false, "unknown directory \"" + kind + "\"");
    return respond(true, json_quote(dir));
  }
  // A missing path argument is taken as an empty string.
  std::string path = arg_string(args, "path");
  if (command == "basename" || command == "dirname") {
    gchar* part = command == "basename" ? g_path_get_basename(path.c_str()) : g_path_get_dirname(path.c_str());
    // The text is copied before the GLib string is freed.
    std::string out = part;
    g_free(part);
    return respond(true, json_quote(out));
  }
  if (command == "is_absolute") return respond(true, g_path_is_absolute(path.c_str()) ? "true" : "false");
  respond(false, "path." + std::string(command) + " is not implemented by this shell");
}

// ---- dialog ------------------------------------------------------------------------

// "csv" -> "*.[cC][sS][vV]": GTK's patterns are case-sensitive.
std::string extension_pattern(const std::string& ext) {
  // "*" stays a match-all pattern. "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]"; non-letters pass
  // through unchanged.
  if (ext == "*") return "*";
  std::string p = "*.";
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      p += '[';
      p += g_ascii_tolower(c);
      p += g_ascii_toupper(c);
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

void add_filters(GtkFileChooser* chooser, const Args& args) {
  auto it = args.FindMember("filters");
  if (it == args.MemberEnd() || !it->value.IsArray()) return;
  for (const auto& f : it->value.GetArray()) {
    // Each object entry becomes one filter, even one with no name or no string extensions;
    // non-object entries are skipped.
    if (!f.IsObject()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    auto name = f.FindMember("name");
    if (name != f.MemberEnd() && name->value.IsString()) gtk_file_filter_set_name(filter, name->value.GetString());
    auto exts = f.FindMember("extensions");
    if (exts != f.MemberEnd() && exts->value.IsArray()) {
      for (const auto& e : exts->value.GetArray()) {
        if (e.IsString()) gtk_file_filter_add_pattern(filter, extension_pattern(e.GetString()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating ref
  }
}

// Heap state that outlives dialog_command while the dialog is open. It holds the dialog's
// reference and a copy of the responder, and on_dialog_response frees both.
struct DialogJob {
  GtkFileChooserNative* dialog;
  bool multiple;
  Responder respond;
};

void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // A cancelled or closed dialog answers null.
  std::string answer = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      paths.emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    // In multiple mode the answer is an array, possibly empty; otherwise it is the first path, or
    // null when there is none.
    if (job->multiple) {
      answer = json_string_list(paths);
    } else if (!paths.empty()) {
      answer = json_quote(paths.front());
    }
  }
  job->respond(true, answer);
  // Drops the reference from gtk_file_chooser_native_new only after the reply is sent.
  g_object_unref(job->dialog);
  delete job;
}

void dialog_command(ShellWindow* caller, std::string_view command, const Args& args, Responder& respond) {
  bool save = command == "save";
  if (!save && command != "open") {
    return respond(false, "dialog." + std::string(command) + " is not implemented by this shell");
  }
  // Directory and multiple selection apply only to open; save ignores both arguments.
  bool directory = !save && arg_bool(args, "directory");
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = arg_string(args, "title");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), GTK_WINDOW(caller->window), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  bool multiple = !save && arg_bool(args, "multiple");
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);

  std::string start = arg_string(args, "defaultPath");
  if (!start.empty()) {
    // An existing directory becomes the start folder. Otherwise "/tmp/out.csv" gives folder
    // "/tmp", plus name "out.csv" when saving, or a preselected file when opening and it exists.
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gchar* dir = g_path_get_dirname(start.c_str());
      gchar* base = g_path_get_basename(start.c_str());
      // A bare name such as "out.csv" has the dirname ".", which leaves the chooser's folder as it
      // is.
      if (strcmp(dir, ".") != 0) gtk_file_chooser_set_current_folder(chooser, dir);
      if (save) {
        gtk_file_chooser_set_current_name(chooser, base);
      } else if (g_file_test(start.c_str(), G_FILE_TEST_EXISTS)) {
        gtk_file_chooser_set_filename(chooser, start.c_str());
      }
      g_free(dir);
      g_free(base);
    }
  }
  // The responder is copied into the job because the reference is gone once this returns. The
  // reply is sent later from on_dialog_response, never from here.
  auto* job = new DialogJob{dialog, multiple, respond};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), job);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// ---- clipboard -----------------------------------------------------------------------

void clipboard_command(std::string_view command, Responder& respond) {
  if (command != "read_text") {
    return respond(false, "clipboard." + std::string(command) + " is not implemented by this shell");
  }
  // Same pattern as the dialog: a heap copy of the responder, answered and deleted inside the
  // callback. Missing clipboard text answers "".
  auto* job = new Responder(respond);
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        auto* r = static_cast<Responder*>(data);
        (*r)(true, json_quote(text ? text : ""));
        delete r;
      },
      job);
}

}  // namespace

bool plugin_present(const AppState* app, std::string_view plugin) {
  // Built-in names are checked first; then the two optional plugins are matched against the
  // application's plugin list.
  for (std::string_view p : BUILTIN_PLUGINS) {
    if (p == plugin) return true;
  }
  for (Plugin p : app->plugins) {
    if ((p == Plugin::Clipboard && plugin == "clipboard") || (p == Plugin::Dialog && plugin == "dialog")) {
      return true;
    }
  }
  return false;
}

void run_plugin_command(ShellWindow* caller, std::string_view plugin, std::string_view command, const Args& args,
                        Responder respond) {
  // respond is owned here and passed by reference. Handlers that answer later (dialog, clipboard)
  // copy it before returning.
  if (plugin == "app") return app_command(caller, command, respond);
  if (plugin == "event") return event_command(caller, command, args, respond);
  if (plugin == "window") return window_command(caller, command, args, respond);
  if (plugin == "webview") return webview_command(caller, command, args, respond);
  if (plugin == "path") return path_command(command, args, respond);
  if (plugin == "dialog") return dialog_command(caller, command, args, respond);
  if (plugin == "clipboard") return clipboard_command(command, respond);
  respond(false, std::string(plugin) + "." + std::string(command) + " is not implemented by this shell");
}

}  // namespace quor::shell
