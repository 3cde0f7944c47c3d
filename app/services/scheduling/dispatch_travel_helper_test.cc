// Drive minutes from straight-line distance: the bounds of the estimate, entries with and without
// coordinates, and the label of a hint.
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "app/services/scheduling/dispatch_travel_helper.h"

namespace app {
namespace {

// A point `km` north of 40°N 105°W along the meridian.
DispatchBoardEntry northBy(double km) {
  DispatchBoardEntry e{.scheduledAt = base::DateTime::local(2026, 3, 2, 9)};
  // On a sphere of radius 6371 km one degree along a meridian is about 111.19 km, so 12 km is
  // about 0.108 degrees. With the longitude fixed, the great-circle distance depends on latitude
  // alone.
  e.latitude = 40 + km / (6371 * std::numbers::pi / 180);
  e.longitude = -105;
  return e;
}

TEST(DispatchTravelHelper, MinutesFromKilometres) {
  // 0.05 sits on the strict lower bound and 0.06 just past it, where 0.108 minutes round up to 1.
  // 100 km is exactly 180 minutes, so the cap starts there; the last rows cover negative, NaN and
  // infinite input.
  const struct {
    double km;
    int minutes;
  } cases[] = {{0, 0},
               {0.05, 0},
               {0.06, 1},
               {1, 2},
               {10, 18},
               {12, 22},
               {100, 180},
               {100.5, 180},
               {500, 180},
               {-3, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), 180}};
  for (const auto& c : cases)
    EXPECT_EQ(DispatchTravelHelper::estimateDriveMinutesFromKm(c.km), c.minutes) << c.km << " km";
}

TEST(DispatchTravelHelper, BetweenEntriesNeedsBothCoordinatesOfBoth) {
  // 12 km come to 21.6 minutes, far enough from a whole number that a tiny error in the distance
  // cannot change the 22.
  EXPECT_EQ(DispatchTravelHelper::driveMinutesBetween(northBy(0), northBy(12)), 22);
  EXPECT_EQ(DispatchTravelHelper::driveMinutesBetween(northBy(3), northBy(3)), 0)
      << "the same address";
  // Each copy lacks one coordinate and is tried on both sides, so each of the four coordinate
  // checks is met once.
  DispatchBoardEntry noLongitude = northBy(12), noLatitude = northBy(12);
  noLongitude.longitude.reset();
  noLatitude.latitude.reset();
  for (const auto* missing : {&noLongitude, &noLatitude}) {
    EXPECT_EQ(DispatchTravelHelper::driveMinutesBetween(northBy(0), *missing), std::nullopt);
    EXPECT_EQ(DispatchTravelHelper::driveMinutesBetween(*missing, northBy(0)), std::nullopt);
  }
}

TEST(DispatchTravelHelper, TheAsyncFormFallsBackToTheEstimate) {
  const DispatchBoardEntry a = northBy(0), b = northBy(10);
  auto minutes = DispatchTravelHelper::driveMinutesBetweenAsync(*a.latitude, *a.longitude,
                                                                *b.latitude, *b.longitude);
  // A fatal assertion, so get() is reached only when the result is already there.
  ASSERT_TRUE(minutes.isReady()) << "no routing service to wait for";
  EXPECT_EQ(minutes.get(), 18);
}

TEST(DispatchTravelHelper, DriveLabel) {
  EXPECT_EQ(DispatchTravelHelper::formatDriveLabel(0), "");
  EXPECT_EQ(DispatchTravelHelper::formatDriveLabel(-2), "");
  EXPECT_EQ(DispatchTravelHelper::formatDriveLabel(22), "≈ 22 min drive");
  EXPECT_EQ(DispatchTravelHelper::formatDriveLabel(1), "≈ 1 min drive");
}

}  // namespace
}  // namespace app
