// The engine's shutdown: running workers stop at their next step, one
// waiting for the lock included, and are joined; no event follows.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "csv_test_util.h"
#include "import_line.h"

namespace quor {
namespace {

class ShutdownTest : public CsvTest {
 protected:
  // Every worker joined, none left running detached, and nothing of theirs
  // still held (the window they sent events to).
  void expect_all_joined() {
    EXPECT_TRUE(db_->wait_workers_for(std::chrono::milliseconds(0)));
    EXPECT_EQ(window_.use_count(), 1);
  }
};

TEST_F(ShutdownTest, ImportStopsAtItsNextBatch) {
  constexpr int LINES = 500000;
  std::string csv;
  for (int i = 1; i <= LINES; ++i) csv += std::to_string(i) + ",2024-01-05,text " + std::to_string(i) + "\n";
  write_file(path("big.csv"), csv);
  const std::string t = open_file(path("big.csv"));
  ASSERT_TRUE(window_->wait_for("emit-first"));
  db_->shut_down();
  expect_all_joined();
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-first"});
  const int rows = std::stoi(scalar("SELECT COUNT(*) FROM " + quote_ident(t)));
  EXPECT_LT(rows, LINES);
  EXPECT_EQ(rows % IMPORT_BATCH_LINES, 0) << "only whole batches are committed";
}

TEST_F(ShutdownTest, WorkerWaitingForTheLockStopsToo) {
  make_sheet("S", 2);
  constexpr int ROWS = 100000;  // about 4.8 MB of CSV, several write blocks
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(ROWS) +
      ") INSERT INTO S (ordinal, col_1, col_2) SELECT i, printf('%d', i), printf('%040d', i) FROM n;");
  // The export writes into a pipe nobody reads yet: it blocks in its first
  // write while it holds the lock, for the whole export.
  const std::string fifo = path("out.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string name;
  json_string(&name, fifo);
  CallResult r = call("invoke_export", "{\"filename\":" + name +
                                           R"(,"table":"S","columns":["col_1","col_2"],"limit":0,"offset":0,)"
                                           R"("bom":false,"quoteAll":false,"lineEnding":"\n"})");
  ASSERT_TRUE(r.ok) << r.body;
  pollfd ready{reader, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 60000), 1) << "the export never wrote";
  // The import's worker now waits for the lock.
  write_file(path("small.csv"), "a,b\n");
  const std::string t = open_file(path("small.csv"));

  std::thread stopper([this] { db_->shut_down(); });
  while (!db_->share()->closing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  fcntl(reader, F_SETFL, 0);
  size_t read_bytes = 0;
  char buf[65536];
  for (ssize_t n; (n = read(reader, buf, sizeof buf)) != 0;) {
    if (n > 0) read_bytes += static_cast<size_t>(n);
    if (n < 0 && errno != EINTR) break;
  }
  close(reader);
  stopper.join();

  expect_all_joined();
  EXPECT_LT(read_bytes, static_cast<size_t>(ROWS) * 40) << "the export ran to its end";
  EXPECT_TRUE(window_->events().empty());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = " + sql_text(t)), "0");
}

}  // namespace
}  // namespace quor
