#include "workers.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace quor {

Workers::Workers() : state_(std::make_shared<State>()) {}

Workers::~Workers() { finish(WORKER_END_WAIT); }

void Workers::join_ended() {
  for (auto it = state_->threads.begin(); it != state_->threads.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    if (it->thread.joinable()) it->thread.join();
    it = state_->threads.erase(it);
  }
}

// A body's end: whatever escapes it is reported, and ends its thread alone.
static void run_body(std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    fprintf(stderr, "quor: a worker ended on an exception: %s\n", e.what());
  } catch (...) {
    fprintf(stderr, "quor: a worker ended on an exception\n");
  }
  body = nullptr;
}

bool Workers::start(std::function<void()> body, std::string* err) {
  if (inline_) {
    run_body(body);
    return true;
  }
  std::lock_guard<std::mutex> hold(state_->mutex);
  join_ended();
  auto slot = state_->threads.emplace(state_->threads.end());
  ++state_->running;
  // The body and what it holds go before the thread counts as ended.
  auto run = [state = state_, slot, body = std::move(body)]() mutable {
    run_body(body);
    std::lock_guard<std::mutex> done(state->mutex);
    slot->ended = true;
    --state->running;
    state->changed.notify_all();
  };
  try {
    slot->thread = std::thread(std::move(run));
  } catch (const std::system_error& e) {
    state_->threads.erase(slot);
    --state_->running;
    *err = std::string("cannot start a worker thread: ") + e.what();
    return false;
  }
  return true;
}

void Workers::wait() {
  std::unique_lock<std::mutex> hold(state_->mutex);
  state_->changed.wait(hold, [&] { return state_->running == 0; });
  join_ended();
}

bool Workers::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(state_->mutex);
  const bool none = state_->changed.wait_for(hold, limit, [&] { return state_->running == 0; });
  join_ended();
  return none;
}

void Workers::finish(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(state_->mutex);
  // finish may run on a worker's own thread (the owner dropped by a body);
  // that one cannot end while it waits.
  int self = 0;
  for (const Thread& t : state_->threads) {
    if (!t.ended && t.thread.get_id() == std::this_thread::get_id()) self = 1;
  }
  state_->changed.wait_for(hold, limit, [&] { return state_->running == self; });
  join_ended();
  for (Thread& t : state_->threads) {
    if (t.thread.joinable()) t.thread.detach();
  }
}

}  // namespace quor
