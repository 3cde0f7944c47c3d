/*
 * Runs posted jobs in order on one detached thread: post() appends to a locked queue and wakes the
 * loop, which runs the front job with the lock released.
 */
#include "platform/background/background_work.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace background {

struct SerialWorker::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
};

SerialWorker::SerialWorker() : queue_(std::make_shared<Queue>()) {
  // The thread holds its own reference to the queue, so the queue stays valid even after the
  // SerialWorker is destroyed.
  std::thread([queue = queue_] {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(queue->mutex);
        queue->wake.wait(lock, [&] { return !queue->jobs.empty(); });
        job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
      }
      job();
    }
  }).detach();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->jobs.push_back(std::move(job));
  }
  queue_->wake.notify_one();
}

SerialWorker& sharedWorker() {
  static SerialWorker* worker = new SerialWorker();  // lives as long as the process
  return *worker;
}

}  // namespace background
