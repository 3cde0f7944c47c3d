/*
 * Drives the connectivity listener with a fake checker whose first answer and later changes the
 * tests give by hand. The six hooks are replaced by steps that note their names, so the tests can
 * compare what was started and in which order. Since the listener, its hooks and the app state are
 * process-wide, the fixture resets them around each test.
 */
#include "app/custom_code/actions/init_connectivity_listener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/foundation/app_state.h"
#include "base/run_loop.h"

namespace app {
namespace {

class FakeChecker : public net::ReachabilityChecker {
 public:
  // The first check stays unanswered until a test completes this, which lets a second start happen
  // while the first still waits.
  base::Completer<bool> current;
  base::StreamController<bool> changes;
  int checks = 0, subscriptions = 0;
  base::Future<bool> hasConnection() override {
    ++checks;
    return current.future();
  }
  base::Stream<bool> onStatusChange() override {
    ++subscriptions;
    return changes.stream();
  }
};

class ConnectivityListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset also drops the checker, so the fake has to be set after it.
    resetConnectivityListenerForTesting();
    setConnectivityChecker(checker_);
    auto step = [this](const char* name) { return [this, name] { started_.emplace_back(name); }; };
    connectivityOnlineWork() = {step("push clients"), step("push parts"), step("pull clients"),
                                step("pull parts"),   step("reminders"),  step("job sync")};
    // Done before the listener is added, so this assignment is not counted in notified_.
    WxAppState::instance().isOnline = false;
    notifications_ = WxAppState::instance().addListener([this] { ++notified_; });
  }
  void TearDown() override {
    // The callback and the steps hold a pointer to this fixture, so they are removed before it is
    // destroyed.
    WxAppState::instance().removeListener(notifications_);
    connectivityOnlineWork() = {};
    resetConnectivityListenerForTesting();
  }
  bool online() const { return WxAppState::instance().isOnline; }

  std::shared_ptr<FakeChecker> checker_ = std::make_shared<FakeChecker>();
  std::vector<std::string> started_;
  int notified_ = 0;
  base::Listenable::ListenerId notifications_ = 0;
};

const std::vector<std::string> kAllSix = {"push clients", "push parts", "pull clients",
                                          "pull parts",   "reminders",  "job sync"};

TEST_F(ConnectivityListenerTest, TheAuthWrapperAndTheDashboardStartItOnce) {
  auto fromWrapper = initConnectivityListener();
  auto fromDashboard = initConnectivityListener();  // while the first check still waits
  // Ready although the check has no answer yet, because the first call set its flag before
  // waiting.
  EXPECT_TRUE(fromDashboard.isReady());
  EXPECT_FALSE(fromWrapper.isReady());
  checker_->current.complete(true);
  base::runUntil(fromWrapper);
  base::runUntil(initConnectivityListener());
  EXPECT_EQ(checker_->subscriptions, 1);
  EXPECT_EQ(checker_->checks, 1);
  EXPECT_TRUE(online());
  EXPECT_EQ(notified_, 1);
  EXPECT_EQ(started_, kAllSix);
}

TEST_F(ConnectivityListenerTest, GoingOfflineRunsNothingAndEachReturnStartsTheSixOnce) {
  checker_->current.complete(false);
  base::runUntil(initConnectivityListener());
  EXPECT_FALSE(online());
  EXPECT_TRUE(started_.empty());

  checker_->changes.add(true);
  EXPECT_TRUE(online());
  EXPECT_EQ(started_, kAllSix);
  started_.clear();
  checker_->changes.add(false);
  EXPECT_FALSE(online());
  EXPECT_TRUE(started_.empty());
  checker_->changes.add(true);
  EXPECT_EQ(started_, kAllSix);
  // The answers false, true, false and true make four notifications; the first counts although the
  // flag was false already.
  EXPECT_EQ(notified_, 4);  // the first check and every change
}

}  // namespace
}  // namespace app
