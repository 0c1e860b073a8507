// The application context: configuration values, the main window, the icon
// and the allow-list with its access check.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "app_config.h"
#include "quor_version.h"

namespace quor {
namespace {

// Each test builds its own context, and the version fields are compared with the QUOR_VERSION_*
// macros instead of literals, so a new project version needs no edit here.
TEST(AppContext, ConfigurationValues) {
  shell::AppContext ctx = build_app_context();
  EXPECT_EQ(ctx.product_name, "CSV Quor");
  EXPECT_EQ(ctx.identifier, "com.veltrane.quor.csv");
  // project(VERSION), parsed by the shell's rules.
  EXPECT_EQ(ctx.version.major, unsigned{QUOR_VERSION_MAJOR});
  EXPECT_EQ(ctx.version.minor, unsigned{QUOR_VERSION_MINOR});
  EXPECT_EQ(ctx.version.patch, unsigned{QUOR_VERSION_PATCH});
  EXPECT_EQ(ctx.version.text(), QUOR_VERSION_TEXT);

  // ASSERT, not EXPECT, because windows[0] below would read past an empty vector if this failed.
  ASSERT_EQ(ctx.windows.size(), 1u);
  const shell::WindowConfig& main = ctx.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "CSV Quor");
  // Width equals min_width, so the main window opens at its narrowest allowed size; the height of
  // 600 leaves 120 pixels above the 480 minimum.
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 480);
}

TEST(AppContext, WindowIconIsTheEmbeddedRgbaImage) {
  shell::AppContext ctx = build_app_context();
  EXPECT_EQ(ctx.window_icon.width, 256);
  EXPECT_EQ(ctx.window_icon.height, 256);
  // 262144 is 256 × 256 pixels × 4 bytes of RGBA; the ASSERT guards the reads below, which index
  // into that buffer.
  ASSERT_EQ(ctx.window_icon.size, 262144u);
  // The corners are transparent, the middle of the tile is opaque.
  const uint8_t* px = ctx.window_icon.rgba;
  // px[3] is the alpha byte of the first pixel, the top-left corner.
  EXPECT_EQ(px[3], 0);
  // Row 128, column 20: (128 * 256 + 20) * 4 + 3 = 32788 * 4 + 3 = 131155, the alpha byte of that
  // pixel, well inside the 262144 bytes.
  EXPECT_EQ(px[(128 * 256 + 20) * 4 + 3], 255);
}

TEST(AppContext, AssetsAnswerTheStartPage) {
  shell::AppContext ctx = build_app_context();
  // Only the type and the presence of a root div are checked, not the page's whole text.
  shell::AssetAnswer page = ctx.assets("/");
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_NE(page.body.find("<div id=\"root\">"), std::string::npos);
}

// The granted commands, plugin by plugin: each is granted to the main
// window's own pages and to no other window or origin, and nothing else is.
TEST(AllowList, GrantsExactlyTheListedCommandsOnceEachInPluginThenCommandOrder) {
  // The set filled below sorts the pairs whatever order they are written in here; for example, app
  // lists "version" before "shell_version".
  const std::map<std::string, std::vector<std::string>> granted = {
      {"app", {"bundle_type", "identifier", "name", "version", "shell_version"}},
      {"clipboard", {"read_text"}},
      {"dialog", {"open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position",
                   "webview_size"}},
      {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                  "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                  "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                  "primary_monitor", "scale_factor", "set_focus", "set_title", "theme", "title"}},
  };
  // The list is iterated below as key/entry pairs whose key is (plugin, command).
  shell::AllowList list = build_allowed_commands();
  std::set<std::pair<std::string, std::string>> expected;
  for (const auto& [plugin, commands] : granted) {
    for (const std::string& command : commands) {
      expected.emplace(plugin, command);
      std::string err;
      // Each granted command is tried three ways: granted for label "main" from the own origin,
      // refused for another label, and refused for "main" when the page is not local.
      EXPECT_TRUE(shell::check_access(list, plugin, command, "main", true, &err)) << plugin << "." << command << ": " << err;
      EXPECT_FALSE(shell::check_access(list, plugin, command, "editor-sql", true, &err)) << plugin << "." << command;
      EXPECT_FALSE(shell::check_access(list, plugin, command, "main", false, &err)) << plugin << "." << command;
    }
  }
  // In plugin, then command order.
  std::vector<std::pair<std::string, std::string>> listed;
  // The walk must give exactly the sorted expected pairs, so an extra command anywhere in the list
  // makes listed longer and fails the comparison.
  for (const auto& [key, entry] : list) {
    EXPECT_EQ(key.first, entry.plugin);
    EXPECT_EQ(key.second, entry.command);
    listed.push_back(key);
  }
  const std::vector<std::pair<std::string, std::string>> in_order(expected.begin(), expected.end());
  EXPECT_EQ(listed, in_order);
  // The listed pairs can match while the size differs from the declared count; the message ties
  // that mismatch to an entry written twice.
  EXPECT_EQ(ALLOWED_COMMAND_COUNT, list.size()) << "an entry is given twice";
}

// Label matching is exact. "Main", "main " and "mainx" are all refused, so the check is
// case-sensitive, does not trim and does not match prefixes.
TEST(AllowList, GrantsOnlyListedCommandsToTheMainWindowOfTheOwnOrigin) {
  shell::AllowList list = build_allowed_commands();
  struct Case {
    const char* plugin;
    const char* command;
    const char* label;
    bool local;
    bool granted;
    const char* refusal;  // a part of the refusal text
  };
  const Case cases[] = {
      {"window", "set_title", "main", true, true, ""},
      {"webview", "create_webview_window", "main", true, true, ""},
      {"path", "resolve_directory", "main", true, true, ""},
      {"clipboard", "read_text", "main", true, true, ""},
      {"event", "listen", "main", true, true, ""},
      {"window", "set_title", "editor-sql", true, false, "window.set_title not allowed on window \"editor-sql\""},
      {"window", "set_title", "Main", true, false, "not allowed on window \"Main\""},
      {"window", "set_title", "main ", true, false, "not allowed on window"},
      {"window", "set_title", "mainx", true, false, "not allowed on window"},
      {"window", "set_title", "main", false, false, "not of the application's own origin"},
      {"window", "set_size", "main", true, false, "window.set_size not allowed: the command is not in the allow-list"},
      {"clipboard", "write_text", "main", true, false, "not in the allow-list"},
      {"dialog", "message", "main", true, false, "not in the allow-list"},
      {"webview", "set_webview_size", "main", true, false, "not in the allow-list"},
  };
  for (const Case& c : cases) {
    std::string err;
    bool granted = shell::check_access(list, c.plugin, c.command, c.label, c.local, &err);
    EXPECT_EQ(granted, c.granted) << c.plugin << "." << c.command << " in " << c.label;
    // Refusal text is checked only for denied cases; granted cases carry an empty fragment that
    // would match any text.
    if (!c.granted) {
      EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
    }
  }
}

TEST(CommandLine, SwitchesAreNoFileArguments) {
  // Only the exact switches "--automation" and "--timing" are taken as flags. "--automation=x"
  // stays a file argument, and "b c.csv" stays one argument with its space. argv[0] becomes
  // program_path and never appears among the file arguments.
  const char* argv[] = {"/usr/bin/csv-quor", "a.csv", "--automation", "b c.csv", "--automation=x", "--timing"};
  // The const_cast is needed because parse_command_line takes char** in the shape of main's argv.
  CommandLine cl = parse_command_line(6, const_cast<char**>(argv));
  EXPECT_EQ(cl.program_path, "/usr/bin/csv-quor");
  EXPECT_TRUE(cl.automation);
  EXPECT_TRUE(cl.timing);
  EXPECT_EQ(cl.file_args, (std::vector<std::string>{"a.csv", "b c.csv", "--automation=x"}));

  // With only the program name, both flags stay false and the file list is empty.
  const char* plain[] = {"csv-quor"};
  CommandLine none = parse_command_line(1, const_cast<char**>(plain));
  EXPECT_FALSE(none.automation);
  EXPECT_FALSE(none.timing);
  EXPECT_TRUE(none.file_args.empty());
}

}  // namespace
}  // namespace quor
