// A quor-engine child process driven through its standard input and output,
// shared by the benchmarks that time the engine's answers and events.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quor_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double mb(uint64_t bytes) { return bytes / 1e6; }

// A child process with its standard input and output on pipes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void send(const std::string& line) {
    fputs((line + "\n").c_str(), to_);
    fflush(to_);
  }
  void close_input() {
    if (to_) fclose(to_);
    to_ = nullptr;
  }
  // One output line without its LF; false at the end of output.
  bool line(std::string* s) {
    s->clear();
    int c;
    while ((c = fgetc(from_)) != EOF && c != '\n') s->push_back(static_cast<char>(c));
    return c != EOF || !s->empty();
  }
  // Waits for the exit; the child's peak resident memory in bytes.
  long wait_peak_rss() {
    close_input();
    std::string s;
    while (line(&s)) {
    }
    fclose(from_);
    int status;
    struct rusage ru {};
    wait4(pid_, &status, 0, &ru);
    return ru.ru_maxrss * 1024L;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// The process's peak resident memory so far (VmHWM), in bytes.
inline long peak_rss_so_far(pid_t pid) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  char line[256];
  long kb = 0;
  while (f && fgets(line, sizeof line, f)) {
    if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  if (f) fclose(f);
  return kb * 1024;
}

inline std::string json_str(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// The engine: reads output lines on a thread, noting when each arrives.
class Engine {
 public:
  explicit Engine(const std::string& bin) : child_({bin}) {
    reader_ = std::thread([this] {
      std::string s;
      while (child_.line(&s)) {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back({s, Clock::now()});
      }
    });
  }
  ~Engine() {
    if (reader_.joinable()) finish();
  }
  void send(const std::string& s) { child_.send(s); }
  pid_t pid() const { return child_.pid(); }
  // Waits until a line containing needle arrives after index from; its index.
  size_t wait_for(const std::string& needle, size_t from = 0) {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(mutex_);
        for (size_t i = from; i < lines_.size(); ++i) {
          if (lines_[i].text.find(needle) != std::string::npos) return i;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  bool seen(const std::string& needle) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& l : lines_) {
      if (l.text.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  std::string text(size_t i) {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_[i].text;
  }
  Clock::time_point when(size_t i) {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_[i].at;
  }
  long finish() {
    child_.close_input();
    reader_.join();
    return child_.wait_peak_rss();
  }

 private:
  struct Line {
    std::string text;
    Clock::time_point at;
  };
  Child child_;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace quor_bench
