#include "base/release_elsewhere.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace base {
namespace {

struct Releaser {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::shared_ptr<void>> queue;

  Releaser() {
    std::thread([this] {
      for (;;) {
        std::shared_ptr<void> next;
        {
          std::unique_lock lock(mutex);
          ready.wait(lock, [this] { return !queue.empty(); });
          next = std::move(queue.front());
          queue.pop_front();
        }
        next.reset();
      }
    }).detach();
  }
};

}  // namespace

void releaseElsewhere(std::shared_ptr<void> held) {
  if (!held) return;
  // Never destroyed: its thread runs until the process ends.
  static Releaser* releaser = new Releaser;
  {
    std::lock_guard lock(releaser->mutex);
    releaser->queue.push_back(std::move(held));
  }
  releaser->ready.notify_one();
}

}  // namespace base
