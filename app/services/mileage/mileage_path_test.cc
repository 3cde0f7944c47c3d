// The trip's fix filter and distance: accuracy, the shortest step from the last accepted fix,
// the speed limit and equal times, and the units a distance reads in.
#include <gtest/gtest.h>

#include <chrono>

#include "app/services/mileage/mileage_path.h"

namespace app {
namespace {

using namespace std::chrono_literals;

const base::DateTime kStart = base::DateTime::utc(2026, 5, 4, 8);

MileageFix at(double latitude, base::Duration after, double accuracy = 5) {
  return {.latitude = latitude,
          .longitude = -105.0,
          .time = kStart.add(after),
          .accuracyMeters = accuracy};
}

TEST(MileagePath, DropsVagueFastAndTinySteps) {
  const struct {
    const char* name;
    MileageFix fix;
    bool taken;
    double meters;  // the distance after the fix, to 0.01 m
  } steps[] = {
      {"70 m accuracy is not the anchor", at(40.0, 0s, 70), false, 0},
      {"65 m accuracy is", at(40.0, 1s, 65), true, 0},
      {"8.9 m from the anchor", at(40.00008, 10s), false, 0},
      {"11.12 m from the anchor: the whole step", at(40.0001, 20s), true, 11.12},
      {"1 km in 5 s (200 m/s)", at(40.0090932, 25s), false, 11.12},
      {"the same place 60 s on", at(40.0090932, 80s), true, 1011.12},
      {"an equal time skips the speed test", at(40.0190932, 80s), true, 2123.07},
      {"and keeps the shortest step", at(40.0191432, 80s), false, 2123.07},
  };
  MileagePath path;
  for (const auto& s : steps) {
    EXPECT_EQ(path.add(s.fix), s.taken) << s.name;
    EXPECT_NEAR(path.meters(), s.meters, 0.01) << s.name;
  }
  path.reset();
  EXPECT_TRUE(path.add(at(41, 0s)));
  EXPECT_EQ(path.meters(), 0);
}

TEST(MileagePath, DistanceInEachUnit) {
  EXPECT_NEAR(haversineMeters(40, -105, 40.0001, -105), 11.12, 0.01);
  EXPECT_EQ(distanceForUnit(1609.344, "mi"), 1);
  EXPECT_EQ(distanceForUnit(1609.344, "km"), 1.609344);
  EXPECT_EQ(distanceForUnit(1609.344, "hr"), 1);
  EXPECT_EQ(distanceForUnit(0, "km"), 0);
}

}  // namespace
}  // namespace app
