// The database-file mode next to the in-memory mode on the same file, timed
// in the same run: import of a seeded rows x 10 CSV file through a fresh
// quor-engine process, once in memory and once after invoke_to_file_base to
// a new database file, then the page's questions on the finished sheet.
//
//   build/bench/file_mode_bench [rows] [work-folder] [engine ...]
//                               (defaults: 1000000, the current folder, the built quor-engine)
//
// With several engines (builds to compare) the first imports in memory and
// each imports into the file in turn.
//
// Per mode: the import time (invoke_open to "emit-open"), "emit-first", the
// slowest invoke_info of the page's 1 s polling, the process's resident memory
// (largest sample during the import and VmHWM), the database size, the write
// calls and bytes the process made (answers included); then on the
// finished sheet: the first 1000-row page after "emit-open", invoke_info, and
// 1000-row pages at offsets 0, rows/2 and rows-1000, in sheet order and
// sorted by a number column, beside SQLite's own skip of rows/2 entries of
// the sort index (the least any page there can cost). The CSV and database files are removed at the end.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"
#include "gen_csv.h"

using namespace quor_bench;

namespace {

constexpr int POLL_MS = 1000;
const char COLUMNS[] = R"(["col_1","col_2","col_3","col_4","col_5","col_6","col_7","col_8","col_9","col_10"])";

// Sends one request and waits for its answer; the time to the answer, in ms.
struct Asker {
  Engine& e;
  size_t from = 0;
  int next = 0;
  std::string last;

  double ask(const std::string& cmd, const std::string& args) {
    const std::string id = "q" + std::to_string(next++);
    Clock::time_point t0 = Clock::now();
    e.send(R"({"id":")" + id + R"(","cmd":")" + cmd + R"(","args":)" + args + "}");
    from = e.wait_for("{\"id\":\"" + id + "\"", from);
    last = e.text(from);
    return std::chrono::duration<double, std::milli>(e.when(from) - t0).count();
  }
};

std::string page_args(const std::string& table, uint64_t offset, const std::string& order) {
  return R"({"table":")" + table + R"(","columns":)" + COLUMNS + R"(,"offset":)" + std::to_string(offset) +
         R"(,"limit":1000,"order":)" + order + R"(,"filters":[]})";
}

long rss_now(pid_t pid) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  char line[256];
  long kb = 0;
  while (f && fgets(line, sizeof line, f)) {
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  }
  if (f) fclose(f);
  return kb * 1024;
}

// The process's write calls and bytes written so far (/proc/PID/io).
void writes_so_far(pid_t pid, long* calls, long* bytes) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  char line[256];
  while (f && fgets(line, sizeof line, f)) {
    sscanf(line, "syscw: %ld", calls);
    sscanf(line, "wchar: %ld", bytes);
  }
  if (f) fclose(f);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
  double import_ms = 0, first_ms = 0, slowest_poll_ms = 0;
  long rss_max = 0, hwm = 0;
  long write_calls = 0, write_bytes = 0;
  uint64_t db_bytes = 0;
  double first_page_ms = 0, info_ms = 0;
  struct Page {
    std::string name;
    double first_ms, median_ms;
  };
  std::vector<Page> pages;
  bool ok = true;
};

Figures run_mode(const std::string& bin, const std::string& csv, const std::string& db_file, uint64_t rows) {
  Figures f;
  Engine e(bin);
  Asker q{e, 0, 0, {}};
  if (!db_file.empty()) {
    std::filesystem::remove(db_file);
    q.ask("invoke_to_file_base", R"({"file":")" + db_file + R"("})");
    if (q.last.find("\"ok\":null") == std::string::npos) {
      printf("to_file_base failed: %s\n", q.last.c_str());
      f.ok = false;
      return f;
    }
  }
  Clock::time_point t0 = Clock::now();
  q.ask("invoke_open", R"({"file":")" + csv + R"("})");
  const std::string table = q.last.substr(q.last.find("\"ok\":\"") + 6, 9);
  size_t first_event = e.wait_for("emit-first");
  f.first_ms = std::chrono::duration<double, std::milli>(e.when(first_event) - t0).count();
  // As the page: information, then its first page; then polling.
  q.ask("invoke_info", R"({"table":")" + table + R"("})");
  q.ask("invoke_select", page_args(table, 0, "{}"));
  while (!e.seen("emit-open")) {
    for (int i = 0; i < POLL_MS / 50 && !e.seen("emit-open"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      f.rss_max = std::max(f.rss_max, rss_now(e.pid()));
    }
    f.slowest_poll_ms = std::max(f.slowest_poll_ms, q.ask("invoke_info", R"({"table":")" + table + R"("})"));
  }
  size_t open_line = e.wait_for("emit-open");
  f.import_ms = std::chrono::duration<double, std::milli>(e.when(open_line) - t0).count();
  f.hwm = peak_rss_so_far(e.pid());
  writes_so_far(e.pid(), &f.write_calls, &f.write_bytes);
  // The page on "emit-open": its information and its page again.
  std::vector<double> infos;
  infos.push_back(q.ask("invoke_info", R"({"table":")" + table + R"("})"));
  f.first_page_ms = q.ask("invoke_select", page_args(table, 0, "{}"));
  for (int i = 0; i < 4; ++i) infos.push_back(q.ask("invoke_info", R"({"table":")" + table + R"("})"));
  f.info_ms = median(infos);
  // A line break after the last line gives one more, empty, row.
  if (q.last.find("\"total\":" + std::to_string(rows) + ",") == std::string::npos &&
      q.last.find("\"total\":" + std::to_string(rows + 1) + ",") == std::string::npos) {
    printf("unexpected info answer: %.200s\n", q.last.c_str());
    f.ok = false;
  }
  const uint64_t last = rows > 1000 ? rows - 1000 : 0;
  struct Case {
    const char* name;
    uint64_t offset;
    const char* order;
  } cases[] = {
      {"sheet order, offset 0", 0, "{}"},
      {"sheet order, offset rows/2", rows / 2, "{}"},
      {"sheet order, offset rows-1000", last, "{}"},
      {"col_2_real asc, offset 0", 0, R"({"col_2_real":"asc"})"},
      {"col_2_real asc, offset rows/2", rows / 2, R"({"col_2_real":"asc"})"},
      {"col_2_real asc, offset rows-1000", last, R"({"col_2_real":"asc"})"},
      {"col_2_real desc, offset rows-1000", last, R"({"col_2_real":"desc"})"},
  };
  for (const Case& c : cases) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) t.push_back(q.ask("invoke_select", page_args(table, c.offset, c.order)));
    f.pages.push_back({c.name, t[0], median(t)});
  }
  // The floor of a sorted page at rows/2: SQLite's own walk of the same
  // index past the same number of entries, answering a single id.
  {
    const std::string skip = R"({"query":"SELECT id FROM )" + table + " ORDER BY col_2_real LIMIT 1 OFFSET " +
                             std::to_string(rows / 2) + R"("})";
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) t.push_back(q.ask("invoke_query_console", skip));
    f.pages.push_back({"floor: SQLite skips rows/2, 1 id", t[0], median(t)});
  }
  q.ask("invoke_query_console",
        R"x({"query":"SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"})x");
  f.db_bytes = std::strtoull(q.last.c_str() + q.last.find("[[\"") + 3, nullptr, 10);
  e.finish();
  return f;
}

void print(const char* mode, const Figures& f) {
  printf("%s: import %9.0f ms  emit-first %6.1f ms  slowest invoke_info while importing %7.1f ms\n", mode,
         f.import_ms, f.first_ms, f.slowest_poll_ms);
  printf("    resident memory: largest sample %7.1f MB, VmHWM at emit-open %7.1f MB; database %7.1f MB\n",
         mb(f.rss_max), mb(f.hwm), mb(f.db_bytes));
  printf("    written by emit-open: %ld write calls, %.1f MB\n", f.write_calls, mb(f.write_bytes));
  printf("    after emit-open: first 1000-row page %7.1f ms; invoke_info %6.1f ms (median of 5)\n", f.first_page_ms,
         f.info_ms);
  for (const Figures::Page& p : f.pages) {
    printf("    page %-34s first %7.1f ms  median of 3 %7.1f ms\n", p.name.c_str(), p.first_ms, p.median_ms);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::string dir = std::filesystem::absolute(argc > 2 ? argv[2] : ".").string();
  std::vector<std::string> engines(argv + std::min(argc, 3), argv + argc);
  if (engines.empty()) engines.push_back(QUOR_ENGINE_BIN);
  const std::string csv = dir + "/quor-file-bench.csv", db = dir + "/quor-file-bench.db";
  const uint64_t bytes = generate_csv(csv, rows, false);
  if (!bytes) {
    fprintf(stderr, "cannot write %s\n", csv.c_str());
    return 1;
  }
  printf("file: %llu rows x %d columns, UTF-8, %.1f MB\n", (unsigned long long)rows, GEN_COLUMNS, mb(bytes));
  Figures memory = run_mode(engines[0], csv, "", rows);
  print("in memory", memory);
  fflush(stdout);
  bool ok = memory.ok;
  for (const std::string& bin : engines) {
    if (engines.size() > 1) printf("engine %s\n", bin.c_str());
    Figures file = run_mode(bin, csv, db, rows);
    print("database file", file);
    printf("ratio file-mode import / in-memory import: %.2fx\n", file.import_ms / memory.import_ms);
    fflush(stdout);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
    ok = ok && file.ok;
  }
  std::filesystem::remove(csv);
  return ok ? 0 : 1;
}
