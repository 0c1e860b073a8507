// Helpers for the import, sheet-creation and export tests: a scratch folder,
// files, waiting for workers, reading a sheet back, and a quor-engine child
// process spoken to line by line.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "json_out.h"

namespace quor {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An EngineTest with a scratch folder and helpers for sheets made by workers.
class CsvTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("quor-csv-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    wait_workers();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Waits until every worker has ended. Generous: the widest sheets take a
  // minute under the sanitizers on a busy machine.
  void wait_workers() { ASSERT_TRUE(db_->wait_workers_for(std::chrono::minutes(5))) << "a worker did not end"; }

  // Starts invoke_open on path through the dispatcher; returns the table name.
  std::string open_file(const std::string& file) {
    std::string args;
    json_string(&args, file);
    CallResult r = call("invoke_open", "{\"file\":" + args + "}");
    EXPECT_TRUE(r.ok) << r.body;
    return r.body.size() >= 2 ? r.body.substr(1, r.body.size() - 2) : "";
  }

  // Imports bytes as a file and waits for the worker to end.
  std::string import_bytes(const std::string& bytes, const std::string& name = "in.csv") {
    write_file(path(name), bytes);
    std::string t = open_file(path(name));
    wait_workers();
    return t;
  }

  // Every row as its col_1..col_n texts ("<NULL>" for NULL), in sheet order.
  std::vector<std::vector<std::string>> rows(const std::string& table, const std::string& columns_sql = "") {
    std::vector<std::vector<std::string>> out;
    DbLock hold = db_->lock();
    std::string what = columns_sql;
    if (what.empty()) {
      Stmt info;
      std::string err;
      EXPECT_TRUE(prepare_single(hold.db(), "SELECT name FROM pragma_table_info(" + sql_text(table) +
                                                ") WHERE name GLOB 'col_[0-9]*' AND name NOT GLOB '*_*_*'",
                                 &info, &err))
          << err;
      while (info && sqlite3_step(info.get()) == SQLITE_ROW) {
        if (!what.empty()) what += ", ";
        what += quote_ident(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
      }
      if (what.empty()) what = "NULL";
    }
    std::string q = "SELECT " + what + " FROM " + quote_ident(table) + " ORDER BY ordinal, id";
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(hold.db());
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* v = sqlite3_column_text(st, i);
        row.push_back(v ? std::string(reinterpret_cast<const char*>(v), sqlite3_column_bytes(st, i)) : "<NULL>");
      }
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }

  // The table's column names in table order.
  std::vector<std::string> table_columns(const std::string& table) {
    std::vector<std::string> names;
    DbLock hold = db_->lock();
    std::string q = "SELECT name FROM pragma_table_info(" + sql_text(table) + ")";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(hold.db(), q.c_str(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return names;
  }

  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const RecordedEvent& e : window_->events()) names.push_back(e.name);
    return names;
  }

  static std::string sql_text(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
      if (c == '\'') q += '\'';
      q += c;
    }
    return q + "'";
  }

  std::filesystem::path dir_;
};

// A quor-engine child process: requests in on its standard input, answer and
// event lines out of its standard output.
class HostProcess {
 public:
  HostProcess() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(QUOR_ENGINE_BIN, QUOR_ENGINE_BIN, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~HostProcess() { finish(); }
  pid_t pid() const { return pid_; }

  void send(const std::string& line) {
    fputs((line + "\n").c_str(), to_);
    fflush(to_);
  }
  // The next output line ("" at the end of output).
  std::string next() {
    std::string line;
    int c;
    while ((c = fgetc(from_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }
  // Reads lines until one contains needle; returns that line, all read lines in *seen.
  std::string until(const std::string& needle, std::vector<std::string>* seen = nullptr) {
    for (;;) {
      std::string line = next();
      if (seen) seen->push_back(line);
      if (line.empty() || line.find(needle) != std::string::npos) return line;
    }
  }
  // Closes the input, reads the rest and returns the exit status.
  int finish(std::vector<std::string>* rest = nullptr) {
    if (pid_ <= 0) return -1;
    if (to_) fclose(to_);
    to_ = nullptr;
    for (std::string line; !(line = next()).empty();) {
      if (rest) rest->push_back(line);
    }
    fclose(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace quor
