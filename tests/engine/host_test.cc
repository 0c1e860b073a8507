// The headless host: one JSON request a line in, one answer a line out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes each input line to a temp file named after the process id, runs the engine binary through
// the shell with that file as stdin, and returns stdout split into lines without their newlines.
std::vector<std::string> run_host(const std::string& args, const std::vector<std::string>& input) {
  auto in = std::filesystem::temp_directory_path() / ("quor-host-in-" + std::to_string(getpid()));
  {
    std::ofstream f(in);
    for (const std::string& line : input) f << line << "\n";
  }
  // args are pasted into the shell command as they are, so callers quote names with spaces
  // themselves, as 'two words.csv' shows.
  std::string cmd = std::string(QUOR_ENGINE_BIN) + " " + args + " < " + in.string();
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<std::string> out;
  char buf[65536];
  // A line longer than the buffer comes back split over several entries.
  while (p && fgets(buf, sizeof buf, p)) {
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    out.push_back(s);
  }
  // The engine must exit with status zero; a failed popen counts as -1.
  EXPECT_EQ(p ? pclose(p) : -1, 0);
  std::filesystem::remove(in);
  return out;
}

TEST(Host, AnswersEachLineInOrder) {
  std::vector<std::string> out = run_host("one.csv 'two words.csv'", {
      R"({"id":1,"cmd":"invoke_init"})",
      R"({"id":"s","cmd":"invoke_query_console","args":{"query":"SELECT 1, 'x'"}})",
      R"(not json)",
      R"({"id":2})",
      R"({"id":[3],"cmd":"Invoke_init","args":{}})",
      R"({"id":4,"cmd":"invoke_info","args":{"table":7}})",
      R"({"id":5,"cmd":"invoke_info","args":{"table":"nope"}})",
  });
  // One answer per request, in order: a line that is not an object with a string cmd answers with
  // id null, and any other id, even an array, is echoed back.
  const std::vector<std::string> want = {
      R"({"id":1,"ok":["one.csv","two words.csv"]})",
      R"({"id":"s","ok":[["1","x"]]})",
      R"({"id":null,"err":"request is not a JSON object with a string \"cmd\""})",
      R"({"id":null,"err":"request is not a JSON object with a string \"cmd\""})",
      R"({"id":[3],"err":"Command Invoke_init not found"})",
      R"({"id":4,"err":"invalid args `table` for command `invoke_info`: invalid type: integer `7`, expected a string"})",
      R"({"id":5,"err":"no such table: nope"})",
  };
  EXPECT_EQ(out, want);
}

TEST(Host, InitWithoutFiles) {
  EXPECT_EQ(run_host("", {R"({"id":1,"cmd":"invoke_init","args":null})"}),
            std::vector<std::string>{R"({"id":1,"err":"引数にファイルパスを指定してください"})"});
}

}  // namespace
