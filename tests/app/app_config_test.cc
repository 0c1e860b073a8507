// The application context: configuration values, the main window, the icon
// and the allow-list with its access check.
#include <gtest/gtest.h>

#include <set>

#include "app.h"
#include "app_config.h"

namespace quor {
namespace {

TEST(AppContext, ConfigurationValues) {
  shell::AppContext ctx = build_app_context();
  EXPECT_EQ(ctx.product_name, "CSV Quor");
  EXPECT_EQ(ctx.identifier, "com.veltrane.quor.csv");
  EXPECT_EQ(ctx.version.major, 0u);
  EXPECT_EQ(ctx.version.minor, 6u);
  EXPECT_EQ(ctx.version.patch, 1u);
  EXPECT_EQ(ctx.version.text(), "0.6.1");

  ASSERT_EQ(ctx.windows.size(), 1u);
  const shell::WindowConfig& main = ctx.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "CSV Quor");
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 480);
}

TEST(AppContext, WindowIconIsTheEmbeddedRgbaImage) {
  shell::AppContext ctx = build_app_context();
  EXPECT_EQ(ctx.window_icon.width, 256);
  EXPECT_EQ(ctx.window_icon.height, 256);
  ASSERT_EQ(ctx.window_icon.size, 262144u);
  // The corners are transparent, the middle of the tile is opaque.
  const uint8_t* px = ctx.window_icon.rgba;
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[(128 * 256 + 20) * 4 + 3], 255);
}

TEST(AppContext, AssetsAnswerTheStartPage) {
  shell::AppContext ctx = build_app_context();
  shell::AssetAnswer page = ctx.assets("/");
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_NE(page.body.find("<div id=\"root\">"), std::string::npos);
}

TEST(AllowList, HasEveryGrantOnceInPluginThenCommandOrder) {
  shell::AllowList list = build_allowed_commands();
  EXPECT_EQ(ALLOWED_COMMAND_COUNT, 92u);
  EXPECT_EQ(list.size(), 92u);  // no entry given twice

  std::map<std::string, int> per_plugin;
  for (const auto& [key, entry] : list) {
    EXPECT_EQ(key.first, entry.plugin);
    EXPECT_EQ(key.second, entry.command);
    EXPECT_EQ(entry.window.text(), "main");
    EXPECT_TRUE(entry.local_origin_only);
    ++per_plugin[entry.plugin];
  }
  std::map<std::string, int> expected = {{"app", 5},   {"clipboard", 1}, {"dialog", 2},  {"event", 4},
                                         {"image", 5}, {"menu", 22},     {"path", 8},    {"resources", 1},
                                         {"tray", 11}, {"webview", 5},   {"window", 28}};
  EXPECT_EQ(per_plugin, expected);
  EXPECT_EQ(list.begin()->first, std::make_pair(std::string("app"), std::string("bundle_type")));
  EXPECT_EQ(list.rbegin()->first, std::make_pair(std::string("window"), std::string("title")));
}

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
    if (!c.granted) {
      EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
    }
  }
}

TEST(CommandLine, SwitchesAreNoFileArguments) {
  const char* argv[] = {"/usr/bin/csv-quor", "a.csv", "--automation", "b c.csv", "--automation=x", "--timing"};
  CommandLine cl = parse_command_line(6, const_cast<char**>(argv));
  EXPECT_EQ(cl.program_path, "/usr/bin/csv-quor");
  EXPECT_TRUE(cl.automation);
  EXPECT_TRUE(cl.timing);
  EXPECT_EQ(cl.file_args, (std::vector<std::string>{"a.csv", "b c.csv", "--automation=x"}));

  const char* plain[] = {"csv-quor"};
  CommandLine none = parse_command_line(1, const_cast<char**>(plain));
  EXPECT_FALSE(none.automation);
  EXPECT_FALSE(none.timing);
  EXPECT_TRUE(none.file_args.empty());
}

}  // namespace
}  // namespace quor
