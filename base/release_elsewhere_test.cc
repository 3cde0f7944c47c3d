#include "base/release_elsewhere.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace base {
namespace {

// Records the thread each of its objects is destroyed on.
struct Destroyed {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::thread::id> on;

  struct Held {
    explicit Held(Destroyed* l) : log(l) {}
    Held(const Held&) = delete;
    Destroyed* log;
    ~Held() {
      std::lock_guard lock(log->mutex);
      log->on.push_back(std::this_thread::get_id());
      log->done.notify_all();
    }
  };

  bool waitFor(std::size_t n) {
    std::unique_lock lock(mutex);
    return done.wait_for(lock, std::chrono::seconds(60), [&] { return on.size() >= n; });
  }
};

TEST(ReleaseElsewhere, WhatIsHandedOverIsDestroyedOnAnotherThreadOnce) {
  Destroyed log;
  auto kept = std::make_shared<Destroyed::Held>(&log);
  auto alone = std::make_shared<Destroyed::Held>(&log);
  // Still held by the caller: handing over a share does not end it.
  releaseElsewhere(kept);
  releaseElsewhere(std::move(alone));
  releaseElsewhere(nullptr);
  ASSERT_TRUE(log.waitFor(1));
  {
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.on.size(), 1u);
    EXPECT_NE(log.on[0], std::this_thread::get_id());
  }
  kept.reset();  // the last share: destroyed here, where it was let go of
  ASSERT_TRUE(log.waitFor(2));
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.on.size(), 2u);
  EXPECT_EQ(log.on[1], std::this_thread::get_id());
}

}  // namespace
}  // namespace base
