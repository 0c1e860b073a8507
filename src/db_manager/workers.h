// The engine's worker threads and their one owner.
//
// Each import, sheet creation and export runs on a thread of its own that
// Workers::start makes. The owner joins them: threads that have ended when
// the next one starts, every thread in wait() and finish(). A body ends
// after its last event, so a wait that returns has seen every event of the
// bodies it waited for. An exception out of a body ends its thread alone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quor {

class Workers {
 public:
  Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  // finish(WORKER_END_WAIT).
  ~Workers();

  // Runs body on a new thread of the default stack size. False, with the
  // reason in *err, when no thread can be made.
  bool start(std::function<void()> body, std::string* err);
  // From now on start() runs each body at once on the caller's thread and
  // returns when it has ended: for harnesses that drive the commands one
  // input after another (the fuzz targets), where a thread per worker would
  // cost more than its work.
  void run_inline() { inline_ = true; }
  // Waits until every body has ended and joins their threads.
  void wait();
  // The same, waiting at most limit; true when no body runs any more.
  bool wait_for(std::chrono::milliseconds limit);
  // Joins every thread whose body ends within limit. A thread still running
  // then is detached and ends with the process: a body that waits on
  // something outside the engine (a write to a pipe nobody reads) cannot
  // hold up the end of the program.
  void finish(std::chrono::milliseconds limit);

 private:
  struct Thread {
    std::thread thread;
    bool ended = false;
  };
  // Shared with the threads, so that a detached one outlives the owner safely.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Thread> threads;
    int running = 0;
  };
  // Joins the threads that have ended and forgets them; under state_->mutex.
  void join_ended();

  std::shared_ptr<State> state_;
  bool inline_ = false;
};

// How long shutdown waits for the workers once they are told to stop: each
// ends at its next hold of the lock, well within this.
constexpr std::chrono::milliseconds WORKER_END_WAIT{10000};

}  // namespace quor
