// Import and export through quor-engine, next to Debian's sqlite3 shell doing
// the same work, timed in the same run.
//
//   cmake --build build --target import_bench quor-engine
//   build/bench/import_bench [rows] [work-folder] [runs] [engine ...]
//                                  (defaults: 1000000, /tmp, 1, the built quor-engine)
//
// Generates a seeded rows x 10 CSV file (bench/gen_csv.cc) in UTF-8 and in
// Shift_JIS, imports each through a fresh quor-engine process and reports
// rows/s, MB/s, the time from invoke_open to "emit-first", peak resident
// memory and the final in-memory database size. The UTF-8 import is read as
// the page reads it: the time from "emit-first" to the answers of the page's
// first invoke_info and invoke_select, the slowest answer to the invoke_info
// the page sends every second, and meanwhile the longest wait of a probe
// asking every PROBE_MS (the longest hold of the lock) and the slowest
// sorted and filtered pages. The Shift_JIS import is read by nobody until
// "emit-open" (a file opened behind another tab): then invoke_info and the
// first page in sheet order are timed. Then it times the
// two peers on the UTF-8 file: `sqlite3 :memory:` with a plain `.import
// --csv`, and the shell doing the engine's work in SQL (`.import` into a
// staging table, then one INSERT ... SELECT into a table of the sheet layout
// that already has the sheet's 3 + 20 indexes, with the shadow values as SQL
// expressions). Last, export throughput of the imported sheet in UTF-8 and
// Shift_JIS next to `sqlite3 -csv` writing the same table. The generated
// files are removed at the end. With QUOR_BENCH_PLAIN_PEER_ONLY set, the
// peer of the sheet layout (minutes at 10M rows) and the export peer are
// left out.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"
#include "gen_csv.h"

using namespace quor_bench;

namespace {

// The page polls invoke_info this often while a sheet loads.
constexpr int POLL_MS = 1000;
// Between the page's polls a probe asks this often, so that its slowest
// answer bounds the longest hold of the lock during the import.
constexpr int PROBE_MS = 20;
// While the import runs, a sorted and a filtered page this often, this many
// times at most: each holds the lock for its whole read and, before the
// indexes exist, reads the whole table, which holds the import up.
constexpr int SORTED_PAGES_MS = 5000;
constexpr int SORTED_PAGES_TIMES = 3;
// The 10 columns of the generated file.
const char PAGE_COLUMNS[] = R"(["col_1","col_2","col_3","col_4","col_5","col_6","col_7","col_8","col_9","col_10"])";

struct ImportFigures {
  double total_ms = 0, first_ms = 0, max_latency_ms = 0;
  double first_info_ms = 0, first_page_ms = 0;  // from "emit-first", as the page asks
  // While the import runs: the slowest answer of the probe, of a 1000-row page
  // sorted by a number column at the middle of the rows so far, and of one
  // filtered by a date.
  double max_probe_ms = 0, max_sorted_ms = 0, max_filtered_ms = 0;
  // A sheet no page read while it was imported: after "emit-open", invoke_info
  // and then the first page in sheet order.
  bool unread = false;
  double unread_info_ms = 0, unread_page_ms = 0;
  double export_utf8_ms = 0, export_sjis_ms = 0;
  uint64_t export_utf8_bytes = 0, export_sjis_bytes = 0;
  uint64_t db_bytes = 0;
  long import_peak_rss = 0;  // at "emit-open"
  long peak_rss = 0;         // for the whole run, exports included
};

std::string page_request(const std::string& id, const std::string& table, uint64_t offset, const std::string& order,
                         const std::string& filters) {
  return R"({"id":")" + id + R"(","cmd":"invoke_select","args":{"table":")" + table + R"(","columns":)" +
         PAGE_COLUMNS + R"(,"offset":)" + std::to_string(offset) + R"(,"limit":1000,"order":)" + order +
         R"(,"filters":)" + filters + "}}";
}

// The "total" of an invoke_select answer.
uint64_t answered_total(const std::string& answer) {
  size_t t = answer.find("\"total\":");
  return t == std::string::npos ? 0 : std::strtoull(answer.c_str() + t + 8, nullptr, 10);
}

// Sends one request and waits for its answer (id unique); the time taken.
double timed(Engine& e, const std::string& id, const std::string& request, size_t* from, std::string* answer = nullptr) {
  Clock::time_point sent = Clock::now();
  e.send(request);
  *from = e.wait_for("\"id\":\"" + id + "\"", *from);
  if (answer) *answer = e.text(*from);
  return std::chrono::duration<double, std::milli>(e.when(*from) - sent).count();
}

// Waits for "emit-open" without a request, then times the sheet view's first
// questions on the finished sheet.
void read_unread_sheet(Engine& e, const std::string& table, ImportFigures* f) {
  size_t from = e.wait_for("emit-open");
  f->unread_info_ms = timed(e, "uinfo", R"({"id":"uinfo","cmd":"invoke_info","args":{"table":")" + table + "\"}}", &from);
  f->unread_page_ms = timed(e, "upage", page_request("upage", table, 0, "{}", "[]"), &from);
}

// Until "emit-open": the page's poll every POLL_MS; between them the probe;
// every SORTED_PAGES_MS a sorted and a filtered page, SORTED_PAGES_TIMES
// times at most.
void poll_until_open(Engine& e, const std::string& table, size_t from, ImportFigures* f) {
  int next_id = 0;
  Clock::time_point last_poll = Clock::now(), last_pages = last_poll;
  uint64_t total = 0;
  int sorted_pages = 0;
  while (!e.seen("emit-open")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(PROBE_MS));
    const std::string id = std::to_string(next_id++);
    const std::string info = R"({"id":")" + id + R"(","cmd":"invoke_info","args":{"table":")" + table + "\"}}";
    const double ms = timed(e, id, info, &from);
    f->max_probe_ms = std::max(f->max_probe_ms, ms);
    if (ms_since(last_poll) >= POLL_MS) {
      f->max_latency_ms = std::max(f->max_latency_ms, ms);
      last_poll = Clock::now();
    }
    if (sorted_pages < SORTED_PAGES_TIMES && ms_since(last_pages) >= SORTED_PAGES_MS) {
      ++sorted_pages;
      std::string answer;
      const std::string s = "s" + id, l = "f" + id;
      f->max_sorted_ms = std::max(f->max_sorted_ms,
                                  timed(e, s, page_request(s, table, total / 2, R"({"col_2_real":"asc"})", "[]"), &from, &answer));
      total = answered_total(answer);
      const std::string filter = R"([{"column":"col_4_date","operator":">","value":"1262304000"}])";
      f->max_filtered_ms = std::max(f->max_filtered_ms, timed(e, l, page_request(l, table, 0, "{}", filter), &from));
      last_pages = Clock::now();
    }
  }
}

// The sheet view's first questions once the first batch is in: the
// information, then a 1000-row page, each after the answer before it; then
// the polls until "emit-open".
void run_page_reads(Engine& e, const std::string& table, ImportFigures* f) {
  size_t first_event = e.wait_for("emit-first");
  e.send(R"({"id":"info0","cmd":"invoke_info","args":{"table":")" + table + "\"}}");
  size_t info0 = e.wait_for(R"("id":"info0")", first_event);
  e.send(page_request("page0", table, 0, "{}", "[]"));
  size_t page0 = e.wait_for(R"("id":"page0")", info0);
  f->first_info_ms = std::chrono::duration<double, std::milli>(e.when(info0) - e.when(first_event)).count();
  f->first_page_ms = std::chrono::duration<double, std::milli>(e.when(page0) - e.when(first_event)).count();
  poll_until_open(e, table, page0, f);
}

// unread: no request until "emit-open" (a sheet opened behind another tab).
ImportFigures run_engine(const std::string& bin, const std::string& csv, const std::string& dir, bool unread) {
  ImportFigures f;
  f.unread = unread;
  Engine e(bin);
  Clock::time_point t0 = Clock::now();
  e.send(R"({"id":"open","cmd":"invoke_open","args":{"file":)" + json_str(csv) + "}}");
  size_t answer = e.wait_for(R"("id":"open")");
  std::string a = e.text(answer);
  std::string table = a.substr(a.find("\"ok\":\"") + 6, 9);
  if (unread) {
    read_unread_sheet(e, table, &f);
  } else {
    run_page_reads(e, table, &f);
  }
  size_t open_line = e.wait_for("emit-open");
  f.total_ms = std::chrono::duration<double, std::milli>(e.when(open_line) - t0).count();
  f.import_peak_rss = peak_rss_so_far(e.pid());
  size_t first = e.wait_for("emit-first");
  f.first_ms = std::chrono::duration<double, std::milli>(e.when(first) - t0).count();
  e.send(R"x({"id":"size","cmd":"invoke_query_console","args":{"query":"SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"}})x");
  std::string size = e.text(e.wait_for(R"("id":"size")"));
  f.db_bytes = std::strtoull(size.c_str() + size.find("[[\"") + 3, nullptr, 10);

  const std::string columns = PAGE_COLUMNS;
  struct Out {
    const char* encoding;
    double* ms;
    uint64_t* bytes;
  } outs[] = {{"UTF-8", &f.export_utf8_ms, &f.export_utf8_bytes}, {"Shift-JIS", &f.export_sjis_ms, &f.export_sjis_bytes}};
  size_t from = 0;
  for (const Out& o : outs) {
    std::string file = dir + "/quor-bench-export.csv";
    Clock::time_point x0 = Clock::now();
    e.send(R"({"id":"export","cmd":"invoke_export","args":{"filename":)" + json_str(file) + R"(,"table":")" +
           table + R"(","columns":)" + columns + R"(,"limit":0,"offset":0,"encoding":")" + o.encoding +
           R"(","lineEnding":"\\r\\n","quoteAll":false,"bom":false,"all":true}})");
    from = e.wait_for("emit-finish", from) + 1;
    *o.ms = ms_since(x0);
    *o.bytes = std::filesystem::file_size(file);
    std::filesystem::remove(file);
  }
  f.peak_rss = e.finish();
  return f;
}

// Runs `sqlite3 :memory:` on a script; the wall time and the shell's output.
double run_sqlite(const std::string& script_path, const std::string& script, std::string* output) {
  FILE* s = fopen(script_path.c_str(), "w");
  fputs(script.c_str(), s);
  fclose(s);
  Clock::time_point t0 = Clock::now();
  std::string cmd = "sqlite3 :memory: < '" + script_path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  output->clear();
  while (p && fgets(buf, sizeof buf, p)) *output += buf;
  if (p) pclose(p);
  double ms = ms_since(t0);
  std::filesystem::remove(script_path);
  return ms;
}

// The "Run Time: real S" that follows the marker in the shell's output, in ms.
double timer_after(const std::string& output, const std::string& marker) {
  size_t m = output.find(marker);
  if (m == std::string::npos) return -1;
  size_t r = output.find("Run Time: real ", m);
  if (r == std::string::npos) return -1;
  return std::atof(output.c_str() + r + 15) * 1000;
}

std::string list(const char* fmt, int n, const char* sep = ", ") {
  std::string s;
  char buf[512];
  for (int k = 1; k <= n; ++k) {
    snprintf(buf, sizeof buf, fmt, k, k, k, k, k, k, k, k);
    if (k > 1) s += sep;
    s += buf;
  }
  return s;
}

// The peers' scripts: a plain .import, and the engine's work in SQL.
struct PeerScripts {
  std::string plain, indexed;
};

PeerScripts peer_scripts(const std::string& utf8, const std::string& sqlite_export) {
  const int C = GEN_COLUMNS;
  // Peer 1: plain .import into a table of 10 TEXT columns.
  const std::string staging = "CREATE TABLE s(" + list("c%d TEXT", C) + ");\n.import --csv '" + utf8 + "' s\n";
  // Peer 2: the engine's work in SQL, then export of the sheet table.
  std::string layout = "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, ordinal REAL, deleted_at INTEGER "
                       "DEFAULT NULL, " + list("col_%d TEXT", C) + ", " + list("col_%d_real REAL", C) + ", " +
                       list("col_%d_date INTEGER", C) + ");\n"
                       "CREATE INDEX t_index ON t(id);\nCREATE INDEX t_ordinal_index ON t(ordinal);\n"
                       "CREATE INDEX t_deleted_at_index ON t(deleted_at);\n" +
                       list("CREATE INDEX index_t_col_%d_real ON t(col_%d_real);\n", C, "") +
                       list("CREATE INDEX index_t_col_%d_date ON t(col_%d_date);\n", C, "");
  std::string insert = "INSERT INTO t(ordinal, " + list("col_%d", C) + ", " + list("col_%d_real", C) + ", " +
                       list("col_%d_date", C) + ") SELECT rowid, " + list("c%d", C) + ", " +
                       list("CASE WHEN c%d GLOB '*[0-9]' AND (c%d GLOB '[0-9]*' OR c%d GLOB '-[0-9]*') AND c%d NOT "
                            "GLOB '*[^0-9.-]*' THEN CAST(c%d AS REAL) END", C) + ", " +
                       list("CASE WHEN trim(c%d) GLOB '*[0-9]-*[0-9]-*[0-9]*' THEN unixepoch(trim(c%d)) END", C) +
                       " FROM s;\n";
  return {staging, staging + layout + ".timer on\n.print MARK_INSERT\n" + insert + ".print MARK_EXPORT\n.mode csv\n"
                   ".once '" + sqlite_export + "'\nSELECT " + list("col_%d", C) + " FROM t ORDER BY ordinal, id;\n"};
}

struct PeerFigures {
  double plain_ms = 0, indexed_ms = 0, insert_ms = 0, export_ms = -1;
  uint64_t export_bytes = 0;
  std::string errors;
};

PeerFigures run_peers(const std::string& dir, const std::string& utf8) {
  PeerFigures p;
  const std::string sqlite_export = dir + "/quor-bench-sqlite-export.csv";
  PeerScripts scripts = peer_scripts(utf8, sqlite_export);
  std::string out;
  p.plain_ms = run_sqlite(dir + "/quor-bench-plain.sql", scripts.plain, &out);
  if (std::getenv("QUOR_BENCH_PLAIN_PEER_ONLY")) return p;  // the indexed peer takes minutes at 10M rows
  double total_ms = run_sqlite(dir + "/quor-bench-peer.sql", scripts.indexed, &out);
  p.insert_ms = timer_after(out, "MARK_INSERT");
  p.export_ms = timer_after(out, "MARK_EXPORT");
  p.export_bytes = std::filesystem::exists(sqlite_export) ? std::filesystem::file_size(sqlite_export) : 0;
  p.indexed_ms = total_ms - (p.export_ms > 0 ? p.export_ms : 0);
  if (out.find("rror") != std::string::npos) p.errors = out.substr(0, 400);
  std::filesystem::remove(sqlite_export);
  return p;
}

void print_import(const char* name, const ImportFigures& f, uint64_t rows, uint64_t bytes) {
  printf("engine import %-9s: %8.0f ms  %9.0f rows/s  %6.1f MB/s  emit-first %6.1f ms  slowest invoke_info "
         "%6.1f ms\n", name, f.total_ms, rows / (f.total_ms / 1000), mb(bytes) / (f.total_ms / 1000), f.first_ms,
         f.max_latency_ms);
  printf("    database %6.1f MB  peak RSS at emit-open %6.1f MB (%.2fx the database)  with the exports %6.1f MB "
         "(%.2fx)\n", mb(f.db_bytes), mb(f.import_peak_rss), double(f.import_peak_rss) / f.db_bytes,
         mb(f.peak_rss), double(f.peak_rss) / f.db_bytes);
  if (f.unread) {
    printf("    read first after emit-open: invoke_info %6.1f ms, then the first 1000-row page %6.1f ms\n",
           f.unread_info_ms, f.unread_page_ms);
    return;
  }
  printf("    from emit-first to the answers of invoke_info %6.1f ms and of the 1000-row invoke_select after it "
         "%6.1f ms\n",
         f.first_info_ms, f.first_page_ms);
  printf("    during the import: longest wait for an answer (probe every %d ms) %6.1f ms; slowest 1000-row page "
         "sorted by col_2_real at the middle %6.1f ms, filtered by col_4_date %6.1f ms\n",
         PROBE_MS, f.max_probe_ms, f.max_sorted_ms, f.max_filtered_ms);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  std::vector<std::string> engines;
  for (int i = 4; i < argc; ++i) engines.push_back(argv[i]);
  if (engines.empty()) engines.push_back(QUOR_ENGINE_BIN);
  const std::string utf8 = dir + "/quor-bench-utf8.csv", sjis = dir + "/quor-bench-sjis.csv";

  uint64_t utf8_bytes = generate_csv(utf8, rows, false);
  uint64_t sjis_bytes = generate_csv(sjis, rows, true);
  if (!utf8_bytes || !sjis_bytes) {
    fprintf(stderr, "cannot write the files in %s\n", dir.c_str());
    return 1;
  }
  printf("file: %llu rows x %d columns; UTF-8 %.1f MB, Shift_JIS %.1f MB\n", (unsigned long long)rows, GEN_COLUMNS,
         mb(utf8_bytes), mb(sjis_bytes));

  // Per engine, per run: UTF-8 and Shift_JIS import times and peak RSS ratios.
  struct Series {
    std::vector<double> utf8_ms, sjis_ms, utf8_ratio, sjis_ratio, plain_ratio, rss_ratio;
  };
  std::vector<Series> series(engines.size());
  std::vector<double> peer_ms;
  for (int run = 1; run <= runs; ++run) {
    if (runs > 1 || engines.size() > 1) printf("\nrun %d\n", run);
    std::vector<ImportFigures> u(engines.size()), s(engines.size());
    for (size_t e = 0; e < engines.size(); ++e) {
      if (engines.size() > 1) printf("engine %zu: %s\n", e + 1, engines[e].c_str());
      u[e] = run_engine(engines[e], utf8, dir, false);
      s[e] = run_engine(engines[e], sjis, dir, true);
      print_import("UTF-8", u[e], rows, utf8_bytes);
      print_import("Shift_JIS", s[e], rows, sjis_bytes);
    }
    PeerFigures p = run_peers(dir, utf8);
    printf("peer sqlite3 .import --csv (plain)      : %8.0f ms\n", p.plain_ms);
    printf("peer sqlite3 indexed layout in SQL      : %8.0f ms  (INSERT ... SELECT %.0f ms)\n", p.indexed_ms,
           p.insert_ms);
    peer_ms.push_back(p.indexed_ms);
    for (size_t e = 0; e < engines.size(); ++e) {
      const char* tag = engines.size() > 1 ? " (engine " : "";
      std::string which = engines.size() > 1 ? std::to_string(e + 1) + ")" : "";
      printf("ratio engine UTF-8 import / plain peer  : %.2fx  (aim <= 4.0)%s%s\n", u[e].total_ms / p.plain_ms, tag,
             which.c_str());
      printf("ratio engine Shift_JIS import / plain peer: %.2fx%s%s\n", s[e].total_ms / p.plain_ms, tag,
             which.c_str());
      printf("ratio engine UTF-8 import / indexed peer: %.2fx  (aim <= 1.0)%s%s\n", u[e].total_ms / p.indexed_ms, tag,
             which.c_str());
      printf("ratio engine Shift_JIS import / indexed peer: %.2fx%s%s\n", s[e].total_ms / p.indexed_ms, tag,
             which.c_str());
      series[e].utf8_ms.push_back(u[e].total_ms);
      series[e].sjis_ms.push_back(s[e].total_ms);
      series[e].utf8_ratio.push_back(u[e].total_ms / p.indexed_ms);
      series[e].plain_ratio.push_back(u[e].total_ms / p.plain_ms);
      series[e].sjis_ratio.push_back(s[e].total_ms / p.indexed_ms);
      series[e].rss_ratio.push_back(std::max(double(u[e].peak_rss) / u[e].db_bytes, double(s[e].peak_rss) / s[e].db_bytes));
    }
    if (run == 1) {
      const ImportFigures& f = u[0];
      printf("export UTF-8    : %8.0f ms  %6.1f MB/s\n", f.export_utf8_ms, mb(f.export_utf8_bytes) / (f.export_utf8_ms / 1000));
      printf("export Shift-JIS: %8.0f ms  %6.1f MB/s\n", f.export_sjis_ms, mb(f.export_sjis_bytes) / (f.export_sjis_ms / 1000));
      if (p.export_ms > 0) {
        printf("peer sqlite3 -csv export: %8.0f ms  %6.1f MB/s  (ratio engine UTF-8 / peer time %.2fx)\n", p.export_ms,
               mb(p.export_bytes) / (p.export_ms / 1000), f.export_utf8_ms / p.export_ms);
      }
    }
    if (!p.errors.empty()) printf("sqlite3 said: %s\n", p.errors.c_str());
  }
  if (runs > 1 || engines.size() > 1) {
    printf("\nmedians over %d run(s); peer indexed layout %.0f ms\n", runs, median(peer_ms));
    for (size_t e = 0; e < engines.size(); ++e) {
      const Series& x = series[e];
      printf("engine %zu: UTF-8 %8.0f ms (%.2fx its run's indexed peer, %.2fx its plain peer)  Shift_JIS %8.0f ms "
             "(%.2fx)  peak RSS %.2fx the database  %s\n", e + 1, median(x.utf8_ms), median(x.utf8_ratio),
             median(x.plain_ratio), median(x.sjis_ms), median(x.sjis_ratio), median(x.rss_ratio), engines[e].c_str());
    }
  }
  std::filesystem::remove(utf8);
  std::filesystem::remove(sjis);
  return 0;
}
