#include "base/release_elsewhere.h"

#include <pthread.h>
#include <sched.h>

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
      // Freeing waits for a core with nothing else to do: woken on the core of the loop that hands
      // it work, it would otherwise take that core from the loop's next frame.
      sched_param none{};
      pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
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
