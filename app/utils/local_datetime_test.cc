#include "app/utils/local_datetime.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace app {
namespace {

// Runs a test in a zone with an offset, so that UTC and local values differ.
class LocalDateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "America/New_York", 1);
    tzset();
  }
  void TearDown() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(LocalDateTimeTest, MillisecondOrMicrosecondEpochs) {
  struct Case {
    std::int64_t in;
    bool millis;
    std::int64_t wantMicros;
  } cases[] = {
      {0, true, 0},
      {1'700'000'000'000, true, 1'700'000'000'000'000},
      {99'999'999'999'999, true, 99'999'999'999'999'000},
      {100'000'000'000'000, false, 100'000'000'000'000},
      {1'700'000'000'000'000, false, 1'700'000'000'000'000},
      {-99'999'999'999'999, true, -99'999'999'999'999'000},
      {-100'000'000'000'000, false, -100'000'000'000'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLikelyMillisecondsEpoch(c.in), c.millis) << c.in;
    auto dt = dateTimeFromSqliteEpoch(c.in);
    EXPECT_EQ(dt.microsecondsSinceEpoch(), c.wantMicros) << c.in;
    EXPECT_FALSE(dt.isUtc());
  }
}

TEST_F(LocalDateTimeTest, JobSessionTimestamps) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::int64_t> wantMillis;
  } cases[] = {
      {"2024-05-01 08:00:00", 1'714'550'400'000},
      {"2024-05-01T08:00:00", 1'714'550'400'000},
      {" 2024-05-01T08:00:00Z ", 1'714'550'400'000},
      {"2024-05-01T08:00:00-05:00", 1'714'568'400'000},
      {"2024-05-01T08:00:00+0200", 1'714'543'200'000},
      {"1714550400", 1'714'550'400'000},
      {"1714550400123", 1'714'550'400'123},
      {"999", std::nullopt},
      {"1000000000", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"not a time", std::nullopt},
      {"9223372036854775807", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parseJobSessionTimestamp(c.in);
    if (!c.wantMillis) {
      EXPECT_FALSE(got) << c.in.value_or("<none>");
      continue;
    }
    ASSERT_TRUE(got) << *c.in;
    EXPECT_EQ(got->millisecondsSinceEpoch(), *c.wantMillis) << *c.in;
    EXPECT_FALSE(got->isUtc()) << *c.in;
  }
  // Converted to the local zone: 08:00 UTC is 04:00 in New York in May.
  EXPECT_EQ(parseJobSessionTimestamp("2024-05-01 08:00:00")->hour(), 4);
}

TEST_F(LocalDateTimeTest, StepsByCalendarDateKeepingTheTimeOfDay) {
  using base::DateTime;
  // New York springs forward on 8 March 2026 and falls back on 1 November: 24 hours from the
  // evening before either night lands on the wrong date or hour.
  const struct {
    DateTime from;
    int days;
    DateTime want;
  } cases[] = {
      {DateTime::local(2026, 3, 7, 23, 30), 1, DateTime::local(2026, 3, 8, 23, 30)},
      {DateTime::local(2026, 3, 9, 0, 30), -1, DateTime::local(2026, 3, 8, 0, 30)},
      {DateTime::local(2026, 3, 8, 9, 15, 20, 7), 1, DateTime::local(2026, 3, 9, 9, 15, 20, 7)},
      {DateTime::local(2026, 10, 31, 23, 30), 1, DateTime::local(2026, 11, 1, 23, 30)},
      {DateTime::local(2026, 11, 2, 22, 0), -1, DateTime::local(2026, 11, 1, 22, 0)},
      {DateTime::local(2026, 12, 31, 18), 1, DateTime::local(2027, 1, 1, 18)},
      {DateTime::local(2026, 3, 1, 12), -1, DateTime::local(2026, 2, 28, 12)},
      // A UTC value steps on its local date and comes back local.
      {DateTime::utc(2026, 3, 8, 4, 30), 1, DateTime::local(2026, 3, 8, 23, 30)},
  };
  for (const auto& c : cases) {
    const DateTime got = sameTimeDaysAway(c.from, c.days);
    EXPECT_EQ(got, c.want) << c.from.toIso8601String() << " " << c.days;
    EXPECT_FALSE(got.isUtc());
  }
}

}  // namespace
}  // namespace app
