// Exceptions at the workers' edge: a body that throws ends its own work with
// "emit-error" and the exception's text; the engine and its other workers go on.
#include <new>
#include <stdexcept>
#include <thread>

#include "csv_test_util.h"
#include "workers.h"

namespace quor {
namespace {

// A body that throws, whether a std::exception or a plain int, ends only its own thread. The third
// body still runs, and wait_for reports all three finished within 30 seconds.
TEST(Workers, AThrowingBodyEndsItsThreadAlone) {
  Workers workers;
  std::string err;
  int ran = 0;
  ASSERT_TRUE(workers.start([] { throw std::runtime_error("boom"); }, &err)) << err;
  ASSERT_TRUE(workers.start([] { throw 7; }, &err)) << err;
  ASSERT_TRUE(workers.start([&] { ++ran; }, &err)) << err;
  EXPECT_TRUE(workers.wait_for(std::chrono::seconds(30)));
  EXPECT_EQ(ran, 1);
}

// After run_inline, start runs the body before returning, on the calling thread. A throwing body
// still lets start return true.
TEST(Workers, InlineBodiesRunOnTheCallersThread) {
  Workers workers;
  workers.run_inline();
  std::string err;
  std::thread::id where;
  ASSERT_TRUE(workers.start([&] { where = std::this_thread::get_id(); }, &err));
  EXPECT_EQ(where, std::this_thread::get_id());
  ASSERT_TRUE(workers.start([] { throw std::bad_alloc(); }, &err));
}

using WorkerEdgeTest = CsvTest;

// run_guarded catches the exception, returns false with the exception's text in err, and rolls
// back the transaction the body left open. The connection is back in autocommit and the table
// "half" does not exist.
TEST_F(WorkerEdgeTest, ExceptionRollsBackWhatTheBodyLeftOpen) {
  std::string err;
  auto body = [&](std::string*) -> bool {
    DbLock hold = db_->lock();
    EXPECT_EQ(sqlite3_exec(hold.db(), "BEGIN; CREATE TABLE half (x);", nullptr, nullptr, nullptr), SQLITE_OK);
    throw std::runtime_error("out of memory in the middle");
  };
  EXPECT_FALSE(run_guarded(*db_->share(), body, &err));
  EXPECT_EQ(err, "out of memory in the middle");
  DbLock hold = db_->lock();
  EXPECT_TRUE(sqlite3_get_autocommit(hold.db()));
  EXPECT_EQ(sqlite3_table_column_metadata(hold.db(), nullptr, "half", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            SQLITE_ERROR);
}

// A window whose event of one name throws, as a failed allocation would.
class ThrowingWindow : public RecordingWindow {
 public:
  explicit ThrowingWindow(std::string name) : name_(std::move(name)) {}
  // Only events of the chosen name throw; every other event is recorded as usual.
  void emit_event(std::string_view name, std::string payload) override {
    if (name == name_) throw std::bad_alloc();
    RecordingWindow::emit_event(name, std::move(payload));
  }

 private:
  std::string name_;
};

// Each command's call still succeeds because its work runs in a worker. The last event must be
// emit-error, keyed by "table" or "path", carrying the bad_alloc text.
TEST_F(WorkerEdgeTest, ThrowingWorkerSendsEmitErrorAndTheEngineGoesOn) {
  std::string big;
  for (int i = 1; i <= 1500; ++i) big += std::to_string(i) + ",x\n";
  write_file(path("in.csv"), big);
  std::string in, out;
  json_string(&in, path("in.csv"));
  json_string(&out, path("out.csv"));
  struct Case {
    std::string command, args, throwing, key;
  } cases[] = {
      {"invoke_open", "{\"file\":" + in + "}", "emit-first", "table"},
      {"invoke_open", "{\"file\":" + in + "}", "emit-open", "table"},
      {"invoke_create_sheet", "{\"column\":2,\"record\":3}", "emit-open", "table"},
      {"invoke_export", "{\"filename\":" + out + ",\"table\":\"S\",\"columns\":[\"col_1\"],\"limit\":0,\"offset\":0}",
       "emit-finish", "path"},
  };
  make_sheet("S", 1);
  for (const Case& c : cases) {
    // The window is replaced before each call so that this case's worker sends its events to the
    // throwing window.
    window_ = std::make_shared<ThrowingWindow>(c.throwing);
    CallResult r = call(c.command, c.args);
    ASSERT_TRUE(r.ok) << r.body;
    // Workers are waited for before the events are read, so the final emit-error is already
    // recorded.
    wait_workers();
    std::vector<RecordedEvent> events = window_->events();
    ASSERT_FALSE(events.empty()) << c.command;
    EXPECT_EQ(events.back().name, "emit-error") << c.command << " " << c.throwing;
    EXPECT_TRUE(events.back().payload.starts_with("{\"" + c.key + "\":")) << events.back().payload;
    EXPECT_TRUE(events.back().payload.ends_with(",\"message\":\"std::bad_alloc\"}")) << events.back().payload;
  }
  // With an ordinary window the engine still answers commands, and no transaction is left open by
  // the failed workers.
  window_ = std::make_shared<RecordingWindow>();
  CallResult info = call("invoke_info", R"({"table":"S"})");
  EXPECT_TRUE(info.ok) << info.body;
  DbLock hold = db_->lock();
  EXPECT_TRUE(sqlite3_get_autocommit(hold.db()));
}

}  // namespace
}  // namespace quor
