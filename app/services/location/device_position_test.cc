// One position on demand over a position facility of the test's own and a fake clock: the fix, the
// 20-second limit, and location off or refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/services/location/location_tracking_service.h"
#include "base/clock.h"
#include "base/debug_log.h"

namespace app {
namespace {

using device::LocationPermission;

// Answers the service and permission questions at once from its public fields, and holds a
// position back until the test calls send. The watching counter tells how many subscriptions are
// alive, which shows whether a request gave up its watch.
class HeldLocation : public device::Geolocation {
 public:
  bool on = true;
  LocationPermission permission = LocationPermission::whileInUse;
  // What a request for permission returns, while the field above is what the check finds.
  LocationPermission answer = LocationPermission::denied;
  std::function<void(const device::Position&)> send;
  int watching = 0;

  base::Future<bool> isLocationServiceEnabled() override { return base::Future<bool>::ready(on); }
  base::Future<LocationPermission> checkPermission() override {
    return base::Future<LocationPermission>::ready(permission);
  }
  base::Future<LocationPermission> requestPermission() override {
    return base::Future<LocationPermission>::ready(answer);
  }
  base::Subscription watchPositions(const device::PositionSettings& settings,
                                    std::function<void(const device::Position&)> onPosition,
                                    std::function<void(std::exception_ptr)>) override {
    EXPECT_TRUE(settings.highAccuracy);
    send = std::move(onPosition);
    ++watching;
    return base::Subscription([this] { --watching; });
  }
};

class DevicePositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::setDebugConsoleSink([this](std::string_view l) { console_.emplace_back(l); });
  }
  // The sink captures the fixture, so it has to go before the fixture does.
  void TearDown() override { base::setDebugConsoleSink(nullptr); }
  base::FakeClock clock_;
  HeldLocation location_;
  std::vector<std::string> console_;
};

TEST_F(DevicePositionTest, TheFirstFixOrNoneAfterTwentySeconds) {
  auto fix = DevicePosition::current(&location_);
  // The facility's futures are ready at once, so the request has already reached the watch when
  // current returns.
  ASSERT_TRUE(location_.send);
  location_.send({.latitude = 1.5, .longitude = 2.5, .accuracyMeters = 7});
  ASSERT_TRUE(fix.isReady());
  EXPECT_EQ(fix.get()->lat, 1.5);
  EXPECT_EQ(fix.get()->accuracyM, 7.0);
  // The first fix also ends the watch.
  EXPECT_EQ(location_.watching, 0);

  auto late = DevicePosition::current(&location_);
  // One millisecond short of the limit the request is still open; the next millisecond ends it
  // without a position.
  clock_.advance(std::chrono::milliseconds(19'999));
  EXPECT_FALSE(late.isReady());
  clock_.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(late.isReady());
  EXPECT_FALSE(late.get());
  EXPECT_EQ(location_.watching, 0);
  // One line in all: the timeout is logged, the successful request before it was not.
  ASSERT_EQ(console_.size(), 1u);
  // Finding the text at index 0 makes this a check of how the line starts.
  EXPECT_EQ(console_[0].rfind("DevicePosition.current: ", 0), 0u);
}

TEST_F(DevicePositionTest, NoneWhenLocationIsOffOrRefused) {
  location_.on = false;
  auto off = DevicePosition::current(&location_);
  ASSERT_TRUE(off.isReady());
  EXPECT_FALSE(off.get());
  location_.on = true;
  // The check finds denied in both rounds, and the request is then answered with denied or
  // deniedForever. Neither may start a watch.
  for (auto answer : {LocationPermission::denied, LocationPermission::deniedForever}) {
    location_.permission = LocationPermission::denied;
    location_.answer = answer;
    auto refused = DevicePosition::current(&location_);
    ASSERT_TRUE(refused.isReady());
    EXPECT_FALSE(refused.get());
  }
  EXPECT_EQ(location_.watching, 0);
  EXPECT_FALSE(location_.send);  // never asked for a position
}

}  // namespace
}  // namespace app
