// What the shell runs with: the application's configuration, its windows,
// the allow-list of the shell's own commands and the source of its assets.
//
// Built once by the application before the run, never changed afterwards.
// Plain data and the access check; nothing here touches the toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::shell {

// A semantic version: MAJOR.MINOR.PATCH with optional -PRE and +BUILD.
struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre;
  std::string build;
  std::string text() const;
};
bool parse_version(std::string_view text, Version* out, std::string* err);

// A window icon as straight RGBA pixels, 4 bytes a pixel, rows top down.
struct Icon {
  int width = 0;
  int height = 0;
  const uint8_t* rgba = nullptr;  // width * height * 4 bytes, static storage
  size_t size = 0;
};

struct WindowConfig {
  std::string label;
  std::string url;  // a path into the assets, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
};

// A window-label pattern, compiled once: '*' matches any run of characters,
// everything else matches itself. "main" matches exactly the label "main".
class WindowPattern {
 public:
  WindowPattern() = default;
  explicit WindowPattern(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::string> pieces_;  // the text split at '*'
  bool wildcard_ = false;
};

// One grant: a command of one plugin, for pages of the application's own
// origin in windows whose label matches the pattern.
struct PermissionEntry {
  std::string plugin;
  std::string command;
  WindowPattern window;
  bool local_origin_only = true;
};

// Ordered by plugin name, then command name.
using AllowList = std::map<std::pair<std::string, std::string>, PermissionEntry>;

// The access check for one shell command. On refusal fills *err with the
// text the page's call is rejected with.
bool check_access(const AllowList& allowed, std::string_view plugin, std::string_view command,
                  std::string_view window_label, bool from_local_origin, std::string* err);

// One answer of the asset source.
struct AssetAnswer {
  std::string body;
  std::string content_type;
};
// Answers a request path of the application-local origin ("/", "/index.html").
using AssetSource = std::function<AssetAnswer(std::string_view path)>;

struct AppContext {
  std::string product_name;
  Version version;
  std::string identifier;
  Icon window_icon;
  std::vector<WindowConfig> windows;  // created when the loop is ready
  // A page made ahead, hidden, and taken by the next window that asks for
  // this address ("" for none): a window then shows a page already loaded
  // rather than starting a web process and loading one. Made a while after
  // the first page has loaded, and again after a window closes; never under
  // automation.
  std::string prepared_url;
  AllowList allowed_commands;
  AssetSource assets;
};

}  // namespace quor::shell
