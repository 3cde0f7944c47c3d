/*
 * Runs the value helpers over small tables of input and expected output, and the date formats
 * against a fixed clock.
 */
#include "app/wexloom/wexloom_util.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(WexloomUtilTest, ValueOrDefault) {
  struct Case {
    std::optional<std::string> in;
    // Trimming only decides whether the value counts as blank: "  x y  " comes back with its outer
    // spaces.
    const char* want;
  } cases[] = {{std::nullopt, "-"}, {"  ", "-"}, {"  Null ", "-"}, {"  x y  ", "  x y  "}};
  for (const auto& c : cases) EXPECT_EQ(valueOrDefault(c.in, "-"), c.want);
}

TEST(WexloomUtilTest, Capitalization) {
  struct Case {
    const char* in;
    // The rest of a word is left alone, so the inner capital of "mcDonald" survives, and text
    // without letter case passes unchanged.
    const char* want;
  } cases[] = {{"two  words", "Two  Words"},
               {"mcDonald farm", "McDonald Farm"},
               {"", ""},
               {" lead", " Lead"},
               {"élan ñu", "Élan Ñu"},
               {"東京 tower", "東京 Tower"}};
  for (const auto& c : cases) EXPECT_EQ(toCapitalization(c.in), c.want);
}

TEST(WexloomUtilTest, EpochSecondsRoundHalfAwayFromZero) {
  struct Case {
    std::int64_t ms;
    std::int64_t want;
  } cases[] = {{1500, 2}, {1499, 1}, {-1500, -2}, {-1499, -1}, {0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(secondsSinceEpoch(base::DateTime::fromMillisecondsSinceEpoch(c.ms)), c.want);
}

TEST(WexloomUtilTest, DateFormats) {
  // The clock must exist before DateTime::now() is read, here and inside dateTimeFormat, or the
  // two-hour gap would depend on the real time.
  base::FakeClock clock(1'709'647'387'000'000);  // 2024-03-05T14:03:07Z
  auto twoHoursAgo = base::DateTime::now().subtract(std::chrono::hours(2));
  EXPECT_EQ(dateTimeFormat("relative", twoHoursAgo), "2 hours ago");
  EXPECT_EQ(dateTimeFormat("M/d/y h:mm a", base::DateTime::now()), "3/5/2024 2:03 PM");
  EXPECT_EQ(dateTimeFormat("yMMMd", base::DateTime::now(), "es"), "5 mar 2024");
}

}  // namespace
}  // namespace app
