// Heavy work that shares nothing with the main loop (parsing a file the user chose, reading a
// picture) on a worker thread, its value or its exception handed back on the main loop, so the
// window keeps painting meanwhile.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/future.h"
#include "base/run_loop.h"

namespace background {

// One thread that runs the jobs given to it one at a time, in order. Made once and kept for the
// life of the process (its thread is never joined).
class SerialWorker {
 public:
  SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  void post(std::function<void()> job);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

// The worker shared by work that needs no thread of its own.
SerialWorker& sharedWorker();

// The work must own what it reads (captured by value) and touch no state of the main loop.
template <typename T>
base::Future<T> runOn(SerialWorker& worker, std::function<T()> work) {
  auto completer = std::make_shared<base::Completer<T>>();
  base::Future<T> future = completer->future();
  base::backgroundWorkStarted();
  worker.post([completer = std::move(completer), work = std::move(work)]() mutable {
    auto value = std::make_shared<std::optional<T>>();
    std::exception_ptr error;
    try {
      value->emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
    // What the work captured goes here, on the worker; the completer only on the main loop.
    work = nullptr;
    base::postCompletion([done = std::move(completer), value, error] {
      if (error) {
        done->completeError(error);
      } else {
        done->complete(std::move(**value));
      }
    });
  });
  return future;
}

template <typename T>
base::Future<T> run(std::function<T()> work) {
  return runOn<T>(sharedWorker(), std::move(work));
}

}  // namespace background
