/*
 * Checks how a stream delivers values, errors and its end to listeners. Each test adds events
 * through a controller and compares what the callbacks recorded, so cancelling, scope exit and
 * closing show up as entries that are absent.
 */
#include "base/stream.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StreamTest, BroadcastToEveryListenerUntilCancelled) {
  StreamController<int> events;
  std::vector<int> a, b;
  auto subA = events.stream().listen([&](int v) { a.push_back(v); });
  auto subB = events.stream().listen([&](int v) { b.push_back(v); });
  events.add(1);
  subB.cancel();
  events.add(2);
  EXPECT_EQ(a, (std::vector<int>{1, 2}));
  EXPECT_EQ(b, (std::vector<int>{1}));
  {
    // The subscription dies at the closing brace, which ends its listening: the 3 added later must
    // not reach b.
    auto scoped = events.stream().listen([&](int v) { b.push_back(v); });
  }
  events.add(3);
  EXPECT_EQ(b, (std::vector<int>{1}));
}

TEST(StreamTest, SubscriptionCancelledInsideItsOwnCallbackGetsNoMoreEvents) {
  StreamController<int> events;
  std::vector<int> seen;
  Subscription sub;
  // The callback captures sub by reference, so sub has to exist before listen returns the real
  // subscription.
  sub = events.stream().listen([&](int v) {
    seen.push_back(v);
    sub.cancel();
    events.add(v + 100);  // re-entrant event after cancelling
  });
  // Only 1 is recorded: the nested 101 and the later 2 both come after the cancel.
  events.add(1);
  events.add(2);
  EXPECT_EQ(seen, (std::vector<int>{1}));
  EXPECT_FALSE(events.hasListeners());
}

TEST(StreamTest, ErrorsDoneAndFirst) {
  StreamController<std::string> events;
  std::vector<std::string> log;
  auto sub = events.stream().listen([&](const std::string& v) { log.push_back(v); },
                                    [&](std::exception_ptr) { log.push_back("error"); },
                                    [&] { log.push_back("done"); });
  auto next = events.stream().first();
  events.add("a");
  EXPECT_EQ(next.get(), "a");
  events.addError(std::make_exception_ptr(std::runtime_error("x")));
  // Taken after the error, so closing is the first thing this future meets, and it ends with
  // AbandonedError.
  auto pending = events.stream().first();
  events.close();
  events.add("ignored");
  EXPECT_EQ(log, (std::vector<std::string>{"a", "error", "done"}));
  EXPECT_THROW(pending.get(), AbandonedError);
  bool doneAtOnce = false;
  // Listening on a closed stream reports done before listen returns.
  auto late = events.stream().listen([](const std::string&) {}, {}, [&] { doneAtOnce = true; });
  EXPECT_TRUE(doneAtOnce);
}

}  // namespace
}  // namespace base
