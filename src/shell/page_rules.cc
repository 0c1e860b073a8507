// The rules of page_rules.h.
#include "page_rules.h"

namespace quor::shell {

namespace {
constexpr std::string_view PLUGIN_PREFIX = "plugin:";
constexpr std::string_view START_PAGE = "index.html";
}

bool is_own_origin(std::string_view uri) {
  if (uri.substr(0, APP_ORIGIN.size()) != APP_ORIGIN) return false;
  std::string_view rest = uri.substr(APP_ORIGIN.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::string app_url(std::string_view path_or_route) {
  // Any text containing "://" is taken as a full address. It is kept only when it is of the own
  // origin; otherwise the result is "".
  if (path_or_route.find("://") != std::string_view::npos) {
    return is_own_origin(path_or_route) ? std::string(path_or_route) : std::string();
  }
  // The start page is shown at the origin's root, so the page's router sees "/".
  if (path_or_route == START_PAGE || path_or_route == "/" + std::string(START_PAGE)) {
    return std::string(APP_ORIGIN) + "/";
  }
  std::string url(APP_ORIGIN);
  if (path_or_route.empty() || path_or_route[0] != '/') url.push_back('/');
  url.append(path_or_route);
  return url;
}

bool split_plugin_command(std::string_view name, std::string_view* plugin, std::string_view* command) {
  if (name.substr(0, PLUGIN_PREFIX.size()) != PLUGIN_PREFIX) return false;
  std::string_view rest = name.substr(PLUGIN_PREFIX.size());
  size_t bar = rest.find('|');
  // Both halves must be non-empty, so "plugin:|x" and "plugin:a|" fail. Only the first '|' splits,
  // and the outputs are views into name's storage.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return false;
  *plugin = rest.substr(0, bar);
  *command = rest.substr(bar + 1);
  return true;
}

}  // namespace quor::shell
