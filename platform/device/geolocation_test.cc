// The GeoClue 2 client against a stand-in GeoClue on a bus of the test's own.
#include "platform/device/geolocation.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/run_loop.h"
#include "platform/device/testing/fake_geoclue.h"

namespace device {
namespace {

using testing::FakeGeoClue;
using testing::waitUntil;

// Gives each test a private bus. GeoClue is absent from it until startGeoClue() is called, so a
// test can also cover its absence.
class GeoClueGeolocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(dbus_);
    address_ = g_test_dbus_get_bus_address(dbus_);
  }
  void TearDown() override {
    geoclue_.reset();
    g_test_dbus_down(dbus_);
    g_object_unref(dbus_);
  }
  FakeGeoClue& startGeoClue() {
    geoclue_ = std::make_unique<FakeGeoClue>(address_);
    return *geoclue_;
  }
  // Needs startGeoClue() first. Exactly one client is expected because all calls of a facility
  // share one connection.
  const FakeGeoClue::Client& onlyClient() {
    EXPECT_EQ(geoclue_->clients().size(), 1u);
    return geoclue_->clients().begin()->second;
  }

  GTestDBus* dbus_ = nullptr;
  std::string address_;
  std::unique_ptr<FakeGeoClue> geoclue_;
};

TEST_F(GeoClueGeolocationTest, ServiceOffWithoutGeoClueOrWithoutAnySource) {
  {
    // The bus answers but nobody owns the GeoClue name, so getting the client fails. That reads as
    // service off and permission denied, not as an exception.
    GeoClueGeolocation location(address_);
    EXPECT_FALSE(base::runUntil(location.isLocationServiceEnabled()));
    EXPECT_EQ(base::runUntil(location.requestPermission()), LocationPermission::denied);
  }
  auto& geoclue = startGeoClue();
  GeoClueGeolocation location(address_);
  EXPECT_TRUE(base::runUntil(location.isLocationServiceEnabled()));
  // The client can still be fetched here; only the level of 0 turns the answer to false.
  geoclue.setAvailableAccuracyLevel(0);
  EXPECT_FALSE(base::runUntil(location.isLocationServiceEnabled()));
}

TEST_F(GeoClueGeolocationTest, PermissionIsDecidedByStart) {
  auto& geoclue = startGeoClue();
  GeoClueGeolocation location(address_, "com.example.app");
  EXPECT_EQ(base::runUntil(location.checkPermission()), LocationPermission::denied);

  // A refused Start must leave the facility as it was, so that the same object can ask again
  // below.
  geoclue.refuseStart(true);
  EXPECT_EQ(base::runUntil(location.requestPermission()), LocationPermission::denied);
  EXPECT_EQ(base::runUntil(location.checkPermission()), LocationPermission::denied);

  geoclue.refuseStart(false);
  EXPECT_EQ(base::runUntil(location.requestPermission()), LocationPermission::whileInUse);
  EXPECT_EQ(base::runUntil(location.checkPermission()), LocationPermission::whileInUse);
  EXPECT_EQ(onlyClient().desktopId, "com.example.app");
  EXPECT_EQ(onlyClient().accuracyLevel, GeoClueGeolocation::kAccuracyExact);
  EXPECT_TRUE(onlyClient().active);
  // Each request fetches the client again before Start, while checkPermission() adds no call.
  EXPECT_EQ(geoclue.calls(),
            (std::vector<std::string>{"GetClient", "Start", "GetClient", "Start"}));
}

TEST_F(GeoClueGeolocationTest, PositionsUntilTheLastWatchEnds) {
  auto& geoclue = startGeoClue();
  GeoClueGeolocation location(address_);
  ASSERT_EQ(base::runUntil(location.requestPermission()), LocationPermission::whileInUse);

  std::vector<Position> trip, live;
  // The client is already running, so these watches only change its threshold and don't start it
  // again.
  auto tripWatch = location.watchPositions({.distanceFilterMeters = 5},
                                           [&](const Position& p) { trip.push_back(p); }, {});
  auto liveWatch = location.watchPositions({.distanceFilterMeters = 20},
                                           [&](const Position& p) { live.push_back(p); }, {});
  // The new threshold is sent without being waited for, hence the polling. The smaller of 5 and 20
  // must win whatever the order of the watches.
  ASSERT_TRUE(waitUntil([&] { return onlyClient().distanceThreshold == 5; }));

  // The quarter second checks that the microsecond part of the timestamp survives.
  const auto at = base::DateTime::fromMicrosecondsSinceEpoch(1'800'000'000'250'000);
  geoclue.move(52.52, 13.405, 12.5, at);
  ASSERT_TRUE(waitUntil([&] { return trip.size() == 1 && live.size() == 1; }));
  EXPECT_DOUBLE_EQ(trip[0].latitude, 52.52);
  EXPECT_DOUBLE_EQ(trip[0].longitude, 13.405);
  EXPECT_DOUBLE_EQ(trip[0].accuracyMeters, 12.5);
  EXPECT_EQ(trip[0].timestamp, at);
  EXPECT_FALSE(trip[0].headingDegrees);  // GeoClue's -1: not known
  EXPECT_FALSE(trip[0].speedMetersPerSecond);

  // One follower leaving keeps the client running for the other.
  liveWatch.cancel();
  geoclue.move(52.53, 13.405, 10, at.add(std::chrono::seconds(60)), 0, 13.5);
  ASSERT_TRUE(waitUntil([&] { return trip.size() == 2; }));
  // A heading of 0 is a known value, due north; only negative ones are dropped.
  EXPECT_EQ(trip[1].headingDegrees, 0.0);
  EXPECT_EQ(trip[1].speedMetersPerSecond, 13.5);
  // Checked after the trip watch got the second position, so the cancelled watch had its chance to
  // hear it.
  EXPECT_EQ(live.size(), 1u);
  EXPECT_TRUE(onlyClient().active);

  tripWatch.cancel();
  // Stop is sent without waiting for a reply, so its effect has to be polled for.
  ASSERT_TRUE(waitUntil([&] { return !onlyClient().active; }));
  EXPECT_EQ(geoclue.calls().back(), "Stop");
  EXPECT_EQ(base::runUntil(location.checkPermission()), LocationPermission::denied);
}

TEST_F(GeoClueGeolocationTest, AnUnreadableUpdateIsAnErrorOfThatUpdateOnly) {
  auto& geoclue = startGeoClue();
  GeoClueGeolocation location(address_);
  ASSERT_EQ(base::runUntil(location.requestPermission()), LocationPermission::whileInUse);
  int positions = 0, errors = 0;
  auto watch = location.watchPositions(
      {}, [&](const Position&) { ++positions; }, [&](std::exception_ptr) { ++errors; });
  // The failed read goes to onError and leaves the subscription and the watch in place, which the
  // normal move afterwards proves.
  geoclue.sendBrokenUpdate();
  ASSERT_TRUE(waitUntil([&] { return errors == 1; }));
  geoclue.move(1, 2, 3, base::DateTime::now());
  ASSERT_TRUE(waitUntil([&] { return positions == 1; }));
}

}  // namespace
}  // namespace device
