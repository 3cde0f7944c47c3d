// The process's tracker against a stand-in GeoClue 2 on the test's private bus.
#include "app/services/mileage/mileage_tracker.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/run_loop.h"
#include "platform/device/testing/fake_geoclue.h"
#include "platform/notifications/testing/private_bus.h"

namespace app {
namespace {

using device::testing::FakeGeoClue;
using device::testing::waitUntil;

class MileageTrackerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The setting is read when the process's facility is first made.
    setenv("BALTRUNE_GEOCLUE_BUS", notifications::testing::privateSessionBus().c_str(), 1);
  }
  void SetUp() override {
    listener_ = tracker().addListener([this] { ++notified_; });
    base::setDebugConsoleSink([this](std::string_view l) { console_.emplace_back(l); });
  }
  void TearDown() override {
    tracker().stop();
    tracker().removeListener(listener_);
    base::setDebugConsoleSink(nullptr);
    geoclue_.reset();
  }
  static MileageTracker& tracker() { return MileageTracker::instance(); }
  FakeGeoClue& startGeoClue() {
    geoclue_ = std::make_unique<FakeGeoClue>(notifications::testing::privateSessionBus());
    return *geoclue_;
  }
  std::optional<std::string> start() { return base::runUntil(tracker().start()); }
  // Sends a fix and waits until the tracker was told of it.
  void fix(double latitude, double longitude, double accuracy, base::DateTime time) {
    // The count is taken before the fix is sent, so a quick notification cannot be missed. A fix
    // the path refuses ends the wait too, because onPosition notifies either way.
    const int before = notified_;
    geoclue_->move(latitude, longitude, accuracy, time);
    ASSERT_TRUE(waitUntil([&] { return notified_ > before; }));
  }

  std::unique_ptr<FakeGeoClue> geoclue_;
  base::Listenable::ListenerId listener_ = 0;
  int notified_ = 0;
  std::vector<std::string> console_;
  // The tests use only differences from this moment, which keeps the speeds between fixes
  // independent of the real clock.
  const base::DateTime t0_ = base::DateTime::local(2026, 5, 4, 8, 0);
};

TEST_F(MileageTrackerTest, OneTrackerPerProcess) {
  EXPECT_EQ(&MileageTracker::instance(), &MileageTracker::instance());
}

// A start that fails must return the message for its cause and leave no trace: not tracking, and
// no listener told.
TEST_F(MileageTrackerTest, WithoutTheServiceOrPermissionItStaysIdle) {
  struct Case {
    const char* name;
    bool service;
    bool noSource;
    bool refuse;
    const char* message;
  };
  for (const Case& c : {
           Case{"no GeoClue", false, false, false, "Turn on location to track this trip."},
           Case{"no source", true, true, false, "Turn on location to track this trip."},
           Case{"Start refused", true, false, true,
                "Allow location to track this trip. You can still type the distance."},
       }) {
    SCOPED_TRACE(c.name);
    geoclue_.reset();
    if (c.service) {
      startGeoClue().refuseStart(c.refuse);
      if (c.noSource) geoclue_->setAvailableAccuracyLevel(0);
    }
    notified_ = 0;
    EXPECT_EQ(start(), std::optional<std::string>(c.message));
    EXPECT_FALSE(tracker().isTracking());
    EXPECT_EQ(notified_, 0);
  }
}

// Follows one trip through accepted and refused fixes, checking after each step what was told and
// what was measured.
TEST_F(MileageTrackerTest, MeasuresTheFixesOfATrip) {
  auto& geoclue = startGeoClue();
  ASSERT_EQ(start(), std::nullopt);
  EXPECT_TRUE(tracker().isTracking());
  EXPECT_EQ(notified_, 1);
  const auto& client = geoclue.clients().begin()->second;
  EXPECT_EQ(client.desktopId, "com.baltrune.oskendel");
  EXPECT_EQ(client.accuracyLevel, 8u);
  ASSERT_TRUE(waitUntil([&] { return client.distanceThreshold == 5; }));

  using std::chrono::seconds;
  fix(45.0, 7.0, 10, t0_);  // the anchor
  EXPECT_EQ(tracker().distanceIn("km"), 0);
  fix(45.0001, 7.0, 70, t0_.add(seconds(5)));  // too vague: told, not taken
  // One notification for the start and one for each of the two fixes, the refused one included.
  EXPECT_EQ(notified_, 3);
  EXPECT_EQ(tracker().path().lastFix()->latitude, 45.0);
  // An accuracy of 65 m is still taken, where 70 m was not.
  fix(45.0001, 7.0, 65, t0_.add(seconds(10)));  // about 11.12 m
  fix(45.0091, 7.0, 20, t0_.add(seconds(15)));  // 1 km in 5 s: too fast
  // The refused fix must not have become the last one: time counts from the fix at 10 s, so about
  // 1,001 m in 65 s is roughly 15 m/s and passes, where 5 s gave about 200 m/s.
  fix(45.0091, 7.0, 20, t0_.add(seconds(75)));  // the same a minute later
  // The accepted fixes lie on one meridian, so their legs add up to the direct distance: about
  // 11.1 m plus 1,000.8 m is 1,011.9 m.
  const double meters = haversineMeters(45.0, 7.0, 45.0091, 7.0);
  EXPECT_NEAR(tracker().path().meters(), meters, 1e-6);
  EXPECT_NEAR(tracker().distanceIn("km"), meters / 1000, 1e-9);
  EXPECT_NEAR(tracker().distanceIn("mi"), meters / 1609.344, 1e-9);

  // Starting again while tracking keeps the trip and tells nobody.
  const int told = notified_;
  EXPECT_EQ(start(), std::nullopt);
  EXPECT_EQ(notified_, told);
  EXPECT_NEAR(tracker().path().meters(), meters, 1e-6);
}

// Both starts can pass the first isTracking_ check while permission is still being asked; the
// check after that wait is what keeps the second from clearing the path and subscribing again.
TEST_F(MileageTrackerTest, TwoStartsAtOnceTrackOnce) {
  startGeoClue();
  auto first = tracker().start();
  auto second = tracker().start();
  EXPECT_EQ(base::runUntil(first), std::nullopt);
  EXPECT_EQ(base::runUntil(second), std::nullopt);
  EXPECT_EQ(notified_, 1);
  EXPECT_EQ(geoclue_->clients().size(), 1u);
  fix(45.0, 7.0, 10, t0_);
  EXPECT_EQ(notified_, 2);  // one subscription: each fix is heard once
}

TEST_F(MileageTrackerTest, StopKeepsTheDistanceAndStartResetsIt) {
  auto& geoclue = startGeoClue();
  ASSERT_EQ(start(), std::nullopt);
  fix(45.0, 7.0, 10, t0_);
  // A thousandth of a degree of latitude is about 111 m, which in 30 s is under 4 m/s, so the fix
  // counts.
  fix(45.001, 7.0, 10, t0_.add(std::chrono::seconds(30)));
  const double trip = tracker().path().meters();
  ASSERT_GT(trip, 100);

  const int told = notified_;
  tracker().stop();
  EXPECT_FALSE(tracker().isTracking());
  EXPECT_EQ(notified_, told + 1);
  // The call reaches the service over the bus some time after stop returns, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return geoclue.calls().back() == "Stop"; }));
  EXPECT_FALSE(geoclue.clients().begin()->second.active);
  EXPECT_EQ(tracker().path().meters(), trip);

  tracker().stop();  // idle: nobody is told
  EXPECT_EQ(notified_, told + 1);

  ASSERT_EQ(start(), std::nullopt);
  EXPECT_EQ(tracker().path().meters(), 0);
  EXPECT_FALSE(tracker().path().lastFix().has_value());
  // More than 100 km from the last fix of the first trip. The distance stays zero because after a
  // restart this fix is a new anchor, not the end of a leg.
  fix(46.0, 8.0, 10, t0_.add(std::chrono::seconds(60)));
  EXPECT_EQ(tracker().path().meters(), 0);
}

// An error goes to the stream's error handler, which only logs it; the subscription stays and the
// next fix is still taken.
TEST_F(MileageTrackerTest, AStreamErrorIsLoggedAndTrackingGoesOn) {
  auto& geoclue = startGeoClue();
  ASSERT_EQ(start(), std::nullopt);
  geoclue.sendBrokenUpdate();
  ASSERT_TRUE(waitUntil([&] { return !console_.empty(); }));
  EXPECT_EQ(console_[0].rfind("MileageTracker stream error: ", 0), 0u) << console_[0];
  EXPECT_TRUE(tracker().isTracking());
  fix(45.0, 7.0, 10, t0_);
  EXPECT_TRUE(tracker().path().lastFix().has_value());
}

}  // namespace
}  // namespace app
