// Starting a worker: a detached thread of the default stack size, never joined.
#pragma once

#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace quor {

inline bool start_worker(std::function<void()> body, std::string* err) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    *err = std::string("cannot start a worker thread: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace quor
