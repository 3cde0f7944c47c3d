#include "platform/intl/time_zone.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

namespace intl {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

TEST(TimeZoneTest, OffsetsAndWallClockFollowTheZonesRules) {
  setenv("TZ", "Australia/Sydney", 1);  // the device's zone must not leak into a named one
  tzset();
  const auto ny = TimeZone::named("America/New_York");
  ASSERT_TRUE(ny);
  EXPECT_EQ(ny->id(), "America/New_York");
  struct Case {
    base::DateTime instant;
    base::Duration offset;
  } cases[] = {
      {base::DateTime::utc(2026, 1, 15, 12), hours(-5)},
      {base::DateTime::utc(2026, 7, 15, 12), hours(-4)},
      // The spring change at 07:00 UTC: the last standard second and the first daylight one.
      {base::DateTime::utc(2026, 3, 8, 6, 59, 59), hours(-5)},
      {base::DateTime::utc(2026, 3, 8, 7), hours(-4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ny->offsetAt(c.instant), c.offset) << c.instant.toIso8601String();
  }
  using namespace std::chrono;
  const WallClock wall = ny->wallClock(base::DateTime::utc(2026, 7, 15, 14, 30, 5, 7, 9));
  const auto day = floor<days>(wall);
  EXPECT_EQ(year_month_day(day), 2026y / July / 15);
  EXPECT_EQ(wall - day, hours(10) + minutes(30) + seconds(5) + milliseconds(7) + microseconds(9));

  const auto kathmandu = TimeZone::named("Asia/Kathmandu");
  ASSERT_TRUE(kathmandu);
  EXPECT_EQ(kathmandu->offsetAt(base::DateTime::utc(2026, 1, 1)), hours(5) + minutes(45));
  EXPECT_EQ(TimeZone::named("UTC")->offsetAt(base::DateTime::utc(2026, 7, 1)), hours(0));
}

TEST(TimeZoneTest, UnknownIdsAreRefusedAndTheHostFollowsTz) {
  for (const char* id : {"", "Mars/Olympus", "Etc/Unknown", "america/new york"}) {
    EXPECT_FALSE(TimeZone::named(id)) << id;
  }
  setenv("TZ", "America/Chicago", 1);
  tzset();
  EXPECT_EQ(TimeZone::host().offsetAt(base::DateTime::utc(2026, 1, 15)), hours(-6));
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(TimeZone::host().offsetAt(base::DateTime::utc(2026, 1, 15)), hours(0));
}

// The device's zone reads as the device's local times do, also when TZ holds a rule rather than
// a zone name (ICU's lookup takes a rule for UTC).
TEST(TimeZoneTest, TheHostFollowsARuleInTz) {
  const struct {
    const char* tz;
    base::Duration winter, summer;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", hours(1), hours(2)},
      {"<+03>-3", hours(3), hours(3)},
      {"America/Chicago", hours(-6), hours(-5)},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(TimeZone::host().offsetAt(base::DateTime::utc(2026, 1, 15, 12)), c.winter) << c.tz;
    EXPECT_EQ(TimeZone::host().offsetAt(base::DateTime::utc(2026, 7, 1, 12)), c.summer) << c.tz;
  }
  setenv("TZ", "UTC", 1);
  tzset();
}

}  // namespace
}  // namespace intl
