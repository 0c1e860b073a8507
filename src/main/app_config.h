// The program's configuration, fixed at build time, and the application
// context the shell runs with: names, version, the main window, the window
// icon, the allow-list of the shell's own commands and the embedded assets.
#pragma once

#include <cstddef>
#include <string_view>

#include "app_context.h"
#include "quor_version.h"

namespace quor {

constexpr std::string_view PRODUCT_NAME = "CSV Quor";
constexpr std::string_view VERSION_TEXT = QUOR_VERSION_TEXT;
constexpr std::string_view IDENTIFIER = "com.veltrane.quor.csv";
constexpr std::string_view MAIN_WINDOW_LABEL = "main";
constexpr std::string_view MAIN_WINDOW_URL = "index.html";
// The SQL console window's page, made ahead so that it opens at once.
constexpr std::string_view CONSOLE_WINDOW_URL = "/editor/sql";
constexpr int MAIN_WINDOW_WIDTH = 800;
constexpr int MAIN_WINDOW_HEIGHT = 600;
constexpr int MAIN_WINDOW_MIN_WIDTH = 800;
constexpr int MAIN_WINDOW_MIN_HEIGHT = 480;
constexpr int WINDOW_ICON_SIZE = 256;

// One shell command the main window's page may call.
struct AllowedCommand {
  std::string_view plugin;
  std::string_view command;
};
// Every grant, grouped by plugin.
extern const AllowedCommand ALLOWED_COMMANDS[];
extern const size_t ALLOWED_COMMAND_COUNT;

// The window pattern "main", compiled anew for each entry.
shell::WindowPattern main_window_pattern();

shell::AllowList build_allowed_commands();

// Runs on the context thread; reads no file and asks nothing of the system.
shell::AppContext build_app_context();

}  // namespace quor
