// Work handed to the worker: its value and its exception come back on the main loop, and jobs run
// one after another in the order given.
#include "platform/background/background_work.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/run_loop.h"

namespace background {
namespace {

base::Future<std::thread::id> threadAfterAwait(base::Future<std::thread::id> work,
                                               std::thread::id* worker) {
  *worker = co_await work;
  co_return std::this_thread::get_id();
}

TEST(BackgroundWorkTest, RunsOffTheMainThreadAndAnswersOnIt) {
  std::thread::id worker;
  const auto resumedOn = base::runUntil(threadAfterAwait(
      run<std::thread::id>([] { return std::this_thread::get_id(); }), &worker));
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(BackgroundWorkTest, AFailureComesBackAsTheFuturesError) {
  auto failing = run<int>([]() -> int { throw std::runtime_error("unclosed quote"); });
  try {
    base::runUntil(failing);
    FAIL() << "no error came back";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unclosed quote");
  }
}

TEST(BackgroundWorkTest, JobsRunOneAtATimeInOrder) {
  // Unguarded on purpose: two jobs at once would race here, and TSan would say so.
  auto seen = std::make_shared<std::vector<int>>();
  std::vector<base::Future<std::size_t>> jobs;
  for (int i = 0; i < 20; ++i)
    jobs.push_back(run<std::size_t>([seen, i] {
      seen->push_back(i);
      return seen->size();
    }));
  for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(base::runUntil(jobs[i]), i + 1);
  std::vector<int> order(20);
  for (int i = 0; i < 20; ++i) order[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(*seen, order);
}

}  // namespace
}  // namespace background
