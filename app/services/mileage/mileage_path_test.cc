// The trip's fix filter and distance: accuracy, the shortest step from the last accepted fix,
// the speed limit and equal times, and the units a distance reads in.
#include <gtest/gtest.h>

#include <chrono>

#include "app/services/mileage/mileage_path.h"
#include "app/services/mileage/mileage_service.h"
#include "app/services/mileage/travel_mode.h"

namespace app {
namespace {

using namespace std::chrono_literals;

const base::DateTime kStart = base::DateTime::utc(2026, 5, 4, 8);

// The longitude is fixed, so distances follow from the latitude alone: 0.0001 degrees is about
// 11.12 m.
MileageFix at(double latitude, base::Duration after, double accuracy = 5) {
  return {.latitude = latitude,
          .longitude = -105.0,
          .time = kStart.add(after),
          .accuracyMeters = accuracy};
}

// One path runs through all the rows, so their order matters: each result depends on the anchor
// and the total left by the rows before. The 1 km jump is refused 5 s after the anchor of 20 s,
// and the anchor stays there. The same place at 80 s is 60 s away, about 16.7 m/s, and its 1000 m
// are added to the 11.12.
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
  // The next fix lies some 109 km from the old anchor and has an earlier time, which skips the
  // speed test. A reset that kept the anchor would add that distance instead of starting at 0.
  path.reset();
  EXPECT_TRUE(path.add(at(41, 0s)));
  EXPECT_EQ(path.meters(), 0);
}

TEST(MileagePath, DistanceInEachUnit) {
  EXPECT_NEAR(haversineMeters(40, -105, 40.0001, -105), 11.12, 0.01);
  EXPECT_EQ(distanceForUnit(1609.344, "mi"), 1);
  EXPECT_EQ(distanceForUnit(1609.344, "km"), 1.609344);
  // Hours have no distance of their own and take the miles branch.
  EXPECT_EQ(distanceForUnit(1609.344, "hr"), 1);
  EXPECT_EQ(distanceForUnit(0, "km"), 0);
}

TEST(TravelMode, KeysAndDistanceTexts) {
  EXPECT_EQ(TravelModes::fromKey("equipment"), TravelMode::equipment);
  // A key in the wrong case, an unknown one, an empty one and none at all each fall back to car.
  for (const std::optional<std::string>& key :
       {std::optional<std::string>("Equipment"), std::optional<std::string>("truck"),
        std::optional<std::string>(""), std::optional<std::string>()})
    EXPECT_EQ(TravelModes::fromKey(key), TravelMode::car) << key.value_or("(none)");
  // Every mode must come back from its own key, or a stored trip would be read as a car trip.
  for (TravelMode m : TravelModes::kAll)
    EXPECT_EQ(TravelModes::fromKey(std::string(TravelModes::key(m))), m);
  EXPECT_EQ(TravelModes::unit(TravelMode::equipment), "hr");
  EXPECT_EQ(TravelModes::label(TravelMode::heavyVehicle), "Heavy vehicle (concrete, dump)");
  // Whole numbers lose their decimals and others keep one, so 2.04 reads "2.0" while 12 reads
  // "12".
  const struct {
    double value;
    const char* unit;
    const char* text;
  } cases[] = {{12, "mi", "12 mi"}, {12.345, "km", "12.3 km"}, {3.5, "hr", "3.5 hr"},
               {0, "mi", "0 mi"},   {2.04, "mi", "2.0 mi"},    {12.5, "mi", "12.5 mi"}};
  for (const auto& c : cases) EXPECT_EQ(formatDistance(c.value, c.unit), c.text);
}

TEST(MileageService, RowsReadWithTheirDefaults) {
  const base::Json km = {{"miles", 12},
                         {"rate_per_mile", 0.5},
                         {"unit", "km"},
                         {"travel_mode", "car"},
                         {"trip_date", "2025-03-14"}};
  EXPECT_EQ(MileageService::tripAmount(km), 6);
  EXPECT_EQ(MileageService::tripUnit(km), "km");
  // No rate, no unit and an unknown mode: the fallback rate gives 10 x 0.67 = 6.7, the unit reads
  // as miles and the mode as car.
  const base::Json old = {{"miles", 10}, {"travel_mode", "hovercraft"}};
  EXPECT_EQ(MileageService::tripAmount(old), 6.7);
  EXPECT_EQ(MileageService::tripUnit(old), "mi");
  EXPECT_EQ(MileageService::tripMode(old), TravelMode::car);
  // Without a quantity the amount is 0, whatever rate would apply.
  EXPECT_EQ(MileageService::tripAmount(base::Json::object()), 0);

  // Three rows for three shapes of text: no places, a start with an empty end, and a mode other
  // than car.
  const auto lines = MileageService::invoiceLines(
      {km,
       {{"miles", 42.5},
        {"rate_per_mile", 0.67},
        {"trip_date", "2025-03-14"},
        {"start_location", "Shop"},
        {"end_location", ""}},
       {{"miles", 3}, {"travel_mode", "equipment"}, {"unit", "hr"}, {"trip_date", "2025-03-14"}}});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].description, "Mileage (2025-03-14 \u00b7 12 km)");
  EXPECT_EQ(lines[0].quantity.toDouble(), 12);
  EXPECT_EQ(lines[0].unitPrice.toDouble(), 0.5);
  EXPECT_FALSE(lines[0].isOptional);
  // The empty end is left out together with its arrow.
  EXPECT_EQ(lines[1].description, "Mileage (2025-03-14 \u00b7 42.5 mi: Shop)");
  EXPECT_EQ(lines[2].description, "Equipment / Machine (by hours) (2025-03-14 \u00b7 3 hr)");
  // The row has no rate, and its invoice line carries a price of 0.
  EXPECT_EQ(lines[2].unitPrice.toDouble(), 0);
}

}  // namespace
}  // namespace app
