// Small rules of the page boundary: the application's own origin, the
// addresses of its windows and the page's command names.
#pragma once

#include <string>
#include <string_view>

namespace quor::shell {

// Pages are served under this scheme and host.
constexpr std::string_view APP_SCHEME = "app";
constexpr std::string_view APP_ORIGIN = "app://localhost";

// True for addresses of the application's own origin ("app://localhost/...").
bool is_own_origin(std::string_view uri);

// The address of a window's page from a configured path or a route:
// "/editor/sql" becomes an address under APP_ORIGIN, the start page
// "index.html" the origin's root "app://localhost/"; an
// address of the own origin stays as it is. Anything else (another scheme or
// host) gives "".
std::string app_url(std::string_view path_or_route);

// Splits "plugin:<plugin>|<command>". False for every other name.
bool split_plugin_command(std::string_view name, std::string_view* plugin, std::string_view* command);

}  // namespace quor::shell
