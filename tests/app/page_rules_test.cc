// The shell's toolkit-free rules: versions, window patterns, the own origin,
// window addresses and the page's command names.
#include <gtest/gtest.h>

#include "app_context.h"
#include "page_rules.h"

namespace quor::shell {
namespace {

// parse_version splits the text into major, minor and patch, then the part after '-' as pre and
// the part after '+' as build. text() must put them back into the same string.
TEST(Version, ParsesSemanticVersions) {
  Version v;
  std::string err;
  ASSERT_TRUE(parse_version("1.22.333-rc.1+build-7", &v, &err)) << err;
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 22u);
  EXPECT_EQ(v.patch, 333u);
  EXPECT_EQ(v.pre, "rc.1");
  EXPECT_EQ(v.build, "build-7");
  EXPECT_EQ(v.text(), "1.22.333-rc.1+build-7");
  // Each of these is rejected: an empty string, two or four numeric parts, a leading zero,
  // non-digit parts, a '-' or '+' with nothing after it, an empty dot-separated piece in the
  // pre-release, and leading whitespace.
  for (const char* bad : {"", "0.6", "0.6.1.0", "01.2.3", "a.b.c", "1.2.3-", "1.2.3+", "1.2.3-a..b", " 1.2.3"}) {
    EXPECT_FALSE(parse_version(bad, &v, &err)) << bad;
  }
}

// A pattern without '*' matches only the whole name, with case kept, so "mai", "main2" and "Main"
// all fail.
TEST(WindowPattern, ExactAndWildcard) {
  WindowPattern main("main");
  EXPECT_TRUE(main.matches("main"));
  for (const char* other : {"", "mai", "main2", "Main", "editor-sql"}) EXPECT_FALSE(main.matches(other)) << other;

  WindowPattern editors("editor-*");
  // The star may take zero characters, so the bare prefix "editor-" still matches.
  EXPECT_TRUE(editors.matches("editor-"));
  EXPECT_TRUE(editors.matches("editor-sql"));
  EXPECT_FALSE(editors.matches("main"));
  // With several stars, the fixed pieces must appear in order and the last piece must end the
  // name.
  WindowPattern middle("a*b*c");
  EXPECT_TRUE(middle.matches("abc"));
  EXPECT_TRUE(middle.matches("axxbyyc"));
  // "acb" fails because 'b' must come before 'c'. "abcx" fails because the pattern's final "c"
  // must be the name's last character.
  EXPECT_FALSE(middle.matches("acb"));
  EXPECT_FALSE(middle.matches("abcx"));
}

TEST(PageRules, OwnOriginAndWindowAddresses) {
  // The origin is exactly the app scheme with host localhost. A path, query and fragment may
  // follow, and the trailing slash is optional.
  EXPECT_TRUE(is_own_origin("app://localhost/"));
  EXPECT_TRUE(is_own_origin("app://localhost/editor/sql?x#y"));
  EXPECT_TRUE(is_own_origin("app://localhost"));
  // Rejected: a host that only starts with "localhost", another host, other schemes, and a single
  // slash after the scheme.
  for (const char* other : {"app://localhost.evil/", "app://other/", "file:///tmp/a.csv", "http://localhost/",
                            "about:blank", "app:/localhost/"}) {
    EXPECT_FALSE(is_own_origin(other)) << other;
  }
  // app_url makes a path absolute under the own origin and maps "index.html" to the root.
  // Own-origin addresses pass unchanged, and a foreign address yields an empty string.
  EXPECT_EQ(app_url("index.html"), "app://localhost/");
  EXPECT_EQ(app_url("/index.html"), "app://localhost/");
  EXPECT_EQ(app_url("/editor/sql"), "app://localhost/editor/sql");
  EXPECT_EQ(app_url("editor/sql"), "app://localhost/editor/sql");
  EXPECT_EQ(app_url("app://localhost/x"), "app://localhost/x");
  EXPECT_EQ(app_url("https://example.com/"), "");
}

TEST(PageRules, PluginCommandNames) {
  std::string_view plugin, command;
  // The name splits at '|' after the "plugin:" prefix into the plugin and the command.
  ASSERT_TRUE(split_plugin_command("plugin:window|set_title", &plugin, &command));
  EXPECT_EQ(plugin, "window");
  EXPECT_EQ(command, "set_title");
  // Rejected: names without the lowercase prefix, names without a bar, and names with an empty
  // plugin or command.
  for (const char* engine : {"invoke_init", "plugin:", "plugin:window", "plugin:|x", "plugin:x|", "Plugin:a|b"}) {
    EXPECT_FALSE(split_plugin_command(engine, &plugin, &command)) << engine;
  }
}

}  // namespace
}  // namespace quor::shell
