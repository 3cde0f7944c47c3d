/*
 * Checks when the service starts a pass and what the pass contains, using a fake clock and hooks
 * that record into the fixture. Some tests go through requestSync and advance the clock past the
 * debounce; others call run directly to reach its checks without the wait. The fixture's flags for
 * sign-in, held workspace and a parked push steer the outcome.
 */
#include "app/services/sync/job_auto_sync_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A service whose passes are recorded: each pass notes "push" and, unless push-only, "pull".
class AutoSyncTest : public ::testing::Test {
 protected:
  // When a test sets hold_, the push step waits on it, which keeps the pass running until the test
  // completes it. The pull step extends the last entry, so it relies on a push having run first.
  AutoSyncTest()
      : service_(JobAutoSyncService::Hooks{[this] { return signedIn_; },
                                           {[this]() -> base::Future<void> {
                                             passes_.push_back("push");
                                             if (hold_) co_await hold_->future();
                                           }},
                                           {[this]() -> base::Future<void> {
                                             passes_.back() += "+pull";
                                             co_return;
                                           }},
                                           [this] { ++online_; },
                                           [this] { return base::Future<bool>::ready(held_); }}) {}

  // Declared before the service, so the clock is still there when the service and its timer are
  // destroyed.
  base::FakeClock clock_;
  bool signedIn_ = true;
  bool held_ = false;
  std::vector<std::string> passes_;
  std::unique_ptr<base::Completer<void>> hold_;
  int online_ = 0;
  JobAutoSyncService service_;
};

TEST_F(AutoSyncTest, ABurstOfRequestsGivesOnePassTwoSecondsAfterTheLast) {
  // The requests fall at 0, 400, 800, 1200 and 1600 ms and the loop ends at 2000 ms, 400 ms after
  // the last one. Another 1599 ms makes 1999, still too early; one more completes the 2 seconds.
  for (int i = 0; i < 5; ++i) {
    service_.requestSync(true, true);
    clock_.advance(milliseconds(400));
  }
  EXPECT_TRUE(passes_.empty());
  clock_.advance(milliseconds(1'599));
  EXPECT_TRUE(passes_.empty());
  clock_.advance(milliseconds(1));
  EXPECT_EQ(passes_, std::vector<std::string>{"push"});
  EXPECT_EQ(online_, 1);
}

TEST_F(AutoSyncTest, OnePushOnlyRequestInABurstMakesThePassPushOnly) {
  struct Case {
    std::vector<bool> pushOnly;
    std::string pass;
  } cases[] = {
      {{false, true}, "push"},
      {{true, false}, "push"},
      {{false, false}, "push+pull"},
  };
  for (const auto& c : cases) {
    passes_.clear();
    // Forced, because the cases follow each other within the 20-second interval and an unforced
    // pass would be dropped.
    for (bool p : c.pushOnly) service_.requestSync(true, p);
    clock_.advance(seconds(2));
    EXPECT_EQ(passes_, std::vector<std::string>{c.pass});
  }
}

TEST_F(AutoSyncTest, ARequestDuringAPassWaitsForTheNextOne) {
  hold_ = std::make_unique<base::Completer<void>>();
  service_.requestSync(true);
  clock_.advance(seconds(2));
  ASSERT_TRUE(service_.isRunning());
  auto during = service_.run(true);  // re-queued, not run alongside
  clock_.advance(seconds(2));
  EXPECT_EQ(passes_, std::vector<std::string>{"push"});
  // Still running when the re-queued request falls due: it waits another round.
  clock_.advance(seconds(2));
  EXPECT_EQ(passes_.size(), 1u);
  // hold_ is emptied before the completer fires, so that the next pass finds nothing to wait on.
  // The local keeps the completer alive while the parked push resumes.
  auto held = std::move(hold_);
  held->complete();
  EXPECT_FALSE(service_.isRunning());
  // The request re-queued during the pass falls due now and gives the second entry.
  clock_.advance(seconds(2));
  EXPECT_EQ(passes_, (std::vector<std::string>{"push+pull", "push+pull"}));
}

TEST_F(AutoSyncTest, NoPassWhileSignedOutAndNoUnforcedPassSoonAfterAGoodOne) {
  signedIn_ = false;
  service_.requestSync(true);
  clock_.advance(seconds(3));
  EXPECT_TRUE(passes_.empty());
  signedIn_ = true;
  base::unawaited(service_.run(true));
  // Ten seconds are inside the 20-second interval, so the unforced run is dropped while the forced
  // one goes through.
  clock_.advance(seconds(10));
  base::unawaited(service_.run(false));
  EXPECT_EQ(passes_.size(), 1u);
  base::unawaited(service_.run(true));
  EXPECT_EQ(passes_.size(), 2u);
  // The interval counts from the forced pass just above, which was a good one; 21 seconds later an
  // unforced run is allowed again.
  clock_.advance(seconds(21));
  base::unawaited(service_.run(false));
  EXPECT_EQ(passes_.size(), 3u);
}

TEST_F(AutoSyncTest, NothingMovesWhileThePreviousOwnersRowsAreKept) {
  held_ = true;
  service_.requestSync(true);
  clock_.advance(seconds(3));
  base::unawaited(service_.run(true));
  base::unawaited(service_.run(true, true));
  EXPECT_TRUE(passes_.empty()) << "neither push nor pull";
  EXPECT_EQ(online_, 0);
  EXPECT_FALSE(service_.lastGoodPass());

  // The refused attempts set neither running_ nor lastGood_, so a pass can start as soon as the
  // hold is lifted.
  held_ = false;
  base::unawaited(service_.run(true));
  EXPECT_EQ(passes_, std::vector<std::string>{"push+pull"});
}

TEST_F(AutoSyncTest, AFailedPassIsNotAGoodOne) {
  JobAutoSyncService failing(JobAutoSyncService::Hooks{[] { return true; },
                                                       {[]() -> base::Future<void> {
                                                         throw std::runtime_error("offline");
                                                         // Not reached, but it makes the lambda a coroutine,
                                                         // so the failure comes through the step's future.
                                                         co_return;
                                                       }},
                                                       {},
                                                       [this] { ++online_; }});
  base::unawaited(failing.run(true));
  EXPECT_FALSE(failing.lastGoodPass());
  EXPECT_FALSE(failing.isRunning());
  EXPECT_EQ(online_, 0);
}

}  // namespace
}  // namespace app
