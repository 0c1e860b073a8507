// Start-up: run_app, the setup hook and the command line.
#pragma once

#include <string>
#include <vector>

#include "shell.h"

namespace quor {

// The stack of the thread that builds the application context.
constexpr size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;

// "--automation" lets a WebDriver session drive the windows; it is taken out
// of the file arguments.
constexpr std::string_view AUTOMATION_SWITCH = "--automation";
// "--timing" writes the moments of start-up to stderr and stdout, for tests
// and benchmarks; it is taken out of the file arguments too.
constexpr std::string_view TIMING_SWITCH = "--timing";
// With "--automation" only: milliseconds by which every answer to a page
// call is held back.
constexpr const char* ANSWER_DELAY_VARIABLE = "QUOR_ANSWER_DELAY_MS";

struct CommandLine {
  std::string program_path;
  std::vector<std::string> file_args;  // every argument after the program's path
  bool automation = false;
  bool timing = false;
};
CommandLine parse_command_line(int argc, char** argv);

// Requires the web-view window "main".
bool setup(shell::AppHandle& app, std::string* err);

// The program's main: builds the shell, runs the event loop until the last
// window closes and returns the process's exit status.
int run_app(const CommandLine& command_line);

}  // namespace quor
