/*
 * Checks parsing, formatting and local-time conversion of DateTime. Tests that depend on a zone
 * set it for their own scope through ScopedZone, since the zone is state of the whole process.
 * Expected values are written out by hand, except in the last test, which takes them from mktime.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace base {
namespace {

// Sets TZ for one test and restores UTC afterwards.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    setenv("TZ", zone, 1);
    // localtime_r is not required to look at TZ again by itself, so the change has to be
    // announced.
    tzset();
  }
  ~ScopedZone() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST(DateTimeTest, ParsesTheIsoForms) {
  struct Case {
    const char* text;
    const char* utcIso;  // nullptr: rejected
    bool isUtc;
  };
  // A zone away from UTC makes a mix-up of local and UTC text visible: the same date starts at
  // 23:00 UTC the day before in winter and at 22:00 in summer.
  ScopedZone zone("Europe/Berlin");
  const Case cases[] = {
      {"2026-12-15", "2026-12-14T23:00:00.000Z", false},  // local midnight, CET
      {"2026-07-15", "2026-07-14T22:00:00.000Z", false},  // CEST
      {"2026-12-15T08:30:00Z", "2026-12-15T08:30:00.000Z", true},
      {"2026-12-15 08:30:00Z", "2026-12-15T08:30:00.000Z", true},
      {"2026-12-15T08:30Z", "2026-12-15T08:30:00.000Z", true},
      {"2026-12-15T08:30:00.5Z", "2026-12-15T08:30:00.500Z", true},
      {"2026-12-15T08:30:00.123456Z", "2026-12-15T08:30:00.123456Z", true},
      {"2026-12-15T08:30:00.1234567Z", "2026-12-15T08:30:00.123457Z", true},
      {"2026-12-15T08:30:00+02:00", "2026-12-15T06:30:00.000Z", true},
      {"2026-12-15T08:30:00-0530", "2026-12-15T14:00:00.000Z", true},
      {"2026-12-15T08:30:00+00", "2026-12-15T08:30:00.000Z", true},
      {"2026-12-15T08:30:00", "2026-12-15T07:30:00.000Z", false},
      {"20261215T083000Z", "2026-12-15T08:30:00.000Z", true},
      {"  2026-12-15T08:30:00Z ", "2026-12-15T08:30:00.000Z", true},
      {"", nullptr, false},
      {"2026-13-01", nullptr, false},
      {"2026-12-15T", nullptr, false},
      {"2026-12-15T08:30:00.Z", nullptr, false},
      {"2026-12-15T08:30:00+25:00", nullptr, false},
      {"2026-12-15X08:30", nullptr, false},
      {"15/12/2026", nullptr, false},
      {"2026-12-15T08:30:00Zjunk", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = DateTime::tryParse(c.text);
    // For rejected text the isUtc column has no meaning and is not compared.
    if (!c.utcIso) {
      EXPECT_FALSE(parsed.has_value());
      continue;
    }
    // Must stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->isUtc(), c.isUtc);
    // Compared in UTC so that the table checks the instant, whatever zone the value would display
    // in.
    EXPECT_EQ(parsed->toUtc().toIso8601String(), c.utcIso);
  }
  EXPECT_THROW(DateTime::parse("nope"), std::invalid_argument);
}

TEST(DateTimeTest, FormatsLikeTheWireExpects) {
  auto t = DateTime::utc(2026, 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(t.toIso8601String(), "2026-01-02T03:04:05.006007Z");
  EXPECT_EQ(DateTime::utc(2026, 1, 2).toIso8601String(), "2026-01-02T00:00:00.000Z");
  // One millisecond before the epoch has to borrow from the date, which fails if division rounds
  // towards zero.
  EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(-1, true).toIso8601String(),
            "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1, true).microsecond(), 999);
  // Round trip through text keeps every microsecond.
  auto back = DateTime::parse(t.toIso8601String());
  // Equality looks at the instant alone, not at the UTC flag.
  EXPECT_EQ(back, t);
}

TEST(DateTimeTest, LocalConversionFollowsDaylightSaving) {
  ScopedZone zone("America/New_York");
  // 2026-03-08 02:00 EST jumps to 03:00 EDT.
  auto before = DateTime::local(2026, 3, 8, 1, 30);
  // Adds elapsed time, not wall-clock time: 01:30 EST is 06:30 UTC, an hour later is 07:30 UTC,
  // and that reads 03:30 EDT.
  auto after = before.add(std::chrono::hours(1));
  EXPECT_EQ(after.hour(), 3);
  EXPECT_EQ(after.minute(), 30);
  EXPECT_EQ(before.timeZoneName(), "EST");
  EXPECT_EQ(after.timeZoneName(), "EDT");
  EXPECT_EQ(before.timeZoneOffset(), std::chrono::hours(-5));
  EXPECT_EQ(after.timeZoneOffset(), std::chrono::hours(-4));
  // A calendar day across the change is 23 hours long.
  auto day1 = DateTime::local(2026, 3, 8);
  auto day2 = DateTime::local(2026, 3, 9);
  // Midnight EST is 05:00 UTC and the next midnight, in EDT, is 04:00 UTC, hence 23 hours.
  EXPECT_EQ(day2.difference(day1), std::chrono::hours(23));
  // Fields carry over like calendar arithmetic.
  EXPECT_EQ(DateTime::local(2026, 13, 1).toIso8601String(), "2027-01-01T00:00:00.000");
  // Day 0 is the day before the first, here the last of February in a common year.
  EXPECT_EQ(DateTime::local(2026, 3, 0).day(), 28);
  EXPECT_EQ(DateTime::local(2026, 12, 14).weekday(), 1);  // a Monday
}

// Every quarter hour of years with gaps, overlaps, half-hour changes and zones whose summer is
// their standard time reads as the C library's mktime reads it.
TEST(DateTimeTest, LocalWallClocksResolveAsTheCLibraryDoes) {
  const char* zones[] = {"America/New_York", "Europe/Dublin",    "Australia/Lord_Howe",
                         "Pacific/Auckland", "Africa/Casablanca", "Asia/Kolkata"};
  for (const char* name : zones) {
    ScopedZone zone(name);
    for (int year : {2019, 2026}) {
      int mismatches = 0;
      // The minutes count from 1 January and run one day into the next year, as neither year is a
      // leap year. Three mismatches end the scan, so a broken zone does not flood the output.
      for (int minutes = 0; minutes < 366 * 24 * 60 && mismatches < 3; minutes += 15) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mday = 1;
        tm.tm_min = minutes;
        // Lets mktime decide for itself whether summer time applies. It also rewrites tm, so each
        // round starts from a fresh one.
        tm.tm_isdst = -1;
        const std::int64_t expected = std::mktime(&tm);
        const auto got = DateTime::local(year, 1, 1, 0, minutes);
        // Plain division is enough here because the instants lie after 1970 and fall on whole
        // seconds.
        if (got.millisecondsSinceEpoch() / 1000 != expected) {
          ++mismatches;
          ADD_FAILURE() << name << " " << year << " minute " << minutes << ": "
                        << got.toIso8601String();
        }
      }
    }
  }
}

}  // namespace
}  // namespace base
