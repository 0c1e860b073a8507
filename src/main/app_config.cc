// The configuration values, the allow-list table and build_app_context.
#include "app_config.h"

#include <cstdio>
#include <cstdlib>

#include "assets.h"
#include "window_icon.h"

namespace quor {

// Plugins: app (application facts; shell_version is the shell's own
// version), clipboard, dialog (file dialogs), event, image, menu, path,
// resources, tray (tray icons), webview, window.
const AllowedCommand ALLOWED_COMMANDS[] = {
    {"app", "bundle_type"}, {"app", "identifier"}, {"app", "name"}, {"app", "version"},
    {"app", "shell_version"},

    {"clipboard", "read_text"},

    {"dialog", "open"}, {"dialog", "save"},

    {"event", "emit"}, {"event", "emit_to"}, {"event", "listen"}, {"event", "unlisten"},

    {"image", "from_bytes"}, {"image", "from_path"}, {"image", "new"}, {"image", "rgba"}, {"image", "size"},

    {"menu", "append"}, {"menu", "create_default"}, {"menu", "get"}, {"menu", "insert"},
    {"menu", "is_checked"}, {"menu", "is_enabled"}, {"menu", "items"}, {"menu", "new"},
    {"menu", "popup"}, {"menu", "prepend"}, {"menu", "remove"}, {"menu", "remove_at"},
    {"menu", "set_accelerator"}, {"menu", "set_as_app_menu"}, {"menu", "set_as_help_menu_for_nsapp"},
    {"menu", "set_as_window_menu"}, {"menu", "set_as_windows_menu_for_nsapp"}, {"menu", "set_checked"},
    {"menu", "set_enabled"}, {"menu", "set_icon"}, {"menu", "set_text"}, {"menu", "text"},

    {"path", "basename"}, {"path", "dirname"}, {"path", "extname"}, {"path", "is_absolute"},
    {"path", "join"}, {"path", "normalize"}, {"path", "resolve"}, {"path", "resolve_directory"},

    {"resources", "close"},

    {"tray", "get_by_id"}, {"tray", "new"}, {"tray", "remove_by_id"}, {"tray", "set_icon"},
    {"tray", "set_icon_as_template"}, {"tray", "set_menu"}, {"tray", "set_show_menu_on_left_click"},
    {"tray", "set_temp_dir_path"}, {"tray", "set_title"}, {"tray", "set_tooltip"}, {"tray", "set_visible"},

    {"webview", "create_webview_window"}, {"webview", "get_all_webviews"},
    {"webview", "internal_toggle_devtools"}, {"webview", "webview_position"}, {"webview", "webview_size"},

    {"window", "available_monitors"}, {"window", "current_monitor"}, {"window", "cursor_position"},
    {"window", "get_all_windows"}, {"window", "inner_position"}, {"window", "inner_size"},
    {"window", "internal_toggle_maximize"}, {"window", "is_always_on_top"}, {"window", "is_closable"},
    {"window", "is_decorated"}, {"window", "is_enabled"}, {"window", "is_focused"},
    {"window", "is_fullscreen"}, {"window", "is_maximizable"}, {"window", "is_maximized"},
    {"window", "is_minimizable"}, {"window", "is_minimized"}, {"window", "is_resizable"},
    {"window", "is_visible"}, {"window", "monitor_from_point"}, {"window", "outer_position"},
    {"window", "outer_size"}, {"window", "primary_monitor"}, {"window", "scale_factor"},
    {"window", "set_focus"}, {"window", "set_title"}, {"window", "theme"}, {"window", "title"},
};
// The count comes from the array's own size, so a grant added to ALLOWED_COMMANDS needs no other
// change; sizeof works only here, where the array's definition and bound are visible, because the
// header declares it without a bound.
const size_t ALLOWED_COMMAND_COUNT = sizeof(ALLOWED_COMMANDS) / sizeof(ALLOWED_COMMANDS[0]);

// Called once per allow-list entry, so each PermissionEntry gets a WindowPattern of its own for
// MAIN_WINDOW_LABEL.
shell::WindowPattern main_window_pattern() { return shell::WindowPattern(MAIN_WINDOW_LABEL); }

// Turns every ALLOWED_COMMANDS row into a PermissionEntry keyed by its (plugin, command) pair,
// tied to the "main" window pattern; the table is walked in order.
shell::AllowList build_allowed_commands() {
  shell::AllowList list;
  for (size_t i = 0; i < ALLOWED_COMMAND_COUNT; ++i) {
    const AllowedCommand& c = ALLOWED_COMMANDS[i];
    shell::PermissionEntry entry;
    entry.plugin = std::string(c.plugin);
    entry.command = std::string(c.command);
    entry.window = main_window_pattern();
    // Every grant gets the same flag; the table has no per-command exception.
    entry.local_origin_only = true;
    // The key pair is copied from entry's fields before the entry itself is moved, because
    // std::move only casts and the move happens inside emplace, after its arguments are built.
    list.emplace(std::make_pair(entry.plugin, entry.command), std::move(entry));
  }
  return list;
}

// Builds everything from build-time constants and embedded data, with no file or system call,
// which is what lets app.cc run it on a separate thread and just join it.
shell::AppContext build_app_context() {
  shell::AppContext ctx;
  ctx.product_name = std::string(PRODUCT_NAME);
  ctx.identifier = std::string(IDENTIFIER);
  std::string err;
  // VERSION_TEXT is fixed at build time, so a parse failure cannot depend on the user's input and
  // ends the process at once.
  if (!shell::parse_version(VERSION_TEXT, &ctx.version, &err)) {
    // A constant of the build: only a broken build gets here.
    fprintf(stderr, "csv-quor: %s\n", err.c_str());
    abort();
  }
  ctx.window_icon = shell::Icon{WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, WINDOW_ICON_RGBA, WINDOW_ICON_RGBA_SIZE};

  shell::WindowConfig main;
  main.label = std::string(MAIN_WINDOW_LABEL);
  main.url = std::string(MAIN_WINDOW_URL);
  // The main window's title follows PRODUCT_NAME through ctx.product_name.
  main.title = ctx.product_name;
  main.width = MAIN_WINDOW_WIDTH;
  main.height = MAIN_WINDOW_HEIGHT;
  main.min_width = MAIN_WINDOW_MIN_WIDTH;
  main.min_height = MAIN_WINDOW_MIN_HEIGHT;
  // The only window configured; setup in app.cc refuses to start unless a window with this same
  // label exists, so the label must stay MAIN_WINDOW_LABEL.
  ctx.windows.push_back(std::move(main));
  // The console page's address, handed to the shell apart from the window list.
  ctx.prepared_url = std::string(CONSOLE_WINDOW_URL);

  ctx.allowed_commands = build_allowed_commands();
  // The callback captures nothing and answers each request through serve_asset_request, which
  // decompresses the asset anew on every call.
  ctx.assets = [](std::string_view path) {
    AssetResponse r = serve_asset_request(path);
    return shell::AssetAnswer{std::move(r.body), std::move(r.content_type)};
  };
  return ctx;
}

}  // namespace quor
