// Shared test fixture: a fresh DbManager, calls through dispatch_command
// with recorded answers, and a window that records events.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "commands.h"
#include "dispatch.h"
#include "sql.h"

namespace quor {

struct RecordedEvent {
  std::string name;
  std::string payload;
};

// An EventSink that keeps every event in arrival order under one mutex, so the test thread can
// read or wait while worker threads emit.
class RecordingWindow : public EventSink {
 public:
  void emit_event(std::string_view name, std::string payload_json) override {
    std::lock_guard<std::mutex> hold(mutex_);
    events_.push_back({std::string(name), std::move(payload_json)});
    // Wakes every wait_for caller; each one rescans the whole list, so an event emitted before the
    // wait began still counts.
    changed_.notify_all();
  }
  std::vector<RecordedEvent> events() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Returns a copy, so the caller can read it after the lock is released while workers keep
    // appending.
    return events_;
  }
  // Waits (up to timeout_ms) until an event of that name has arrived.
  bool wait_for(const std::string& name, int timeout_ms = 20000) {
    std::unique_lock<std::mutex> hold(mutex_);
    // Returns false only when the timeout passes with no event of that name; a spurious wakeup
    // just reruns the scan.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
      for (const auto& e : events_) {
        if (e.name == name) return true;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

// handled is what dispatch_command returned; answered and ok show whether respond ran and with
// which flag; body stays empty when no answer came.
struct CallResult {
  bool handled = false;
  bool answered = false;
  bool ok = false;
  std::string body;  // JSON answer or error text
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    db_ = DbManager::create(&err);
    // A fatal failure here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(db_) << err;
    window_ = std::make_shared<RecordingWindow>();
  }

  CallResult call(const std::string& name, const std::string& args_json, bool bytes = false,
                  PartSender send_part = nullptr) {
    CallResult r;
    Invocation inv;
    inv.name = name;
    inv.args_json = args_json;
    inv.args_are_bytes = bytes;
    inv.window = window_;
    inv.send_part = std::move(send_part);
    int answers = 0;
    // Captures r and answers by reference, so only answers given before dispatch_command returns
    // reach the result.
    inv.respond = [&](bool ok, std::string body) {
      ++answers;
      r.answered = true;
      r.ok = ok;
      r.body = std::move(body);
    };
    r.handled = dispatch_command(inv, *db_, ctx_);
    // A second answer fails the test, and r then holds the last one given.
    EXPECT_LE(answers, 1) << "answered more than once";
    return r;
  }

  // Runs SQL on the working connection (test set-up only).
  void sql(const std::string& text) {
    DbLock hold = db_->lock();
    char* msg = nullptr;
    // sqlite3_exec runs each statement in text in turn, stops at the first error and puts SQLite's
    // message in msg.
    int rc = sqlite3_exec(hold.db(), text.c_str(), nullptr, nullptr, &msg);
    ASSERT_EQ(rc, SQLITE_OK) << (msg ? msg : "") << " in " << text;
  }

  // The first column of the first row as text ("" for none or NULL).
  std::string scalar(const std::string& text) {
    DbLock hold = db_->lock();
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(hold.db(), text.c_str(), -1, &st, nullptr), SQLITE_OK) << text;
    std::string v;
    // st is checked first because a failed prepare leaves it null; a NULL column yields a null
    // text pointer, so v stays empty.
    if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)) {
      v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    return v;
  }

  // An empty sheet table of the imported layout with n data columns.
  void make_sheet(const std::string& table, int columns) {
    std::string err;
    ASSERT_TRUE(create_sheet_table_for_test(table, &err)) << err;
    // All text columns come first, then all _real, then all _date: with columns = 2 the order is
    // col_1, col_2, col_1_real, col_2_real, col_1_date, col_2_date.
    for (int n = 1; n <= columns; ++n) {
      std::string t = quote_ident(table), c = "col_" + std::to_string(n);
      sql("ALTER TABLE " + t + " ADD COLUMN \"" + c + "\" TEXT;");
    }
    for (int n = 1; n <= columns; ++n) {
      sql("ALTER TABLE " + quote_ident(table) + " ADD COLUMN \"col_" + std::to_string(n) + "_real\" REAL;");
    }
    for (int n = 1; n <= columns; ++n) {
      sql("ALTER TABLE " + quote_ident(table) + " ADD COLUMN \"col_" + std::to_string(n) + "_date\" INTEGER;");
    }
  }

  bool create_sheet_table_for_test(const std::string& table, std::string* err);
  static std::string new_table_name_for_test();

  // Made fresh in SetUp for each test; call, sql and scalar all go through it.
  std::unique_ptr<DbManager> db_;
  std::shared_ptr<RecordingWindow> window_;
  // The same context is passed to every dispatch_command call within one test.
  EngineContext ctx_;
};

}  // namespace quor
